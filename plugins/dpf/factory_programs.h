// The factory presets as the VST3 plugin's programs: presets/*.preset in
// the order of their file names, each with a value for every parameter of
// the engine (the file's, or the default where the file names none).
// Generated at build time by tools/programs/programs_table.cpp, with the
// parser the render tool reads preset files with.
#pragma once

#include <array>
#include <span>

#include "engine/params.h"

namespace quorv::dpf {

struct FactoryProgram {
    const char* name;
    std::array<float, kParamCount> values;
};

std::span<const FactoryProgram> factoryPrograms();

}  // namespace quorv::dpf
