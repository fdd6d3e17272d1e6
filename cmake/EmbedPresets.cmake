# Writes OUTPUT, a C++ source that holds the bytes of every *.preset file in
# PRESET_DIR, sorted by name, for the render tool's factory presets. The bytes
# are parsed at run time by the same parser as any preset file, so a factory
# preset means exactly what its file says.
#   cmake -DPRESET_DIR=... -DOUTPUT=... -P EmbedPresets.cmake
file(GLOB presets RELATIVE ${PRESET_DIR} ${PRESET_DIR}/*.preset)
list(SORT presets)

set(arrays "")
set(entries "")
set(index 0)
foreach(preset IN LISTS presets)
  file(READ ${PRESET_DIR}/${preset} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "\\.preset$" "" slug ${preset})
  string(APPEND arrays "constexpr unsigned char kPreset${index}[] = {${bytes}};\n")
  string(APPEND entries
    "    {\"${slug}\", {reinterpret_cast<const char*>(kPreset${index}), sizeof kPreset${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated from presets/*.preset by cmake/EmbedPresets.cmake; do not edit.
#include \"factory_presets.h\"

#include <array>

namespace quorv::render {

namespace {

${arrays}
const std::array<FactoryPresetFile, ${index}> kFactoryPresets = {{
${entries}}};

}  // namespace

std::span<const FactoryPresetFile> factoryPresetFiles() { return kFactoryPresets; }

}  // namespace quorv::render
")
# Rewritten only when it changes, so that a configure does not rebuild the tool.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${source}" @ONLY)
