# What cmake --install puts under the prefix:
#   lib/libquorvanelith.so                  the library (bin/quorvanelith.dll on Windows)
#   include/quorvanelith.h                  its header
#   lib/pkgconfig/quorvanelith.pc           for pkg-config, relocatable with the prefix
#   bin/quorvanelith-render                 the render tool, its man page and completion
#                                           (tools/render installs them)
#   lib/lv2/quorvanelith.lv2/               the LV2 bundle, presets included
# The bundle goes to lib/lv2 whatever the library folder, as hosts look there
# (/usr/lib/lv2, /usr/local/lib/lv2, ~/.lv2).
include(GNUInstallDirs)

install(TARGETS quorvanelith
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quorvanelith.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR /prefix/${pkgconfig_dir} /prefix)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvanelith.pc.in ${PROJECT_BINARY_DIR}/quorvanelith.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvanelith.pc DESTINATION ${pkgconfig_dir})

set(bundle_dir lib/lv2/quorvanelith.lv2)
install(TARGETS quorvanelith_lv2 LIBRARY DESTINATION ${bundle_dir})
install(DIRECTORY ${QUORVANELITH_LV2_BUNDLE_DIR}/ DESTINATION ${bundle_dir} FILES_MATCHING PATTERN "*.ttl")
