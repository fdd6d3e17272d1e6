# cpack: on Linux a Debian package of everything cmake --install puts down
# (configure with -DCMAKE_INSTALL_PREFIX=/usr, so that the library goes to
# the multiarch folder: ./dev.sh package does); from the Windows cross
# build a zip laid out for a user to unpack (cmake/QuorvanelithInstall.cmake)
# and, by the target `installer`, an installer made with NSIS.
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
  # The installer (cmake/windows-installer.nsi): the same files, put where
  # Windows keeps each format's plugins. QUORVANELITH_INSTALLER_ARGS make it,
  # given -DOUTPUT=FILE before them; the installer test makes one of its own.
  find_program(QUORVANELITH_MAKENSIS makensis)
  set(QUORVANELITH_UNINSTALL_KEY [[Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvanelith]])
  set(QUORVANELITH_INSTALLER_ARGS -DBUILD_DIR=${PROJECT_BINARY_DIR} -DMAKENSIS=${QUORVANELITH_MAKENSIS}
    -DVERSION=${PROJECT_VERSION} -DPUBLISHER=${CPACK_PACKAGE_VENDOR} -DUNINSTALL_KEY=${QUORVANELITH_UNINSTALL_KEY}
    -P ${CMAKE_CURRENT_LIST_DIR}/MakeInstaller.cmake)
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}-setup.exe
            ${QUORVANELITH_INSTALLER_ARGS}
    COMMENT "Making the Windows installer"
    VERBATIM)
else()
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(STATUS "cpack's Debian package puts the library into lib/, not the multiarch folder, "
                   "unless configured with -DCMAKE_INSTALL_PREFIX=/usr")
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The address of the changelog's entries (cmake/debian/changelog), which
  # lintian checks against the package (tests/package/lintian.sh).
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_VENDOR} <maintainers@quorvanelith.invalid>")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # What the binaries link, as dpkg-shlibdeps reads it from them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The shlibs file tells dpkg-shlibdeps of a program built against the
  # library that it needs this package. (Written here rather than by cpack,
  # which would warn of every plugin that it has no soname.)
  set(shlibs ${PROJECT_BINARY_DIR}/debian/shlibs)
  file(GENERATE OUTPUT ${shlibs} CONTENT
    "libquorvanelith $<TARGET_PROPERTY:quorvanelith,SOVERSION> ${CPACK_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
  # ldconfig runs by the trigger, not by maintainer scripts. cpack writes a
  # postinst and a postrm that call it whenever the package holds a library
  # in /usr/lib, unless the package brings scripts of those names: named
  # with no file behind them, they keep cpack from writing its own, and are
  # left out of the package (with a warning), which then has no maintainer
  # script at all.
  set(debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_dir}/triggers ${shlibs}
    ${debian_dir}/no-maintainer-scripts/postinst ${debian_dir}/no-maintainer-scripts/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # lintian's overrides, each with its reason, in the Debian layout alone.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    install(FILES ${debian_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      RENAME quorvanelith)
  endif()
endif()
include(CPack)
