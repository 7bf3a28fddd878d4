// The Kestrum keyboard's encoder port on in-memory ports in the device list: its display,
// the modes its buttons choose, the Ableton Live mode it shares with the fader port, its
// interface's mode messages and the default layout of a mixer's parameters.
#include "server/devices/kestrum/tests/KestrumTestSupport.h"

#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KestrumTest;
using Lines = std::vector<std::string>;

namespace {

int Count(const Lines& lines, const std::string& line)
{
    return int(std::count(lines.begin(), lines.end(), line));
}

// The mode messages among what the encoder port wrote (the rings use controllers 0 to 7).
Lines Modes(const Lines& written)
{
    Lines modes;
    for (const std::string& line : written)
        if (line.rfind("B1 08", 0) == 0 || line.rfind("B1 09", 0) == 0 || line.rfind("B1 0A", 0) == 0)
            modes.push_back(line);
    return modes;
}

} // namespace

TEST(VekEncoderDisplay, ShowsTheTopRowOfDisplay2Only)
{
    Rig rig(49, false, true);
    VekEncoderQuorvelDevice& device = *rig.encoders;
    device.SetDisplayText("Cutoff", 2, 0, 9);
    device.SetDisplayText("ignored", 0, 0, 0);
    device.SetDisplayText("below", 2, 1, 0);
    rig.Tick();
    EXPECT_EQ(rig.encoderPort.Written(), Lines{Maker() + " 67 05 02 09 00 43 75 74 6F 66 66 F7"});
    EXPECT_EQ(device.GetDisplayText(0).substr(0, 7), std::string(7, ' '));
    device.ClearDisplays();
    rig.Tick();
    EXPECT_EQ(rig.encoderPort.Written(), Lines{Maker() + " 67 05 02 00 00 " + Testing::Hex(Bytes(72, 0x20)) + " F7"})
        << "cleared: the whole row of 72 spaces";
}

TEST(VekEncoderModes, TheModeButtonsChooseMixersPlugInsOrNothing)
{
    Client fx(Kind("FX"));
    Client mixer(Kind("Mixer"));
    Rig rig(49);
    VekEncoderQuorvelDevice& device = *rig.encoders;
    ASSERT_TRUE(Rig::Controls(&device, fx)) << "plug-in mode to begin with";
    EXPECT_EQ(device.CurrentTypeMask(), 6);
    TakeNotifications();

    rig.Encoder({0xB1, 9, 127});
    rig.Tick();
    EXPECT_EQ(device.CurrentTypeMask(), 8) << "mixer mode";
    EXPECT_TRUE(Rig::Controls(&device, mixer));
    EXPECT_EQ(Modes(rig.encoderPort.Written()), (Lines{"B1 08 01", "B1 09 01"}))
        << "the plug-in's interface left, the mixer's came";

    mixer.SetInstanceName("Desk");
    rig.Encoder({0xB1, 10, 127});
    rig.Tick();
    EXPECT_TRUE(Rig::Controls(&device, fx)) << "the remembered plug-in comes back";
    EXPECT_FALSE(device.IsMidiMode());
    TakeNotifications();

    rig.Encoder({0xB1, 9, 127});
    rig.Tick();
    const Lines notes = TakeNotifications();
    EXPECT_EQ(Count(notes, "Kestrum 49  | Now Controlling:  | Mixer - Maker | 0,0,,-1"), 2)
        << "once on activation, once more for the mode: " << ::testing::PrintToString(notes);

    rig.Encoder({0xB1, 8, 127});
    rig.Tick();
    EXPECT_TRUE(device.IsMidiMode());
    EXPECT_FALSE(Rig::Controls(&device, mixer)) << "MIDI/Ableton mode shows the offline page";
    EXPECT_EQ(TakeNotifications(), Lines{"Kestrum 49  | Encoders are in MIDI/Ableton mode... |  | 0,0,,-1"});
}

TEST(VekEncoderModes, AbletonModeTakesTheEncodersOnlyInMidiMode)
{
    {
        Rig rig(49, false, true);
        bool connected = true;
        EXPECT_FALSE(rig.encoders->IsConnectedToAbleton(connected)) << "no fader port";
        EXPECT_FALSE(connected);
    }
    Rig rig(49);
    bool connected = true;
    rig.Fader({0xB0, 40, 127});
    rig.Tick();
    EXPECT_FALSE(rig.encoders->IsConnectedToAbleton(connected)) << "the encoders are in plug-in mode";
    EXPECT_FALSE(connected);
    rig.Encoder({0xB1, 8, 127});
    rig.Tick();
    EXPECT_TRUE(rig.encoders->IsConnectedToAbleton(connected)) << "Ableton mode and MIDI mode";
    EXPECT_TRUE(connected);
    rig.Fader({0xB0, 40, 0});
    rig.Tick();
    EXPECT_FALSE(rig.encoders->IsConnectedToAbleton(connected));
}

TEST(VekEncoderInterface, ActivatingPutsTheEncodersIntoTheModeOfTheMapsKind)
{
    struct Case {
        const char* typeName;
        Lines activate;
        const char* behaviour;
    } cases[] = {
        {"Other", {}, "a user map sends nothing"},
        {"Mixer", {"B1 09 01"}, "a mixer's map: mixer mode"},
        {"FX", {"B1 0A 01"}, "an effect's map: plug-in mode"},
        {"Inst", {"B1 0A 01"}, "an instrument's too"},
    };
    for (const Case& c : cases) {
        Client client(Kind(c.typeName));
        Rig rig(49, false, true);
        MappingInterface& ui = *rig.encoders->GetMapping(client.get())->GetInterface();
        ui.OnDeActivate(true);
        EXPECT_EQ(Modes(rig.encoderPort.Written()), Lines{"B1 08 01"}) << "leaving: MIDI/Ableton mode";
        ui.Activate();
        EXPECT_EQ(Modes(rig.encoderPort.Written()), c.activate) << c.behaviour;
    }
}

TEST(VekEncoderInterface, LearnActsOnTheReleaseOfTheLearnButton)
{
    Client fx(Kind("FX"));
    Rig rig(25);
    ASSERT_TRUE(Rig::Controls(rig.encoders, fx));
    const MappingInterface& ui = *rig.encoders->GetMapping(fx.get())->GetInterface();
    rig.Encoder({0xB1, 13, 127});
    rig.Tick();
    EXPECT_FALSE(ui.Learn()) << "the press does nothing";
    rig.Encoder({0xB1, 13, 0});
    rig.Tick();
    EXPECT_TRUE(ui.Learn()) << "the release toggles learn";

    // Shift with a bank button on the fader port masks the next release.
    rig.Fader({0xB0, 39, 127});
    rig.Fader({0xB0, 28, 127});
    rig.Fader({0xB0, 39, 0});
    rig.Tick();
    rig.Encoder({0xB1, 13, 0});
    rig.Tick();
    EXPECT_TRUE(ui.Learn()) << "a masked release learns nothing";
}

TEST(VekEncoderInterface, StepsMoveTheParameter)
{
    Client fx(Kind("FX"));
    Rig rig(49, false, true);
    ASSERT_TRUE(Rig::Controls(rig.encoders, fx));
    fx.Requests();
    rig.Encoder({0xB1, 2, 66});
    rig.Tick();
    const std::vector<ParamRequest> requests = fx.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const ParamRequest& r) { return r.index == 2; }))
        << "two steps up move parameter 2";
}

TEST(VekEncoderLayout, AMixersParametersFillThreeEncoderPagesOfEvery48)
{
    Client mixer(Kind("Mixer", 100));
    Rig rig(49, false, true);
    const Mapping& map = *rig.encoders->GetMapping(mixer.get());
    std::vector<int> expected;
    for (int i = 0; i < 24; ++i)
        expected.push_back(i);
    for (int i = 48; i < 72; ++i)
        expected.push_back(i);
    for (int i = 96; i < 100; ++i)
        expected.push_back(i);
    std::vector<int> params;
    for (int i = 0; i < 52; ++i)
        params.push_back(map.GetControl(i).GetParamIndex());
    EXPECT_EQ(params, expected);
    EXPECT_EQ(map.GetNumControls(), 56) << "seven pages of eight";
}
