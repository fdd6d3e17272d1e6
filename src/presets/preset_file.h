// Preset files: one "Name = value" per line, '#' starting a comment, blank
// lines ignored. The comment lines before the first assignment may carry a
// header: "# name: Worn Cassette", "# character: what it sounds like" and a
// line "# gentle" for a preset that leaves a held tone nearly clean.
//
// The parser knows no parameters; ParamNames resolves the raw name and value
// texts against the names it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::presets {

struct Assignment {
    int line;           // from 1
    std::string name;   // trimmed, as written
    std::string value;  // trimmed, as written
};

struct Preset {
    std::string name;       // empty without a "# name:" line
    std::string character;  // empty without a "# character:" line
    bool gentle = false;
    std::vector<Assignment> assignments;  // in file order
};

class PresetError : public std::runtime_error {
public:
    PresetError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
    // The line the message is about, from 1; 0 when it is about no line.
    int line() const { return line_; }

private:
    int line_;
};

// Parses the bytes of a preset file. A UTF-8 byte-order mark at the start
// and CRLF line ends are accepted. Throws PresetError for a line that is
// neither blank, a comment nor an assignment.
Preset parsePreset(std::string_view bytes);

// "Name = value" split at its first '=', both sides trimmed; none without '='.
std::optional<std::pair<std::string, std::string>> splitAssignment(std::string_view text);

// The text as a message can show it: control bytes, bytes that are not
// UTF-8 and invisible characters (a byte-order mark, zero-width spaces,
// direction marks) written as \xNN, one per byte; cut after maxChars
// characters, with "..." after the cut.
std::string printable(std::string_view text, std::size_t maxChars = 80);

// Whether two names are the same but for ASCII case, as users type them.
bool equalIgnoringCase(std::string_view a, std::string_view b);

struct Resolved {
    int32_t index;
    float value;
};

// The parameter names a preset's names are resolved against, in index order.
class ParamNames {
public:
    explicit ParamNames(std::vector<std::string> names) : names_(std::move(names)) {}

    // The index of the name, compared without regard to ASCII case.
    std::optional<int32_t> find(std::string_view name) const;

    // Throws PresetError (line 0) for an unknown name or a value that is not
    // a finite number. A number beyond the float range gives the nearest end
    // of it, which the module then clamps like any value out of range.
    Resolved resolve(std::string_view name, std::string_view value) const;

    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

}  // namespace quorv::presets
