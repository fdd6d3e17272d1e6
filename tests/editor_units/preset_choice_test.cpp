// Which preset the editor names as the current one.
#include <gtest/gtest.h>

#include <array>

#include "editor/preset_choice.h"

using namespace quorv;
using quorv::editor::PresetChoice;

namespace {

class PresetNames : public ::testing::Test {
protected:
    // Differs from the defaults in the mix alone, so that value decides which program matches.
    static dpf::FactoryProgram program(const char* name, float mix) {
        dpf::FactoryProgram p{name, defaultSnapshot()};
        p.values[kGhostEchoMix] = mix;
        return p;
    }
    // Must stay declared before choice: members are initialised in order, and choice is built from
    // it.
    std::array<dpf::FactoryProgram, 2> programs = {program("Soft", 0.1f), program("Hard", 0.9f)};
    PresetChoice choice{programs};
};

TEST_F(PresetNames, NoneChosenNamesOneWhoseValuesAllHold) {
    EXPECT_EQ(choice.label(defaultSnapshot()), "No preset");
    EXPECT_EQ(choice.label(programs[1].values), "Hard");
}

TEST_F(PresetNames, TheChosenOneIsMarkedOnceAValueMoves) {
    choice.choose(0);
    ParamSnapshot values = programs[0].values;
    EXPECT_EQ(choice.label(values), "Soft");
    // Near 0.1 floats lie about 7.5e-9 apart, so this does change the stored value and an exact
    // comparison would fail.
    values[kGhostEchoMix] += 1e-8f;  // a host's rounding is no change
    EXPECT_EQ(choice.label(values), "Soft");
    values[kLowpassMuffle] = 500.0f;
    EXPECT_EQ(choice.label(values), "Soft *");
    // A standing choice wins over a match: these are exactly Hard's values, yet Soft stays named.
    EXPECT_EQ(choice.label(programs[1].values), "Soft *");
    choice.choose(7);  // no such preset: the choice stands
    EXPECT_EQ(choice.chosen(), 0u);
}

}  // namespace
