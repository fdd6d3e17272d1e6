# What cmake --install puts under the prefix, on Linux:
#   lib/libquorvanelith.so.1.0              the library (lib/<multiarch>/ with the prefix /usr on Debian),
#   lib/libquorvanelith.so.1                its soname and the name programs link against
#   lib/libquorvanelith.so
#   include/quorvanelith.h                  its header
#   lib/pkgconfig/quorvanelith.pc           for pkg-config, relocatable with the prefix
#   bin/quorvanelith-render                 the render tool, its man page and completion
#                                           (tools/render installs them)
#   lib/lv2/quorvanelith.lv2/               the LV2 bundle, presets included
#   lib/vst3/quorvanelith.vst3/             the VST3 bundle
#   lib/ladspa/quorvanelith.so              the LADSPA plugin
#   share/doc/quorvanelith/copyright        the licence and the changelog
#   share/doc/quorvanelith/changelog.gz
# and the CLAP plugin quorvanelith.clap into QUORVANELITH_CLAP_DIR (below).
# The plugins go to lib/<format> whatever the library folder, as hosts look
# there (/usr/lib/lv2, /usr/local/lib/lv2, ~/.lv2, and so on).
#
# On Windows the prefix is laid out as the archive a user unpacks:
#   quorvanelith.dll, quorvanelith.h        the library and its header
#   LV2/quorvanelith.lv2/, VST3/quorvanelith.vst3/, CLAP/quorvanelith.clap
#   INSTALL.txt                             where each of them goes
#   LICENSE.txt
# A format whose target this build does not make is left out.
include(GNUInstallDirs)

if(WIN32)
  set(library_dir .)
  set(header_dir .)
  set(plugin_root .)
  set(lv2_dir LV2)
  set(vst3_dir VST3)
  set(clap_dir CLAP)
else()
  set(library_dir ${CMAKE_INSTALL_LIBDIR})
  set(header_dir ${CMAKE_INSTALL_INCLUDEDIR})
  set(lv2_dir lib/lv2)
  set(vst3_dir lib/vst3)
  # CLAP hosts search ~/.clap, /usr/lib/clap and the folders of CLAP_PATH,
  # and no folder under /usr/local or any other prefix: so the CLAP goes to
  # /usr/lib/clap whatever the prefix, unless a folder of one's own is named.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(default_clap_dir lib/clap)  # the same folder, kept within the prefix for cpack
  else()
    set(default_clap_dir /usr/lib/clap)
  endif()
  set(QUORVANELITH_CLAP_DIR ${default_clap_dir} CACHE STRING
    "Where cmake --install puts the CLAP: a folder CLAP hosts search (/usr/lib/clap, ~/.clap or one of CLAP_PATH), under the prefix when relative")
  set(clap_dir ${QUORVANELITH_CLAP_DIR})
endif()

install(TARGETS quorvanelith
  LIBRARY DESTINATION ${library_dir}
  RUNTIME DESTINATION ${library_dir})
install(FILES ${PROJECT_SOURCE_DIR}/include/quorvanelith.h DESTINATION ${header_dir})

if(NOT WIN32)
  set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR /prefix/${pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvanelith.pc.in ${PROJECT_BINARY_DIR}/quorvanelith.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/quorvanelith.pc DESTINATION ${pkgconfig_dir})
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quorvanelith)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir} RENAME copyright)
  # The changelog, compressed as Debian keeps it (gzip -9n: the same bytes every build).
  find_program(QUORVANELITH_GZIP gzip REQUIRED)
  set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/changelog
    COMMAND ${QUORVANELITH_GZIP} -9nf ${PROJECT_BINARY_DIR}/changelog
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(quorvanelith_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${doc_dir})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows-install.txt DESTINATION . RENAME INSTALL.txt)
endif()

set(bundle_dir ${lv2_dir}/quorvanelith.lv2)
install(TARGETS quorvanelith_lv2 quorvanelith_lv2_ui LIBRARY DESTINATION ${bundle_dir})
install(DIRECTORY ${QUORVANELITH_LV2_BUNDLE_DIR}/ DESTINATION ${bundle_dir} FILES_MATCHING PATTERN "*.ttl")

if(TARGET quorvanelith_vst3)
  if(WIN32)
    set(vst3_binary_dir x86_64-win)
  else()
    set(vst3_binary_dir x86_64-linux)
  endif()
  install(TARGETS quorvanelith_vst3 LIBRARY DESTINATION ${vst3_dir}/quorvanelith.vst3/Contents/${vst3_binary_dir})
endif()
if(TARGET quorvanelith_clap)
  install(TARGETS quorvanelith_clap LIBRARY DESTINATION ${clap_dir})
endif()
if(TARGET quorvanelith_ladspa)
  install(TARGETS quorvanelith_ladspa LIBRARY DESTINATION lib/ladspa)
endif()
