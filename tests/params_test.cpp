// Setting and reading parameters: defaults, clamping and the calls that are ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorvanelith.h"

namespace {

// Exercises the parameter calls through the module's C interface, with init before each test and
// shutdown after it. The calls take no instance handle, so the tests share the module's state and
// rely on init to restore the defaults. Values are set by index and read back to show what was
// stored.
class Params : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(wexo_mod_init(48000.0, 512), 1); }
    void TearDown() override { wexo_mod_shutdown(); }
};

constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST_F(Params, InitInstallsEveryDefault) {
    ParamInfo info;
    for (int32_t i = 0; i < wexo_mod_get_param_count(); ++i) {
        // Below every range, so the cell holds its minimum until the second init puts the default
        // back.
        wexo_mod_set_param(i, -12345.0f);
        ASSERT_EQ(wexo_mod_init(48000.0, 512), 1);
        wexo_mod_get_param_info(i, &info);
        EXPECT_EQ(wexo_mod_get_param(i), info.defaultValue) << info.name;
    }
}

TEST_F(Params, ValuesAreClampedToTheirRange) {
    struct Case {
        int32_t index;
        float value;
        float stored;
    };
    const Case cases[] = {
        {0, 1.5f, 1.0f},        {0, -0.2f, 0.0f},  {0, 0.7f, 0.7f},   {19, 1.0f, 0.95f}, {21, 100.0f, 200.0f},
        {22, 5000.0f, 2000.0f}, {1, 0.1f, 0.1f},   {1, 20.0f, 20.0f},  // a bound is stored unchanged
        {24, kInf, 2.0f},       {24, -kInf, 0.0f}, {9, 2.6f, 2.6f},   {3, 2.6f, 2.6f},  // stored unrounded
        {4, -0.0f, -0.0f},
    };
    for (const Case& c : cases) {
        wexo_mod_set_param(c.index, c.value);
        const float stored = wexo_mod_get_param(c.index);
        EXPECT_EQ(stored, c.stored) << "index " << c.index << " value " << c.value;
        // -0.0f compares equal to 0.0f, so only the sign bit shows that a negative zero was kept.
        EXPECT_EQ(std::signbit(stored), std::signbit(c.stored));
    }
}

TEST_F(Params, NotANumberLeavesTheCellAsItWas) {
    // Differs from this parameter's default of 0.25, so a NaN that reset the cell would show.
    wexo_mod_set_param(17, 0.6f);
    wexo_mod_set_param(17, std::numeric_limits<float>::quiet_NaN());
    wexo_mod_set_param(17, -std::numeric_limits<float>::signaling_NaN());
    EXPECT_EQ(wexo_mod_get_param(17), 0.6f);
}

TEST_F(Params, InvalidIndexesAreIgnoredAndReadAsZero) {
    // A copy of all 25 cells, to catch an invalid index that lands in some other parameter.
    float before[25];
    for (int32_t i = 0; i < 25; ++i) before[i] = wexo_mod_get_param(i);
    for (int32_t index : {25, -1, 26, 1 << 30, INT32_MIN, INT32_MAX}) {
        wexo_mod_set_param(index, 0.5f);
        EXPECT_EQ(wexo_mod_get_param(index), 0.0f) << index;
    }
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(wexo_mod_get_param(i), before[i]);
}
