// The Kestrum keyboard's fader port on in-memory ports in the device list: its display
// messages, the client-sync message, the modes it follows, the Ableton connection, the
// pairing with the encoder port, the 25-key model's tracks and the default layout of a
// mixer's parameters.
#include "server/devices/kestrum/tests/KestrumTestSupport.h"

#include "server/clients/ServerClient.h"
#include "server/devices/kestrum/Vek25FaderQuorvelDevice.h"
#include "server/devices/kestrum/VekFaderQuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"
#include "server/protocol/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KestrumTest;
using Lines = std::vector<std::string>;

namespace {

std::string TextMessage(int display, int column, const std::string& text)
{
    return Maker() + " 67 05 " + Testing::Hex({std::uint8_t(display), std::uint8_t(column), 0x00}) + " " +
           Testing::Hex(Bytes(text.begin(), text.end())) + " F7";
}

std::string Sync(int mixers, int plugins)
{
    return Maker() + " 67 06 " + Testing::Hex({std::uint8_t(mixers), std::uint8_t(plugins)}) + " 00 F7";
}

int Count(const Lines& lines, const std::string& line)
{
    return int(std::count(lines.begin(), lines.end(), line));
}

Vek25FaderQuorvelDevice& Small(const Rig& rig)
{
    return dynamic_cast<Vek25FaderQuorvelDevice&>(*rig.faders);
}

// The parameter each position of the map drives, -1 for none, from first to last.
std::vector<int> Params(const Mapping& map, int first, int last)
{
    std::vector<int> params;
    for (int i = first; i <= last; ++i)
        params.push_back(map.GetControl(i).GetParamIndex());
    return params;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> values;
    for (int i = first; i <= last; ++i)
        values.push_back(i);
    return values;
}

int CountCalls = 0;
void CountCall(void*)
{
    ++CountCalls;
}

} // namespace

// Displays ----------------------------------------------------------------------------------

TEST(VekFaderDisplays, SendTheChangedSpanOfTheTopRowWithTheDisplaysIndex)
{
    Rig rig(49, true, false);
    auto& device = dynamic_cast<Vek49FaderQuorvelDevice&>(*rig.faders);
    struct Case {
        int display, row, column;
        const char* text;
        Lines sent;
        const char* behaviour;
    } cases[] = {
        {0, 0, 10, "abc", {TextMessage(0, 10, "abc")}, "the first display is index 0, the span from column 10"},
        {1, 0, 80, "xy", {TextMessage(1, 80, "x")}, "the second is index 1; text past column 80 is not kept"},
        {0, 1, 0, "below", {}, "the bottom row is never shown"},
        {2, 0, 0, "none", {}, "a display the model does not have"},
    };
    for (const Case& c : cases) {
        device.SetDisplayText(c.text, c.display, c.row, c.column);
        rig.Tick();
        EXPECT_EQ(rig.faderPort.Written(), c.sent) << c.behaviour;
    }
    EXPECT_EQ(device.GetDisplayText(0, 1).substr(0, 5), "below") << "the bottom row stays in the buffer";
}

TEST(VekFaderDisplays, AFreshDisplaySendsItsWholeTopRowAtTheFirstTick)
{
    Rig rig(49, true, false);
    rig.faders->ClearDisplays();
    rig.Tick();
    const Lines texts = Starting(rig.faderPort.Written(), Maker() + " 67 05");
    EXPECT_EQ(texts, (Lines{TextMessage(0, 0, std::string(81, ' ')), TextMessage(1, 0, std::string(81, ' '))}));
}

TEST(Vek25FaderDisplays, TheMirrorCellRepeatsTheSelectedTracksCell)
{
    Rig rig(25, true, false);
    Vek25FaderQuorvelDevice& device = Small(rig);
    device.OnClientTrackHint(1);
    device.SetDisplayText("Track 1 ", 0, 0, 9);
    device.SetDisplayText("Track 2 ", 0, 0, 18);
    device.SetDisplayText("Late", 0, 0, 72);
    device.SetDisplayText("Other", 1, 0, 0);
    const std::string line = device.GetDisplayText(0);
    EXPECT_EQ(line.substr(9, 8), "Track 1 ");
    EXPECT_EQ(line.substr(18, 8), "Track 2 ");
    EXPECT_EQ(line.substr(72, 8), "Track 1 ") << "the selected track's cell, and not column 72's text";
    EXPECT_EQ(line.substr(0, 5), "     ") << "only display 0 exists";

    device.SetDisplayText("Whole row", 0, 0, -1);
    EXPECT_EQ(device.GetDisplayText(0).substr(72, 8), device.GetDisplayText(0).substr(9, 8))
        << "a whole row keeps the mirror in step";
    EXPECT_EQ(device.GetDisplayText(0).substr(0, 9), "Whole row") << "from the row's first column";
}

// The client-sync message -------------------------------------------------------------------

TEST(VekFaderSync, TellsTheKeyboardWhichKindsOfClientAreThere)
{
    Rig rig(49, true, false);
    {
        Client mixer(Kind("Mixer"));
        EXPECT_EQ(Starting(rig.faderPort.Written(), Maker() + " 67 06"), Lines{Sync(1, 0)}) << "a mixer arrived";
        {
            Client fx(Kind("FX"));
            EXPECT_EQ(Starting(rig.faderPort.Written(), Maker() + " 67 06"), Lines{Sync(1, 1)}) << "and a plug-in";
        }
        EXPECT_EQ(Starting(rig.faderPort.Written(), Maker() + " 67 06"), Lines{Sync(1, 0)}) << "the plug-in left";
    }
    EXPECT_EQ(Starting(rig.faderPort.Written(), Maker() + " 67 06"), Lines{Sync(0, 0)}) << "the last client left";
}

TEST(VekFaderSync, ClosingClearsBothFlagsAndGoingOnlineSendsThem)
{
    Client mixer(Kind("Mixer"));
    Rig rig(49, true, false);
    rig.faders->ChangeOnline(false);
    rig.Tick();
    rig.faderPort.Written();
    rig.faders->ChangeOnline(true);
    rig.Tick();
    EXPECT_EQ(Starting(rig.faderPort.Written(), Maker() + " 67 06"), Lines{Sync(1, 0)}) << "going online";
    rig.faders->Close(true);
    EXPECT_EQ(Starting(rig.faderPort.Written(), Maker() + " 67 06"), Lines{Sync(0, 0)}) << "closing";
}

// Modes ---------------------------------------------------------------------------------------

TEST(VekFaderModes, QuorvelModeWithANewButtonRowReactivatesTheInterfaceOnce)
{
    Client mixer(Kind("Mixer", 48));
    Rig rig(49, true, false);
    ASSERT_TRUE(Rig::Controls(rig.faders, mixer));
    EXPECT_EQ(rig.faders->CurrentButtonRow(), 1);

    rig.Fader({0xB0, 33, 127});
    rig.Tick();
    EXPECT_FALSE(rig.faders->IsInQuorvelMode());
    EXPECT_EQ(rig.faders->CurrentButtonRow(), 0) << "MIDI/Ableton mode puts the buttons on row 0";
    EXPECT_FALSE(Rig::Controls(rig.faders, mixer)) << "the offline page is shown";
    EXPECT_EQ(Count(rig.faderPort.Written(), "B0 21 01"), 1) << "the map's interface left";
    EXPECT_EQ(TakeNotifications(), Lines{"Kestrum 49  | Faders are in MIDI/Ableton mode... |  | 0,0,,-1"});

    rig.Fader({0xB0, 34, 1});
    rig.Tick();
    EXPECT_TRUE(rig.faders->IsInQuorvelMode());
    EXPECT_EQ(rig.faders->CurrentButtonRow(), 1);
    EXPECT_TRUE(Rig::Controls(rig.faders, mixer));
    EXPECT_EQ(Count(rig.faderPort.Written(), "B0 22 01"), 2) << "the map comes back, then is reactivated once";

    rig.Fader({0xB0, 34, 1});
    rig.Tick();
    EXPECT_EQ(Count(rig.faderPort.Written(), "B0 22 01"), 0) << "the same row again changes nothing";

    rig.Fader({0xB0, 34, 100});
    rig.Tick();
    EXPECT_EQ(rig.faders->CurrentButtonRow(), 1) << "a row the keyboard does not have keeps the row";
}

TEST(VekFaderModes, QuorvelModeWithoutAMixerStaysOffline)
{
    Client fx(Kind("FX"));
    Rig rig(49, true, false);
    TakeNotifications();
    rig.Fader({0xB0, 34, 0});
    rig.Tick();
    EXPECT_FALSE(rig.faders->IsInQuorvelMode());
    EXPECT_EQ(TakeNotifications(),
              Lines{"Kestrum 49  | There are no mixers available to control. | Use \"Software Setup\" to configure "
                    "your music software. | 258,1,Open Software Setup,-1"});
}

TEST(VekFaderModes, TheAbletonConnectionIsReportedOnChangesAndWhenTheDeviceGoes)
{
    const Quorvel::GUID ableton(VekBaseQuorvelDevice::ABLETON_LIVE_GUID);
    ServerClient::SetConnectionCallback(&CountCalls, &CountCall);
    CountCalls = 0;
    {
        Rig rig(49, true, false);
        rig.Fader({0xB0, 40, 0});
        rig.Tick();
        EXPECT_EQ(CountCalls, 0) << "no change on a new device";
        rig.Fader({0xB0, 40, 127});
        rig.Fader({0xB0, 40, 127});
        rig.Tick();
        EXPECT_EQ(CountCalls, 1) << "reported once";
        EXPECT_TRUE(ServerClient::IsConnected(ableton));
        rig.Fader({0xB0, 40, 0});
        rig.Tick();
        EXPECT_EQ(CountCalls, 2);
        EXPECT_FALSE(ServerClient::IsConnected(ableton)) << "reported gone";
        rig.Fader({0xB0, 40, 1});
        rig.Tick();
        EXPECT_TRUE(ServerClient::IsConnected(ableton));
    }
    EXPECT_FALSE(ServerClient::IsConnected(ableton)) << "the device went with Ableton mode on";
    ServerClient::SetConnectionCallback(nullptr, nullptr);
}

TEST(VekFaderModes, NothingIsMappedWhileTheKeyboardIsInAbletonMode)
{
    Rig rig(49, true, false);
    rig.Fader({0xB0, 40, 127});
    rig.Tick();
    TakeNotifications();
    {
        Client mixer(Kind("Mixer"));
        EXPECT_FALSE(Rig::Controls(rig.faders, mixer));
        EXPECT_EQ(TakeNotifications(), Lines{}) << "and nobody is told there is nothing to control";
    }
    rig.Fader({0xB0, 40, 0});
    rig.Tick();
}

// Partners ------------------------------------------------------------------------------------

TEST(VekPartners, TheTwoPortsOfOneKeyboardPair)
{
    struct Case {
        const char* faders;
        const char* other;
        const char* otherWord;
        bool pair;
    } cases[] = {
        {"Kestrum 25 (Faders)", "Kestrum 25 (Encoders)", "(Encoders)", true},
        {"Kestrum 25 (Faders)", "Kestrum 49 (Encoders)", "(Encoders)", false},
        {"Kestrum 25 (Faders)", "Kestrum 25 (Faders)", "(Encoders)", false},
        {"Kestrum 49 (Faders) 2", "Kestrum 49 (Encoders) 2", "(Encoders)", true},
        {"Kestrum 49 (Faders) 2", "Kestrum 49 (Encoders)", "(Encoders)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VekPortsPair(c.faders, "(Faders)", c.other, c.otherWord), c.pair) << c.faders << " and " << c.other;

    Rig rig(25);
    EXPECT_EQ(DeviceList::GetPartnerDevice(rig.faders), rig.encoders);
    EXPECT_EQ(DeviceList::GetPartnerDevice(rig.encoders), rig.faders);
    rig.faders->UpdateShiftStatus(true);
    EXPECT_TRUE(rig.encoders->GetShift()) << "shift is shared";
    rig.encoders->MaskLearn(true);
    EXPECT_TRUE(rig.faders->IsLearnMasked()) << "and learn masking";
    EXPECT_FALSE(rig.faders->IsFocusDevice());
    EXPECT_FALSE(rig.faders->UserCanFocus());
    EXPECT_TRUE(rig.encoders->IsFocusDevice());
    EXPECT_FALSE(rig.encoders->UserCanFocus());
}

// Tracks of the 25-key model --------------------------------------------------------------------

TEST(Vek25FaderTracks, AClientsTrackTurnsTheBanksAndSelectsTheTrack)
{
    Client mixer(Kind("Mixer", 150));
    Rig rig(25, true, false);
    Vek25FaderQuorvelDevice& device = Small(rig);
    ASSERT_TRUE(Rig::Controls(&device, mixer));
    MappingInterface& ui = *device.GetMapping(mixer.get())->GetInterface();
    ASSERT_EQ(ui.GetNumPages(), 3);

    device.OnClientTrackHint(9);
    EXPECT_EQ(ui.GetPage(), 1) << "one bank on";
    EXPECT_EQ(device.GetSelectedTrack(), 1);
    const std::string line = device.GetDisplayText(0);
    EXPECT_NE(line.substr(9, 8), std::string(8, ' ')) << "track 1 is named";
    EXPECT_EQ(line.substr(72, 8), line.substr(9, 8)) << "the mirror shows it";

    device.OnClientTrackHint(17);
    EXPECT_EQ(ui.GetPage(), 2);
    device.OnClientTrackHint(0);
    EXPECT_EQ(ui.GetPage(), 0) << "two banks back";
    EXPECT_EQ(device.GetSelectedTrack(), 0);

    device.OnClientTrackHint(2000000000);
    EXPECT_EQ(ui.GetPage(), 2) << "a far-off track turns as far as the pages go";
    EXPECT_EQ(device.GetSelectedTrack(), 0);
    device.OnClientTrackHint(-3);
    EXPECT_EQ(device.GetSelectedTrack(), 0) << "a negative track is no track";
}

TEST(Vek25FaderTracks, TheSelectedTracksFaderTakesUpItsValue)
{
    Client mixer(Kind("Mixer", 48));
    Rig rig(25, true, false);
    Vek25FaderQuorvelDevice& device = Small(rig);
    ASSERT_TRUE(Rig::Controls(&device, mixer));
    mixer.Report(19, 1.0f, "top");
    device.OnClientTrackHint(3);
    rig.Tick();
    EXPECT_EQ(Count(rig.faderPort.Written(), "B0 08 7F"), 1) << "track 3 drives parameter 19, now on the fader";
    rig.Fader({0xB0, 8, 127});
    rig.Tick();
    const std::vector<ParamRequest> requests = mixer.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const ParamRequest& r) { return r.index == 19; }))
        << "the fader moves track 3's parameter";
}

TEST(Vek25FaderTracks, TheDeviceKeepsTheTrackOfABankingMixerWithoutFeedback)
{
    Client mixer(Kind("Mixer", 48));
    mixer.Describe(40, "Next bank", 0, 100, 1, 3);
    mixer.Describe(41, "Previous bank", 0, 100, 1, 4);
    Rig rig(25, true, false);
    Vek25FaderQuorvelDevice& device = Small(rig);
    ASSERT_TRUE(Rig::Controls(&device, mixer));
    device.OnClientTrackHint(7);
    mixer.Requests();

    rig.Fader({0xB0, 37, 127});
    rig.Tick();
    EXPECT_EQ(device.GetSelectedTrack(), 0) << "past the last track of the bank";
    std::vector<ParamRequest> requests = mixer.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const ParamRequest& r) { return r.index == 40 && r.value == 1.0f; }))
        << "the next bank is asked for";

    rig.Fader({0xB0, 38, 127});
    rig.Tick();
    EXPECT_EQ(device.GetSelectedTrack(), 7) << "back before the first";
    requests = mixer.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const ParamRequest& r) { return r.index == 41 && r.value == 1.0f; }));

    rig.Fader({0xB0, 38, 127});
    rig.Tick();
    EXPECT_EQ(device.GetSelectedTrack(), 6) << "within the bank only the track moves";
}

TEST(Vek25FaderTracks, AMixerWithTrackFeedbackMovesItsOwnTrack)
{
    Client mixer(Kind("Mixer", 48));
    mixer.Describe(40, "Next bank", 0, 100, 1, 3);
    mixer.Describe(42, "Track", 0, 100, 1, 8);
    Rig rig(25, true, false);
    Vek25FaderQuorvelDevice& device = Small(rig);
    device.OnClientTrackHint(7);
    EXPECT_EQ(Describe(device.OnTrackChange(1)), "1024 1 k2");
    EXPECT_EQ(device.GetSelectedTrack(), 7) << "the client reports its track back";
    EXPECT_EQ(Describe(device.OnTrackChange(-1)), "1025 1 k2");
}

// Default layout ------------------------------------------------------------------------------

TEST(VekFaderLayout, AMixersParametersFillEightOfEveryNinePlaces)
{
    Client mixer(Kind("Mixer", 48));
    Rig rig(49, true, false);
    const Mapping& map = *rig.faders->GetMapping(mixer.get());
    EXPECT_EQ(Params(map, 0, 8), (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23, -1}));
    EXPECT_EQ(Params(map, 9, 17), (std::vector<int>{24, 25, 26, 27, 28, 29, 30, 31, -1}));
    EXPECT_EQ(Params(map, 18, 26), (std::vector<int>{40, 41, 42, 43, 44, 45, 46, 47, -1}));
    EXPECT_EQ(map.GetNumControls(), 27);
}

TEST(VekFaderLayout, TrackFadersTakeTheNinthFaderOfPageAfterPage)
{
    struct Case {
        int parameters;
        std::vector<int> positions;  // of the first and the second track fader, in turn
        int controls;
        const char* behaviour;
    } cases[] = {
        {48, {8, 35}, 54, "one pass: the map had one page"},
        {150, {8, 35, 62, 89}, 108, "a second pass from 62, below the three pages' 81 places"},
    };
    for (const Case& c : cases) {
        Client mixer(Kind("Mixer", c.parameters));
        mixer.Describe(5, "Master", 0, 100, 1, 7);
        mixer.Describe(20, "Track", 0, 100, 1, 7);
        Rig rig(49, true, false);
        const Mapping& map = *rig.faders->GetMapping(mixer.get());
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(map.GetControl(c.positions[i]).GetParamIndex(), i % 2 ? 20 : 5) << c.behaviour;
        EXPECT_EQ(map.GetNumControls(), c.controls) << c.behaviour;
    }
}

TEST(VekFaderLayout, OtherClientsGetTheBaseLayout)
{
    Client fx(Kind("FX", 4));
    Rig rig(49, true, false);
    EXPECT_EQ(Params(*rig.faders->GetMapping(fx.get()), 0, 3), Range(0, 3));
}
