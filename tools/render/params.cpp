#include "params.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>

#include "render_error.h"

namespace quorv::render {

namespace {

std::string_view trim(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The name field is zero-padded, but nothing beyond its 32 bytes is trusted.
std::string nameOf(const ParamInfo& info) {
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

}  // namespace

std::string formatFloat(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

ParamTable::ParamTable(const host::ModuleFunctions& fn) {
    const int32_t count = fn.getParamCount();
    for (int32_t i = 0; i < count; ++i) {
        ParamInfo info{};
        fn.getParamInfo(i, &info);
        params_.push_back(info);
    }
}

std::optional<int32_t> ParamTable::find(std::string_view name) const {
    for (std::size_t i = 0; i < params_.size(); ++i)
        if (equalIgnoringCase(name, nameOf(params_[i]))) return static_cast<int32_t>(i);
    return std::nullopt;
}

std::string ParamTable::name(int32_t index) const {
    return nameOf(params_.at(static_cast<std::size_t>(index)));
}

Assignment ParamTable::parse(std::string_view text, const std::string& where) const {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw usageError(where + ": expected \"Name = value\", not \"" + std::string(text) + "\"");
    const std::string_view name = trim(text.substr(0, equals));
    const std::string valueText(trim(text.substr(equals + 1)));

    const std::optional<int32_t> index = find(name);
    if (!index) {
        std::string names;
        for (const ParamInfo& info : params_) names += (names.empty() ? "" : ", ") + nameOf(info);
        throw usageError(where + ": unknown parameter \"" + std::string(name) +
                         "\"; the parameters are: " + names);
    }
    char* end = nullptr;
    const double value = std::strtod(valueText.c_str(), &end);
    if (valueText.empty() || *end != '\0' || !std::isfinite(value))
        throw usageError(where + ": " + nameOf(params_[static_cast<std::size_t>(*index)]) +
                         " wants a finite number, not \"" + valueText + "\"");
    // A number beyond the float range stands for the nearest end of it, which
    // the module then clamps like any value outside the parameter's range.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    return {*index, static_cast<float>(std::fmin(std::fmax(value, -kFloatMax), kFloatMax))};
}

std::vector<Assignment> readPreset(const std::string& path, const ParamTable& table) {
    std::ifstream file(path);
    if (!file) throw runtimeError("cannot read preset " + path + ": " + std::strerror(errno));
    std::vector<Assignment> assignments;
    std::string line;
    for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
        std::string_view content = line;
        content = content.substr(0, content.find('#'));
        content = trim(content);  // a CR of a CRLF line goes too
        if (content.empty()) continue;
        assignments.push_back(table.parse(content, path + " line " + std::to_string(lineNumber)));
    }
    if (file.bad()) throw runtimeError("cannot read preset " + path);
    return assignments;
}

std::vector<std::string> applyAssignments(const host::ModuleFunctions& fn, const ParamTable& table,
                                          const std::vector<Assignment>& assignments) {
    std::map<int32_t, float> last;
    for (const Assignment& a : assignments) last[a.index] = a.value;

    std::vector<std::string> warnings;
    for (const auto& [index, value] : last) {
        fn.setParam(index, value);
        const ParamInfo& info = table.params()[static_cast<std::size_t>(index)];
        if (value < info.minValue || value > info.maxValue)
            warnings.push_back(table.name(index) + " = " + formatFloat(value) + " is outside its range " +
                               formatFloat(info.minValue) + " to " + formatFloat(info.maxValue) +
                               "; the module stored " + formatFloat(fn.getParam(index)));
    }
    return warnings;
}

void printParameterList(std::ostream& out, const ParamTable& table) {
    char line[128];
    std::snprintf(line, sizeof line, "%5s  %-20s %10s %10s %10s\n", "index", "name", "min", "max", "default");
    out << line;
    for (std::size_t i = 0; i < table.params().size(); ++i) {
        const ParamInfo& info = table.params()[i];
        std::snprintf(line, sizeof line, "%5zu  %-20s %10s %10s %10s\n", i, nameOf(info).c_str(),
                      formatFloat(info.minValue).c_str(), formatFloat(info.maxValue).c_str(),
                      formatFloat(info.defaultValue).c_str());
        out << line;
    }
}

}  // namespace quorv::render
