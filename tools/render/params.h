// Parameters as the module describes them: found by display name, read from
// a preset file or the command line, and set on the module.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "module_host.h"
#include "preset_file.h"

namespace quorv::render {

struct Assignment {
    int32_t index;
    float value;
};

// The module's own descriptions of its parameters, read once.
class ParamTable {
public:
    explicit ParamTable(const host::ModuleFunctions& fn);

    const std::vector<ParamInfo>& params() const { return params_; }
    const presets::ParamNames& names() const { return names_; }
    std::string name(int32_t index) const;

    // Parses "Name = value"; where says in what the text was found, for the message.
    Assignment parse(std::string_view text, const std::string& where) const;
    // Resolves a parsed assignment; where as for parse.
    Assignment resolve(const std::string& name, const std::string& value, const std::string& where) const;

private:
    std::vector<ParamInfo> params_;
    presets::ParamNames names_;
};

// The assignments of a preset, in file order: the file at this path if there
// is one, or else the factory preset of this name.
std::vector<Assignment> readPreset(const std::string& preset, const ParamTable& table);

// One line for each factory preset: its name and its character.
void printFactoryPresets(std::ostream& out);

// Sets each parameter once, to the last value assigned to it, and returns a
// warning for every value the module had to clamp, with the value it stored.
// Call after the module's init, which resets every parameter.
std::vector<std::string> applyAssignments(const host::ModuleFunctions& fn, const ParamTable& table,
                                          const std::vector<Assignment>& assignments);

void printParameterList(std::ostream& out, const ParamTable& table);

// The shortest text that reads back as exactly this float.
std::string formatFloat(float value);

}  // namespace quorv::render
