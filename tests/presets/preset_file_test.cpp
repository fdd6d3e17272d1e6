// The preset-file parser: what it reads from the bytes of a file, where it
// stops with an error, and how it shows text that would not print.
#include "preset_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using quorv::presets::Assignment;
using quorv::presets::ParamNames;
using quorv::presets::parsePreset;
using quorv::presets::PresetError;
using quorv::presets::printable;

using namespace std::string_literals;

// A row may stop after its assignments: the last three members then keep their defaults, and the
// test checks that the parser left both header texts empty and the flag false.
struct ParseCase {
    const char* label;
    std::string bytes;
    std::vector<Assignment> assignments;
    std::string name = "";
    std::string character = "";
    bool gentle = false;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case prints its label instead
// of a dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, GivesTheAssignmentsAndHeader) {
    const ParseCase& c = GetParam();
    const quorv::presets::Preset preset = parsePreset(c.bytes);
    // This must be an assertion that ends the test, since the loop below indexes the parsed list
    // by the expected length.
    ASSERT_EQ(preset.assignments.size(), c.assignments.size());
    for (std::size_t i = 0; i < c.assignments.size(); ++i) {
        // Lines count from 1 and include blank and comment lines: in CommentsAndBlankLines the
        // setting follows three such lines and is expected at 4.
        EXPECT_EQ(preset.assignments[i].line, c.assignments[i].line) << i;
        EXPECT_EQ(preset.assignments[i].name, c.assignments[i].name) << i;
        EXPECT_EQ(preset.assignments[i].value, c.assignments[i].value) << i;
    }
    EXPECT_EQ(preset.name, c.name);
    EXPECT_EQ(preset.character, c.character);
    EXPECT_EQ(preset.gentle, c.gentle);
}

// The last argument turns each label into the test's name, so labels must be unique and hold just
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, Parse,
    ::testing::Values(
        ParseCase{"Plain", "Mix = 0\nOutput Gain=2\n", {{1, "Mix", "0"}, {2, "Output Gain", "2"}}},
        ParseCase{"CommentsAndBlankLines",
                  "# a comment\n\n   \t\n  mix = 0.5   # inline\n#Output Gain = 2\n",
                  {{4, "mix", "0.5"}}},
        ParseCase{"NoFinalLineEnd", "Mix = 0\nOutput Gain = 2", {{1, "Mix", "0"}, {2, "Output Gain", "2"}}},
        // As some editors save: the mark must not become part of the first name.
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBFMix = 0\n", {{1, "Mix", "0"}}},
        ParseCase{"ByteOrderMarkBeforeTheHeader",
                  "\xEF\xBB\xBF# name: Marked\r\nMix = 0\r\n",
                  {{2, "Mix", "0"}},
                  "Marked"},
        ParseCase{"CrLfLineEnds",
                  "# name: Crlf\r\n# character: dos line ends\r\nMix = 0\r\n\r\nOutput Gain = 2\r\n",
                  {{3, "Mix", "0"}, {5, "Output Gain", "2"}},
                  "Crlf",
                  "dos line ends"},
        // Only at the start: elsewhere the mark is part of the text, for the
        // resolver to refuse and the message to show.
        ParseCase{"ByteOrderMarkLaterIsKept",
                  "Mix = 0\n\xEF\xBB\xBFOutput Gain = 1\n",
                  {{1, "Mix", "0"}, {2, "\xEF\xBB\xBFOutput Gain", "1"}}},
        ParseCase{"Header",
                  "# name: Worn Cassette\n# character: slow deep warble, a muffled top\n# gentle\n"
                  "Warble Depth = 9\n",
                  {{4, "Warble Depth", "9"}},
                  "Worn Cassette",
                  "slow deep warble, a muffled top",
                  true},
        ParseCase{"HeaderOnlyBeforeTheFirstAssignment",
                  "# character: first\nMix = 0\n# name: Late\n# gentle\n",
                  {{2, "Mix", "0"}},
                  "",
                  "first"},
        ParseCase{"FirstHeaderLineWins", "#name:One\n# name: Two\n", {}, "One"},
        ParseCase{"EmptyFile", "", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The expected message is a fragment, so a row can pin down the telling part and leave the rest of
// the wording free.
struct ErrorCase {
    const char* label;
    std::string bytes;
    int line;
    std::string message;  // appears in the error
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class ParseError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseError, NamesTheLineAndShowsItPrintably) {
    const ErrorCase& c = GetParam();
    try {
        parsePreset(c.bytes);
        // FAIL leaves the function at once, so a file that parses without an error is reported
        // here and does not reach the handler.
        FAIL() << "no error";
    } catch (const PresetError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.line(), c.line);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
        // and pass for a control byte. A line feed counts as raw too, so the message must be a
        // single line.
        for (const char ch : message)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                << "a raw control byte in: " << message;
    }
}

// The s suffix keeps the NUL bytes of the binary row, where a plain literal would end at the first
// one. Its 0x7F stands in a literal of its own because the E that follows is a hex digit and would
// join the escape.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseError,
    ::testing::Values(ErrorCase{"NoEquals", "Mix = 0\nOutput Gain 2\n", 2,
                                "expected \"Name = value\", not \"Output Gain 2\""},
                      ErrorCase{"CrLfLineWithoutEquals", "Mix = 0\r\nOops\r\n", 2, "not \"Oops\""},
                      // The start of an executable given as a preset.
                      ErrorCase{"Binary",
                                "\x7F"
                                "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0"s,
                                1, "not \"\\x7FELF\\x02\\x01\\x01\\x00\\x00"},
                      ErrorCase{"LongBinaryLineIsCut", std::string(5000, '\x01'), 1, "\\x01\\x01..."}),
    [](const auto& info) { return std::string(info.param.label); });

// Text that is valid UTF-8 and visible comes back unchanged. Control characters, invisible
// characters and malformed sequences come back as one \xNN escape for each byte.
TEST(Printable, EscapesWhatWouldNotShow) {
    const std::pair<std::string, std::string> cases[] = {
        {"Stutter Amount", "Stutter Amount"},
        {"\xEF\xBB\xBFMix", "\\xEF\\xBB\\xBFMix"},      // byte-order mark
        {"a\tb\x1B[2Jc\x7F", "a\\x09b\\x1B[2Jc\\x7F"},  // a terminal escape cannot clear the screen
        {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x8E\xB8",
         "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x8E\xB8"},  // UTF-8 kept
        {"a\xE2\x80\x8B"
         "b",
         "a\\xE2\\x80\\x8Bb"},                         // zero-width space
        {"\xC2\x85", "\\xC2\\x85"},                    // a C1 control
        {"\xC3", "\\xC3"},                             // cut-off sequence
        {"\xC0\x80", "\\xC0\\x80"},                    // overlong form of NUL
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"x\0y"s, "x\\x00y"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(printable(text), shown) << shown;
    // Six characters against a limit of four: the first four are kept and three dots show that
    // something was cut.
    EXPECT_EQ(printable("abcdef", 4), "abcd...");
    // Four bytes but three characters, so the limit of three is just met: nothing is cut and no
    // dots are added.
    EXPECT_EQ(printable("ab\xC3\xA9", 3), "ab\xC3\xA9");  // counted in characters, never cut inside one
}

// The order of this list gives the indices that the tests below expect: 0, 1 and 2. The table is
// built on the first call and shared afterwards.
const ParamNames& names() {
    static const ParamNames table({"Stutter Amount", "Mix", "Output Gain"});
    return table;
}

TEST(Resolve, FindsNamesInAnyCaseAndReadsFiniteNumbers) {
    struct Case {
        const char* name;
        const char* value;
        int32_t index;
        float number;
    };
    // 1e39 is finite as a double but above the largest float, about 3.4e38. Such a value is
    // accepted and held at the float limit with its sign.
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"Mix", "0.5", 1, 0.5f},
        {"OUTPUT GAIN", "2", 2, 2.0f},
        {"stutter amount", ".25", 0, 0.25f},
        {"Mix", "+0.75", 1, 0.75f},
        {"Mix", "-3e-1", 1, -0.3f},
        {"Mix", "1e39", 1, kFloatMax},  // the module clamps it
        {"Mix", "-1e39", 1, -kFloatMax},
    };
    for (const Case& c : cases) {
        const auto resolved = names().resolve(c.name, c.value);
        EXPECT_EQ(resolved.index, c.index) << c.name;
        // The comparison is exact: "-3e-1" must give the same float as the literal -0.3f.
        EXPECT_EQ(resolved.value, c.number) << c.name << " = " << c.value;
    }
}

// 1e400 is refused where 1e39 was accepted above, because it is beyond the range of a double as
// well. Trailing text, hexadecimal, a doubled sign and an empty value are refused too.
TEST(Resolve, RefusesUnknownNamesAndValuesThatAreNoFiniteNumber) {
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"Wobble", "1"},
         "unknown parameter \"Wobble\"; the parameters are: Stutter Amount, Mix, Output Gain"},
        {{"\xEF\xBB\xBFMix", "1"}, "unknown parameter \"\\xEF\\xBB\\xBFMix\""},
        {{"Mi", "1"}, "unknown parameter \"Mi\""},
        {{"Mix", "nan"}, "Mix wants a finite number, not \"nan\""},
        {{"Mix", "-inf"}, "not \"-inf\""},
        {{"Mix", "1e400"}, "not \"1e400\""},
        {{"Mix", "0.5x"}, "not \"0.5x\""},
        {{"Mix", "0x1"}, "not \"0x1\""},
        {{"Mix", "+-1"}, "not \"+-1\""},
        {{"Mix", "1\x01"}, "not \"1\\x01\""},
        {{"Mix", ""}, "not \"\""},
    };
    for (const auto& [assignment, message] : cases) {
        try {
            names().resolve(assignment.first, assignment.second);
            // ADD_FAILURE does not leave the function, so one value wrongly accepted does not hide
            // the cases after it.
            ADD_FAILURE() << "no error for " << message;
        } catch (const PresetError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
            EXPECT_EQ(error.line(), 0);
        }
    }
}

}  // namespace
