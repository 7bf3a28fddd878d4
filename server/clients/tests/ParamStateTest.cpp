// Storing a value in one cached parameter: who may change it, and what is kept.
#include "server/clients/ParamState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(ParamState, ANewStateHoldsTheDefaultDescriptionAndNothingElse)
{
    const ParamState state;
    EXPECT_STREQ(state.info.name, "");
    EXPECT_EQ(state.info.min, 0);
    EXPECT_EQ(state.info.max, 100);
    EXPECT_EQ(state.info.step, 1);
    EXPECT_EQ(state.value, 0.0f);
    EXPECT_STREQ(state.text, "");
    // A new state has none of the three flags set; the joined check fails without telling which
    // one was.
    EXPECT_FALSE(state.valid || state.requested || state.touched);
    EXPECT_EQ(state.hint, 0);
}

namespace {

struct SetValueCase {
    const char* behaviour;
    bool touched;
    bool fromClient;
    float value;
    // Null in the rows with a server value, which bring no text of their own.
    const char* text;
    float expectValue;
    const char* expectText;
    bool expectValid;
    bool expectRequested;  // the state starts with a refresh outstanding
};

// A client value that is taken clears the outstanding request, while a server value leaves it
// standing and, with its null text, keeps "old". In the touched client row 0.9 is dropped, so the
// value stays 0.3 and invalid with the request still out, yet "-3." is stored as "-3.00".
const SetValueCase kSetValueCases[] = {
    {"a client value is stored with its number reprinted", false, true, 0.5f, "0.5", 0.5f, "0.50", true, false},
    {"a text that is no number is kept as it is", false, true, 0.25f, "Saw Wave", 0.25f, "Saw Wave", true, false},
    {"a client value while touched is ignored but its text is taken", true, true, 0.9f, "-3.", 0.3f, "-3.00", false,
     true},
    {"a server value is stored while touched", true, false, 0.75f, nullptr, 0.75f, "old", true, true},
    {"a server value above 1 is clamped", false, false, 1.7f, nullptr, 1.0f, "old", true, true},
    {"a server value below 0 is clamped", false, false, -0.2f, nullptr, 0.0f, "old", true, true},
    {"a value that is no number becomes 0", false, false, std::nanf(""), nullptr, 0.0f, "old", true, true},
    {"a long text is cut to 32 characters", false, true, 1.0f, "0123456789012345678901234567890123456789", 1.0f,
     "01234567890123456789012345678901", true, false},
};

} // namespace

TEST(ParamState, SetValueFollowsItsRules)
{
    for (const SetValueCase& c : kSetValueCases) {
        ParamState state;
        // The seed equals none of the values passed in, so a store that was skipped shows up as
        // 0.3.
        state.value = 0.3f;
        std::snprintf(state.text, sizeof state.text, "old");
        state.requested = true;
        state.touched = c.touched;
        state.SetValue(c.value, c.fromClient, c.text);
        // Exact comparison holds because each expected number is the stored literal itself or a
        // clamp limit. The NaN row has to expect 0, since NaN equals nothing, itself included.
        EXPECT_EQ(state.value, c.expectValue) << c.behaviour;
        EXPECT_EQ(std::string(state.text), c.expectText) << c.behaviour;
        EXPECT_EQ(state.valid, c.expectValid) << c.behaviour;
        EXPECT_EQ(state.requested, c.expectRequested) << c.behaviour;
    }
}
