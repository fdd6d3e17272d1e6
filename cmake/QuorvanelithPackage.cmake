# cpack: on Linux a Debian package of everything cmake --install puts down
# (configure with -DCMAKE_INSTALL_PREFIX=/usr, so that the library goes to
# the multiarch folder: ./dev.sh package does); from the Windows cross
# build a zip laid out for a user to unpack (cmake/QuorvanelithInstall.cmake).
set(CPACK_PACKAGE_NAME quorvanelith)
set(CPACK_PACKAGE_VENDOR Drelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lo-fi tape and digital degradation effect")
set(CPACK_PACKAGE_DESCRIPTION [[
A stereo effect that wears sound down as tape and cheap converters do:
stutter, warble and flutter, dropouts, bit and rate reduction, noise and
crackle, drive, a darkened echo and tone filters. Installs it as LV2, VST3,
CLAP and LADSPA plugins, as a C library with its header and pkg-config file,
and as quorvanelith-render, a tool that renders audio files through it.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quorvanelith-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "cpack's Debian package puts the library into lib/, not the multiarch folder, "
                   "unless configured with -DCMAKE_INSTALL_PREFIX=/usr")
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER Drelt)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # What the binaries link, as dpkg-shlibdeps reads it from them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # cpack adds the ldconfig calls itself, having found a shared library.
endif()
include(CPack)
