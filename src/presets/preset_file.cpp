/*
 * Turns preset text into raw name and value pairs in one pass over the lines, then converts a pair
 * on request into a parameter index and a float. Parsing checks only the shape of a line, so a
 * misspelt name or a bad number gets through it and is refused in ParamNames::resolve. That step
 * knows no line and reports 0, so its caller needs the line kept in the Assignment to place the
 * message.
 */
#include "preset_file.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorv::presets {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A fixed ASCII set: the locale has no say, and a negative char is harmless here, which it is not
// for std::isspace.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The result is a view into the caller's bytes and lives no longer than they do; text of nothing
// but spaces gives an empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the well-formed UTF-8 sequence at the start of text and its
// code point, or 0 when the first byte starts none.
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and 0xF5 upwards would pass
    // 0x10FFFF, so none of them starts a sequence.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, codePoint = first & 0x1Fu, lowest = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, codePoint = first & 0x0Fu, lowest = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, codePoint = first & 0x07u, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        // Each further byte adds six bits: E2 80 8B gives 0x2, then 0x80, then 0x200B, the
        // zero-width space.
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // A code point under lowest was written with more bytes than it needs: E0 80 80 yields 0,
    // which is below 0x800.
    if (codePoint < lowest || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

// Characters that print as nothing, or as something else, and would make
// two different names look the same in a message.
bool isInvisible(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

void appendEscaped(std::string& out, std::string_view bytes) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xFu];
    }
}

// The header field of a comment's text ("name: Worn Cassette"), if it is one.
std::optional<std::string_view> headerField(std::string_view comment, std::string_view key) {
    // The size test comes first so that comment[key.size()] exists. The match is exact: neither
    // "Name: x" nor "name : x" is a name field.
    if (comment.size() <= key.size() || comment.substr(0, key.size()) != key || comment[key.size()] != ':')
        return std::nullopt;
    return trim(comment.substr(key.size() + 1));
}

}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string printable(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    while (!text.empty()) {
        // Tested only while text is left, so a text of exactly maxChars characters gets no dots.
        if (chars == maxChars) {
            out += "...";
            break;
        }
        ++chars;
        const auto first = static_cast<unsigned char>(text.front());
        std::size_t length = 1;
        bool shown = first >= 0x20 && first < 0x7F;
        if (first >= 0x80) {
            char32_t codePoint = 0;
            length = utf8Sequence(text, codePoint);
            shown = length > 0 && !isInvisible(codePoint);
            // A malformed byte is consumed alone, which keeps the loop moving. An invisible
            // character keeps its full length, so all its bytes are escaped yet count as one
            // character.
            if (length == 0) length = 1;
        }
        if (shown)
            out += text.substr(0, length);
        else
            appendEscaped(out, text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> splitAssignment(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // A later '=' stays in the value: "a = b=c" gives "a" and "b=c". Either side may be empty.
    return std::pair{std::string(trim(text.substr(0, equals))), std::string(trim(text.substr(equals + 1)))};
}

Preset parsePreset(std::string_view bytes) {
    // Some editors save UTF-8 with a byte-order mark; it belongs to no name.
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());

    Preset preset;
    bool inHeader = true;
    for (int lineNumber = 1; !bytes.empty(); ++lineNumber) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end);
        // Without a final newline end is npos, and npos + 1 would wrap to 0, remove nothing and
        // loop for ever.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);

        const std::size_t hash = line.find('#');
        const std::string_view content = trim(line.substr(0, hash));  // a CRLF line's CR goes too
        if (content.empty()) {
            if (inHeader && hash != std::string_view::npos) {
                const std::string_view comment = trim(line.substr(hash + 1));
                // The first name that is not empty wins; later ones are ignored.
                if (const auto name = headerField(comment, "name"); name && preset.name.empty())
                    preset.name = *name;
                else if (const auto character = headerField(comment, "character");
                         character && preset.character.empty())
                    preset.character = *character;
                else if (comment == "gentle")
                    preset.gentle = true;
            }
            continue;
        }
        inHeader = false;
        auto split = splitAssignment(content);
        if (!split)
            throw PresetError(lineNumber, "expected \"Name = value\", not \"" + printable(content) + "\"");
        preset.assignments.push_back({lineNumber, std::move(split->first), std::move(split->second)});
    }
    return preset;
}

// With names that differ only in case, the lowest index wins.
std::optional<int32_t> ParamNames::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (equalIgnoringCase(name, names_[i])) return static_cast<int32_t>(i);
    return std::nullopt;
}

Resolved ParamNames::resolve(std::string_view name, std::string_view value) const {
    const std::optional<int32_t> index = find(name);
    if (!index) {
        std::string list;
        for (const std::string& known : names_) list += (list.empty() ? "" : ", ") + known;
        throw PresetError(0, "unknown parameter \"" + printable(name) + "\"; the parameters are: " + list);
    }
    // from_chars, unlike strtod, reads the same whatever the locale.
    std::string_view digits = value;
    // from_chars takes no leading '+', so one is dropped: "+5" reads as 5, while "+-5" keeps its
    // sign and fails.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    double number = 0.0;
    // The end must be reached, or "5 dB" would pass as 5. The isfinite test is needed because
    // from_chars reads "inf" and "nan" without error.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        !std::isfinite(number))
        throw PresetError(0, names_[static_cast<std::size_t>(*index)] + " wants a finite number, not \"" +
                                 printable(value) + "\"");
    // Clamped while still a double, since converting a value outside the float range is undefined:
    // 1e39 becomes about 3.4e38.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    return {*index, static_cast<float>(std::fmin(std::fmax(number, -kFloatMax), kFloatMax))};
}

}  // namespace quorv::presets
