/*
 * Turns text such as "Name = value" into index and value pairs and sets them on a loaded module. A
 * ParamTable is built first from the module's descriptions; readPreset and ParamTable::parse both
 * go through its resolve, so names are looked up in one place. The resulting lists keep their
 * order and duplicates until applyAssignments reduces them to one value per parameter. Bad names,
 * values or files leave here as RenderError, whose status separates invalid requests from failed
 * work.
 */
#include "params.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/params.h"
#include "factory_presets.h"
#include "render_error.h"

namespace fs = std::filesystem;

namespace quorv::render {

namespace {

// The name field is zero-padded, but nothing beyond its 32 bytes is trusted.
std::string nameOf(const ParamInfo& info) {
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

// A description's position in the result is its module index, which applyAssignments and
// printParameterList both rely on, so no entry may be skipped or reordered.
std::vector<ParamInfo> describe(const host::ModuleFunctions& fn) {
    std::vector<ParamInfo> params;
    const int32_t count = fn.getParamCount();
    for (int32_t i = 0; i < count; ++i) {
        ParamInfo info{};
        fn.getParamInfo(i, &info);
        params.push_back(info);
    }
    return params;
}

std::vector<std::string> namesOf(const std::vector<ParamInfo>& params) {
    std::vector<std::string> names;
    for (const ParamInfo& info : params) names.push_back(nameOf(info));
    return names;
}

}  // namespace

std::string formatFloat(float value) {
    char text[32];
    // Without a precision argument, to_chars picks the shortest digits that round-trip, so 0.1f
    // gives "0.1". It writes no terminator, hence the string is built up to result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// names_ is computed from params_, which works because the class declares params_ first; members
// initialise in declaration order.
ParamTable::ParamTable(const host::ModuleFunctions& fn) : params_(describe(fn)), names_(namesOf(params_)) {}

std::string ParamTable::name(int32_t index) const {
    return names_.names().at(static_cast<std::size_t>(index));
}

Assignment ParamTable::resolve(const std::string& name, const std::string& value,
                               const std::string& where) const {
    try {
        const presets::Resolved resolved = names_.resolve(name, value);
        return {resolved.index, resolved.value};
    } catch (const presets::PresetError& error) {
        throw usageError(where + ": " + error.what());
    }
}

Assignment ParamTable::parse(std::string_view text, const std::string& where) const {
    const auto split = presets::splitAssignment(text);
    if (!split)
        throw usageError(where + ": expected \"Name = value\", not \"" + presets::printable(text) + "\"");
    return resolve(split->first, split->second, where);
}

namespace {

// The first assignment that fails to resolve throws, so a caller never gets part of a preset.
std::vector<Assignment> resolvePreset(const presets::Preset& preset, const std::string& where,
                                      const ParamTable& table) {
    std::vector<Assignment> assignments;
    for (const presets::Assignment& a : preset.assignments)
        assignments.push_back(table.resolve(a.name, a.value, where + " line " + std::to_string(a.line)));
    return assignments;
}

}  // namespace

std::vector<Assignment> readPreset(const std::string& preset, const ParamTable& table) {
    std::error_code fsError;
    // A file takes precedence over a factory preset of the same name. With fsError passed in, a
    // path that cannot be examined counts as absent instead of throwing.
    if (!fs::exists(preset, fsError)) {
        if (const std::optional<FactoryPreset> factory = findFactoryPreset(preset))
            return resolvePreset(factory->preset, "factory preset " + factory->preset.name, table);
        // A name with a slash or a dot was meant as a file.
        if (preset.find_first_of("/.") != std::string::npos)
            throw runtimeError("cannot read preset " + preset + ": " + std::strerror(ENOENT));
        // A plain word such as "Foo" ends here with the usage status, while "Foo.txt" has already
        // failed above with the runtime status.
        std::string names;
        for (const FactoryPreset& p : factoryPresets()) names += (names.empty() ? "" : ", ") + p.preset.name;
        throw usageError("no preset file or factory preset named \"" + presets::printable(preset) +
                         "\"; the factory presets are " + names + " (see --presets)");
    }
    if (fs::is_directory(preset, fsError))
        throw runtimeError("preset " + preset + " is a folder, not a file");
    std::ifstream file(preset, std::ios::binary);
    if (!file) throw runtimeError("cannot read preset " + preset + ": " + std::strerror(errno));
    std::ostringstream bytes;
    // An empty file sets failbit on bytes, not on file, and reaches parsePreset as an empty
    // string.
    bytes << file.rdbuf();
    if (file.bad()) throw runtimeError("cannot read preset " + preset);
    // Only parsePreset's errors are caught here. Those from resolve are already RenderErrors
    // carrying their line, so they pass through without a second prefix.
    try {
        return resolvePreset(presets::parsePreset(bytes.str()), preset, table);
    } catch (const presets::PresetError& error) {
        throw usageError(preset + " line " + std::to_string(error.line()) + ": " + error.what());
    }
}

void printFactoryPresets(std::ostream& out) {
    const std::vector<FactoryPreset> all = factoryPresets();
    std::size_t width = 0;
    for (const FactoryPreset& p : all) width = std::max(width, p.preset.name.size());
    // width is the longest name, so the padding is at least two spaces and the subtraction cannot
    // wrap: with a longest name of 9, a name of 4 gets 7 spaces.
    for (const FactoryPreset& p : all)
        out << p.preset.name << std::string(width + 2 - p.preset.name.size(), ' ') << p.preset.character
            << '\n';
}

std::vector<std::string> applyAssignments(const host::ModuleFunctions& fn, const ParamTable& table,
                                          const std::vector<Assignment>& assignments) {
    // Later assignments overwrite earlier ones: index 3 = 1, index 0 = 5, index 3 = 2 leaves 0 = 5
    // and 3 = 2. The map also makes the calls and warnings run in index order, not file order.
    std::map<int32_t, float> last;
    for (const Assignment& a : assignments) last[a.index] = a.value;

    std::vector<std::string> warnings;
    for (const auto& [index, value] : last) {
        fn.setParam(index, value);
        // The index is not checked here, so assignments must have been resolved against this same
        // table.
        const ParamInfo& info = table.params()[static_cast<std::size_t>(index)];
        // A value equal to either limit gives no warning. getParam runs after setParam, so the
        // message shows what the module actually kept.
        if (value < info.minValue || value > info.maxValue)
            warnings.push_back(table.name(index) + " = " + formatFloat(value) + " is outside its range " +
                               formatFloat(info.minValue) + " to " + formatFloat(info.maxValue) +
                               "; the module stored " + formatFloat(fn.getParam(index)));
    }
    return warnings;
}

void printParameterList(std::ostream& out, const ParamTable& table) {
    // The module's own descriptions, with what the engine's table adds: the
    // unit and whether the value is rounded. The loaded module may be another
    // build, so the rows are matched by name.
    const auto engineRow = [](const std::string& name) -> const ParamRange* {
        for (const ParamRange& row : kParamRanges)
            if (name == row.name) return &row;
        return nullptr;
    };
    const auto print = [&](const std::string& index, const std::string& name, const std::string& min,
                           const std::string& max, const std::string& def, const std::string& unit,
                           const std::string& rounded) {
        char line[160];
        std::snprintf(line, sizeof line, "%5s  %-20s %10s %10s %10s  %-6s  %s", index.c_str(), name.c_str(),
                      min.c_str(), max.c_str(), def.c_str(), unit.c_str(), rounded.c_str());
        // An empty last column leaves padding behind, which is stripped here.
        std::string text = line;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    };
    print("index", "name", "min", "max", "default", "unit", "rounded");
    for (std::size_t i = 0; i < table.params().size(); ++i) {
        const ParamInfo& info = table.params()[i];
        const std::string name = nameOf(info);
        const ParamRange* row = engineRow(name);
        // Ranges and defaults come from the module; a parameter the engine's table lacks just has
        // blank unit and rounded columns.
        print(std::to_string(i), name, formatFloat(info.minValue), formatFloat(info.maxValue),
              formatFloat(info.defaultValue), row != nullptr ? unitSymbol(row->unit) : "",
              row != nullptr && row->rounded ? "yes" : "");
    }
}

}  // namespace quorv::render
