# The test suite of a build for Windows made on Linux: GoogleTest compiled
# from Debian's sources (package libgtest-dev) with the cross compiler, and
# the test programs listed and run under the toolchain's emulator (wine).
set(QUORVANELITH_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources, built with the cross compiler")
if(NOT EXISTS ${QUORVANELITH_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${QUORVANELITH_GTEST_SOURCE_DIR} (libgtest-dev)")
endif()
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "a cross build's tests need CMAKE_CROSSCOMPILING_EMULATOR (wine)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# GoogleTest's own Windows threading, not winpthread's emulation of POSIX.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${QUORVANELITH_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Tests are listed when ctest starts rather than after each link, so that the
# build itself never runs wine and the listing uses the server that
# cmake/wine.sh start keeps running.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
