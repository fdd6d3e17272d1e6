# What cmake --install puts under the prefix, on Linux:
#   lib/libquorvanelith.so                  the library (lib/<multiarch>/ with the prefix /usr on Debian)
#   include/quorvanelith.h                  its header
#   lib/pkgconfig/quorvanelith.pc           for pkg-config, relocatable with the prefix
#   bin/quorvanelith-render                 the render tool, its man page and completion
#                                           (tools/render installs them)
#   lib/lv2/quorvanelith.lv2/               the LV2 bundle, presets included
#   lib/vst3/quorvanelith.vst3/             the VST3 bundle
#   lib/clap/quorvanelith.clap              the CLAP plugin
#   lib/ladspa/quorvanelith.so              the LADSPA plugin
#   share/doc/quorvanelith/copyright        the licence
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
  set(clap_dir lib/clap)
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
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvanelith RENAME copyright)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows-install.txt DESTINATION . RENAME INSTALL.txt)
endif()

set(bundle_dir ${lv2_dir}/quorvanelith.lv2)
install(TARGETS quorvanelith_lv2 LIBRARY DESTINATION ${bundle_dir})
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
