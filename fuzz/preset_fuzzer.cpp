// Preset files of any bytes, as users hand them to the render tool and as
// the plugin's preset generator reads them: the parser and the lookup of
// parameter names report what they cannot read, and never crash, throw
// anything else, or read past the input (the sanitizers watch the parser,
// built into this target, and libFuzzer passes the input in a buffer of
// exactly its size). Every message shows the user's bytes as printable
// text, so that it cannot garble a terminal or hide a difference.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/params.h"
#include "fuzz_support.h"
#include "preset_file.h"

namespace {

using namespace quorv::fuzz;
using namespace quorv::presets;

// Printable ASCII and well-formed UTF-8 only: no control bytes, no stray
// continuation bytes.
bool isShowable(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            ++i;
            continue;
        }
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0u) != 0x80u) return false;
        i += length;
    }
    return true;
}

const ParamNames& moduleNames() {
    static const ParamNames names = [] {
        std::vector<std::string> list;
        for (const quorv::ParamRange& row : quorv::kParamRanges) list.emplace_back(row.name);
        return ParamNames(std::move(list));
    }();
    return names;
}

void checkMessage(const PresetError& error, int lines) {
    check(isShowable(error.what()), "a preset message shows raw bytes");
    check(error.line() >= 0 && error.line() <= lines + 1,
          "a preset message names a line the file does not have");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int lines = 1;
    for (const char c : bytes) lines += c == '\n';

    // Whatever the bytes, shown as text they hold nothing a terminal acts on.
    const std::string shown = printable(bytes, 64);
    check(isShowable(shown), "printable() left raw bytes");

    Preset preset;
    try {
        preset = parsePreset(bytes);
    } catch (const PresetError& error) {
        checkMessage(error, lines);
        return 0;
    }
    check(isShowable(printable(preset.name)) && isShowable(printable(preset.character)),
          "header not showable");
    int previousLine = 0;
    for (const Assignment& a : preset.assignments) {
        check(a.line > previousLine && a.line <= lines, "assignment lines out of order");
        previousLine = a.line;
        // The lookup by name the render tool makes for --set and for presets.
        const auto found = moduleNames().find(a.name);
        try {
            const Resolved r = moduleNames().resolve(a.name, a.value);
            check(found.has_value() && *found == r.index, "resolve and find disagree");
            check(quorv::isValidParam(r.index), "resolved to an invalid index");
            check(std::isfinite(r.value), "resolved to a value that is not finite");
        } catch (const PresetError& error) {
            checkMessage(error, lines);
        }
    }
    // The same bytes give the same preset.
    const Preset again = parsePreset(bytes);
    check(again.assignments.size() == preset.assignments.size() && again.name == preset.name,
          "the same bytes parsed differently");
    return 0;
}
