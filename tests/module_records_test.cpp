// The two records the module fills for the host, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/params.h"
#include "quorvanelith.h"

// Checks the two records the module fills for hosts at fixed byte offsets, and the parameter table
// behind one of them. The tests that read bytes put a record in a Guarded buffer, let the module
// fill it, then look at the raw bytes, so a moved field, missing zero padding or a write past the
// end all show. Parameter records are compared with quorv::kParamRanges, and that table with a
// literal list, which together tie what a host receives to the listed values.
extern "C" int32_t quorvanelith_c_record_sizes(void);

namespace {

// Not zero, so padding that the module leaves unwritten fails the zero check in expectText.
constexpr unsigned char kPattern = 0xA5;

// A record followed by a guard zone, all filled with a pattern before the call.
template <typename Record>
struct Guarded {
    std::array<unsigned char, sizeof(Record) + 32> bytes;
    Guarded() { bytes.fill(kPattern); }
    Record* record() { return reinterpret_cast<Record*>(bytes.data()); }
    bool guardUntouched() const {
        // Starts just past the record: for the 44-byte ParamInfo it checks bytes 44 to 75.
        for (std::size_t i = sizeof(Record); i < bytes.size(); ++i)
            if (bytes[i] != kPattern) return false;
        return true;
    }
    // Takes in the record's own bytes as well as the guard zone, for calls that must write nothing
    // at all.
    bool untouched() const {
        for (unsigned char b : bytes)
            if (b != kPattern) return false;
        return true;
    }
};

// Compares the characters, then requires zeros up to the field's end, which covers both terminator
// and padding: "Drelt" in 64 bytes needs bytes 5 to 63 to be zero.
void expectText(const unsigned char* field, std::size_t size, const std::string& text) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), text.size()), text);
    for (std::size_t i = text.size(); i < size; ++i) EXPECT_EQ(field[i], 0) << "byte " << i;
}

// Copies the bytes because reading them through a float pointer would break the aliasing rules.
float floatAt(const unsigned char* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

TEST(ModuleInfoRecord, FillsAll148BytesAndNothingBeyond) {
    Guarded<ModuleInfo> g;
    wexo_mod_get_info(g.record());
    const unsigned char* b = g.bytes.data();
    expectText(b, 64, "Quorvanelith");
    expectText(b + 64, 64, "Drelt");
    expectText(b + 128, 16, "1.0");
    // The offset is 64 + 64 + 16 = 144, so these four bytes end the record at 148.
    int32_t tag;
    std::memcpy(&tag, b + 144, sizeof tag);
    EXPECT_EQ(tag, 1);
    EXPECT_TRUE(g.guardUntouched());
}

// A host that passes no record gets a return, not a write through the null
// address: the call runs in a child process, which must go on to exit cleanly.
TEST(ModuleInfoRecord, NullAddressIsIgnored) {
    EXPECT_EXIT(
        {
            wexo_mod_get_info(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// 148 is 64 + 64 + 16 + 4 and 44 is 32 + 3 * 4, which leaves no room for padding.
TEST(ModuleInfoRecord, HeaderIsPlainC) { EXPECT_EQ(quorvanelith_c_record_sizes(), 148 + 44); }

TEST(ParamInfoRecord, GhostEchoFeedbackRow) {
    Guarded<ParamInfo> g;
    wexo_mod_get_param_info(19, g.record());
    const unsigned char* b = g.bytes.data();
    expectText(b, 32, "Ghost Echo Feedback");  // 19 characters, 13 zero bytes
    EXPECT_EQ(floatAt(b + 32), 0.0f);
    EXPECT_EQ(floatAt(b + 36), 0.95f);
    EXPECT_EQ(floatAt(b + 40), 0.35f);
    EXPECT_TRUE(g.guardUntouched());
}

TEST(ParamInfoRecord, EveryRowDescribesItsTableEntry) {
    // Stops the test on a wrong count, since the loop below reads table rows 0 to 24.
    ASSERT_EQ(wexo_mod_get_param_count(), 25);
    for (int32_t i = 0; i < 25; ++i) {
        // A fresh buffer for each row, so zeros left by a shorter name cannot pass as the next
        // row's padding.
        Guarded<ParamInfo> g;
        wexo_mod_get_param_info(i, g.record());
        const quorv::ParamRange& row = quorv::kParamRanges[i];
        expectText(g.bytes.data(), 32, row.name);
        EXPECT_EQ(g.record()->minValue, row.minValue);
        EXPECT_EQ(g.record()->maxValue, row.maxValue);
        EXPECT_EQ(g.record()->defaultValue, row.defaultValue);
        EXPECT_TRUE(g.guardUntouched());
    }
}

TEST(ParamInfoRecord, InvalidIndexOrNullRecordWritesNothing) {
    // -1 and 25 lie just outside the valid 0 to 24; the extremes would expose index arithmetic
    // that wraps.
    for (int32_t index : {-1, 25, 1000, INT32_MIN, INT32_MAX}) {
        Guarded<ParamInfo> g;
        wexo_mod_get_param_info(index, g.record());
        EXPECT_TRUE(g.untouched()) << "index " << index;
    }
    // Index 0 is valid, so the null record alone must stop the write; returning without a crash is
    // the pass.
    wexo_mod_get_param_info(0, nullptr);
}

// The table as the module documents it to hosts.
TEST(ParamTable, RowsAsDocumented) {
    struct Row {
        const char* name;
        float minValue, maxValue, defaultValue;
    };
    // Order matters as much as the values: a row's position is the index hosts pass, so "Ghost
    // Echo Feedback" has to stay at 19.
    const Row expected[25] = {
        {"Stutter Amount", 0, 1, 0.3f},     {"Stutter Rate", 0.1f, 20, 4},
        {"Stutter Length", 10, 500, 120},   {"Stutter Repeats", 1, 8, 3},
        {"Warble Depth", 0, 15, 3},         {"Warble Rate", 0.05f, 8, 0.6f},
        {"Flutter Amount", 0, 1, 0.15f},    {"Pitch Drift", 0, 1, 0.1f},
        {"Bitcrush Bits", 1, 16, 16},       {"Sample Hold", 1, 40, 1},
        {"Noise Floor", 0, 1, 0.05f},       {"Crackle Density", 0, 200, 20},
        {"Crackle Intensity", 0, 1, 0.4f},  {"Dropout Amount", 0, 1, 0.02f},
        {"Dropout Rate", 0.5f, 20, 3},      {"Dropout Length", 5, 300, 60},
        {"Distortion Drive", 0, 1, 0.2f},   {"Ghost Echo Mix", 0, 1, 0.25f},
        {"Ghost Echo Time", 50, 1500, 380}, {"Ghost Echo Feedback", 0, 0.95f, 0.35f},
        {"Ghost Echo Darken", 0, 1, 0.55f}, {"Lowpass Muffle", 200, 20000, 20000},
        {"Highpass Rumble", 20, 2000, 20},  {"Mix", 0, 1, 1},
        {"Output Gain", 0, 2, 1},
    };
    for (int i = 0; i < 25; ++i) {
        const quorv::ParamRange& row = quorv::kParamRanges[i];
        EXPECT_STREQ(row.name, expected[i].name);
        EXPECT_EQ(row.minValue, expected[i].minValue) << row.name;
        EXPECT_EQ(row.maxValue, expected[i].maxValue) << row.name;
        EXPECT_EQ(row.defaultValue, expected[i].defaultValue) << row.name;
        // At most 31 characters, which leaves a terminating zero in the record's 32-byte name
        // field.
        EXPECT_LT(std::strlen(row.name), 32u);
    }
}

// Hosts and tools name the parameters by their symbols and show which ones the
// engine rounds: exactly the two whose block set-up takes a whole number.
TEST(ParamTable, SymbolsAreTheNamesInLowercaseAndTwoRowsAreRounded) {
    for (const quorv::ParamRange& row : quorv::kParamRanges) {
        // Built from the display name, for example "Ghost Echo Mix" becomes "ghost_echo_mix", so
        // renaming a row means changing its symbol too.
        std::string symbol;
        for (const char* c = row.name; *c != '\0'; ++c)
            symbol += *c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        EXPECT_EQ(row.symbol, symbol);
        const bool rounded =
            std::string(row.name) == "Stutter Repeats" || std::string(row.name) == "Sample Hold";
        EXPECT_EQ(row.rounded, rounded) << row.name;
        // A logarithmic scale needs a positive minimum.
        if (row.logarithmic) {
            EXPECT_GT(row.minValue, 0.0f) << row.name;
        }
    }
}
