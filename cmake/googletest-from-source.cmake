# A cross build finds no GoogleTest built for its target, so it builds the
# sources of Debian's googletest package along with the tests. Gives the same
# targets as find_package(GTest): GTest::gtest and GTest::gtest_main.
if(NOT TARGET GTest::gtest_main)
  set(OPSCAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${OPSCAN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
