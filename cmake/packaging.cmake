# Installation and the Debian package: the program, its manual page, and the
# files that plug it into monitors and the service manager (contrib/), and
# nothing else (chatnet, the tests and the benchmarks stay in the build).
include(GNUInstallDirs)

install(TARGETS opscan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Windows has no manual pages and no Debian packages.
if(WIN32)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/man/opscan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Examples a user copies or includes, where Debian keeps a package's shared data.
set(contrib ${PROJECT_SOURCE_DIR}/contrib)
install(FILES ${contrib}/prometheus/opscan-alerts.yml ${contrib}/prometheus/opscan-alerts.test.yml
              ${contrib}/prometheus/scrape-exporter.yml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/opscan/prometheus)
install(FILES ${contrib}/icinga2/opscan.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/opscan/icinga2)
install(FILES ${contrib}/nagios/opscan.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/opscan/nagios)
# Where systemd looks for a package's units. Absolute: an install under
# another prefix puts them there too unless given a folder of its own
# (a relative one is taken under the prefix).
set(OPSCAN_SYSTEMD_UNIT_DIR /lib/systemd/system CACHE STRING "Where the systemd units are installed")
install(FILES ${contrib}/systemd/opscan-exporter.service ${contrib}/systemd/opscan-textfile.service
              ${contrib}/systemd/opscan-textfile.timer
        DESTINATION ${OPSCAN_SYSTEMD_UNIT_DIR})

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
