// Writes the VST3 plugin's table of programs from the factory preset files,
// read by the same parser as the render tool's and the LV2 description's,
// so that a program is exactly what its file says.
//
//   quorvanelith_dpf_programs OUTPUT.cpp [PRESET_FILE...]
//
// The preset files come in the order their programs take. Values are
// written as hexadecimal float literals, which hold every bit.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/params.h"
#include "preset_file.h"

namespace fs = std::filesystem;
using namespace quorv;

namespace {

struct Program {
    std::string name;
    ParamSnapshot values;
};

Program readProgram(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw std::runtime_error(path.string() + ": cannot read it");
    std::vector<std::string> names;
    for (const ParamRange& row : kParamRanges) names.emplace_back(row.name);
    const presets::ParamNames known(names);
    Program program{{}, defaultSnapshot()};
    try {
        const presets::Preset preset = presets::parsePreset(bytes.str());
        for (const presets::Assignment& a : preset.assignments) {
            const presets::Resolved r = known.resolve(a.name, a.value);
            program.values[static_cast<std::size_t>(r.index)] = r.value;
        }
        program.name = preset.name;
    } catch (const presets::PresetError& error) {
        throw std::runtime_error(path.string() +
                                 (error.line() > 0 ? ":" + std::to_string(error.line()) : "") + ": " +
                                 error.what());
    }
    if (program.name.empty()) throw std::runtime_error(path.string() + ": no \"# name:\" line");
    return program;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string hexFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%af", static_cast<double>(value));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: quorvanelith_dpf_programs OUTPUT.cpp [PRESET_FILE...]\n";
        return 2;
    }
    try {
        std::vector<Program> programs;
        for (int i = 2; i < argc; ++i) programs.push_back(readProgram(argv[i]));
        std::ostringstream out;
        out << "// Generated from presets/*.preset by tools/programs/programs_table.cpp; do not edit.\n"
               "#include \"dpf/factory_programs.h\"\n\nnamespace quorv::dpf {\n\nnamespace {\n\n"
               "const std::array<FactoryProgram, "
            << programs.size() << "> kPrograms = {{\n";
        for (const Program& p : programs) {
            out << "    {" << quoted(p.name) << ",\n     {";
            for (std::size_t i = 0; i < p.values.size(); ++i)
                out << (i == 0 ? "" : ", ") << hexFloat(p.values[i]);
            out << "}},\n";
        }
        out << "}};\n\n}  // namespace\n\nstd::span<const FactoryProgram> factoryPrograms() { return "
               "kPrograms; }\n\n"
               "}  // namespace quorv::dpf\n";
        // Rewritten only when it changes, so that a build does not relink the plugins for nothing.
        const fs::path output = argv[1];
        std::ifstream old(output, std::ios::binary);
        std::stringstream oldText;
        oldText << old.rdbuf();
        if (!old || oldText.str() != out.str()) {
            std::ofstream file(output, std::ios::binary);
            file << out.str();
            file.close();
            if (!file) throw std::runtime_error(output.string() + ": cannot write it");
        }
    } catch (const std::exception& error) {
        std::cerr << "quorvanelith_dpf_programs: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
