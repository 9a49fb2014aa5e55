# Installation and the Debian package: the program and its manual page, and
# nothing else (chatnet, the tests and the benchmarks stay in the build).
include(GNUInstallDirs)

install(TARGETS opscan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Windows has no manual pages and no Debian packages.
if(WIN32)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/man/opscan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME opscan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "opscan maintainers <maintainers@users.noreply.c-seed-4ec2b1d6.example>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ask chat servers who holds channel operator status")
# Lines of the long description as the control file shows them, each under 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "opscan visits a list of chat servers one after the other, logs on to each\n"
  "with a guest account, joins a channel and reports the first user listed\n"
  "there with channel operator status, or why it could not tell: the server\n"
  "was unreachable, or the channel full, missing or restricted, or the server\n"
  "reported an error. It writes console text for a person or, with --json,\n"
  "one JSON object per server for scripts and monitoring, and can visit\n"
  "several servers at once, each within a time limit.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from what the binary links against, read by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian keeps manual pages gzipped; the staged copy is compressed just before packing.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip-manual-pages.cmake)

include(CPack)
