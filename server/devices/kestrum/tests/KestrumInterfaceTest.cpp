// The interfaces of the Kestrum keyboard's ports: the fader port's mapping interface with
// its rows, button rows, mode messages and on-screen layouts, and the offline pages of
// both ports with their notifications and help texts.
#include "server/devices/kestrum/tests/KestrumTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/VekClasses.h"
#include "server/devices/kestrum/VekEncoderOfflineInterface.h"
#include "server/devices/kestrum/VekFaderBootloaderDevice.h"
#include "server/devices/kestrum/VekFaderInterface.h"
#include "server/devices/kestrum/VekFaderOfflineInterface.h"
#include "server/interfaces/PotRow.h"
#include "server/maps/Mapping.h"
#include "server/devices/kestrum/VekEncoderInterface.h"
#include "server/view/ControlsRootView.h"
#include "server/view/OfflineEditorView.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/ControlsViewSwitch.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/StaticMultilineText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace KestrumTest;
using Lines = std::vector<std::string>;

namespace {

VekFaderInterface& InterfaceOf(const Rig& rig, const Client& client)
{
    return static_cast<VekFaderInterface&>(*rig.faders->GetMapping(client.get())->GetInterface());
}

ControlRow& RowOf(VekFaderInterface& ui, int index)
{
    return static_cast<ControlRow&>(*ui.GetRow(index));
}

// "row <r>: <count>" per row on the page, in order of first appearance.
Lines Page(VekFaderInterface& ui)
{
    ControlsRootView page;
    ui.BuildLayout(page);
    Lines rows;
    for (const ControlsRootView::Placed& placed : page.GetControls()) {
        int row = 0;
        while (ui.GetRow(row) && ui.GetRow(row) != placed.row)
            ++row;
        const std::string entry = "row " + std::to_string(row) + " type " + std::to_string(int(placed.type));
        if (rows.empty() || rows.back().rfind(entry, 0) != 0)
            rows.push_back(entry + ": 0");
        const std::size_t colon = rows.back().rfind(": ");
        rows.back() = entry + ": " + std::to_string(std::stoi(rows.back().substr(colon + 2)) + 1);
    }
    return rows;
}

std::string Place(double x, double y, double w, double h)
{
    char place[64];
    std::snprintf(place, sizeof place, "%g %g %g %g", x, y, w, h);
    return place;
}

std::string Place(const View::View& view)
{
    return Place(view.GetX(), view.GetY(), view.GetW(), view.GetH());
}

// "picture <file> <x y w h>", "switch <file> <x y w h>" or "text", per widget of a page.
Lines Widgets(const View::View& page)
{
    Lines widgets;
    const auto file = [](const PNGImage& image) { return image.GetPath().substr(image.GetPath().rfind('/') + 1); };
    for (const auto& child : page.GetChildren()) {
        if (const auto* image = dynamic_cast<const PNGImage*>(child.get()))
            widgets.push_back("picture " + file(*image) + " " + Place(*image));
        else if (const auto* flip = dynamic_cast<const ControlsViewSwitch*>(child.get()))
            widgets.push_back("switch " + file(*flip->GetImage()) + " " + Place(*flip));
        else if (dynamic_cast<const StaticMultilineText*>(child.get()))
            widgets.push_back("text");
    }
    return widgets;
}

bool Has(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// Mapping interface -----------------------------------------------------------------------

TEST(VekFaderInterface, TheButtonRowDecidesWhichRowIsActiveAndShown)
{
    struct Case {
        int keys;
        int buttonRow;  // -1: the 25-key model sends none
        bool row1, row2;
        Lines page;
        const char* behaviour;
    } cases[] = {
        {49, 1, false, true, {"row 0 type 6: 9", "row 2 type 2: 9"}, "button row 1: the second button row"},
        {49, 0, true, false, {"row 0 type 6: 9", "row 1 type 2: 9"}, "button row 0: the first"},
        {61, 1, false, true, {"row 0 type 6: 9", "row 2 type 2: 9"}, "the 61-key page is the 49-key one"},
        {25, -1, false, false, {"row 0 type 6: 8"}, "25 keys: eight sliders and no buttons"},
    };
    for (const Case& c : cases) {
        Client mixer(Kind("Mixer", 48));
        Rig rig(c.keys, true, false);
        rig.Fader({0xB0, 34, std::uint8_t(std::max(c.buttonRow, 0))});
        rig.Tick();
        ASSERT_TRUE(Rig::Controls(rig.faders, mixer)) << c.behaviour;
        VekFaderInterface& ui = InterfaceOf(rig, mixer);
        EXPECT_TRUE(RowOf(ui, 0).IsActive()) << c.behaviour;
        EXPECT_EQ(RowOf(ui, 1).IsActive(), c.row1) << c.behaviour;
        EXPECT_EQ(RowOf(ui, 2).IsActive(), c.row2) << c.behaviour;
        EXPECT_EQ(RowOf(ui, 1).AreLEDsActive(), c.row1) << c.behaviour;
        EXPECT_EQ(RowOf(ui, 2).AreLEDsActive(), c.row2) << c.behaviour;
        EXPECT_EQ(Page(ui), c.page) << c.behaviour;
        EXPECT_EQ(ui.GetPageSize(), 27);
        EXPECT_EQ(ui.GetNumRows(), 3);
        EXPECT_EQ(ui.GetRow(3), nullptr);
    }
}

TEST(VekFaderInterface, TheSecondButtonRowLightsTheButtonsUnderTheFaders)
{
    Client mixer(Kind("Mixer", 48));
    mixer.Report(40, 1.0f, "on");
    Rig rig(49, true, false);
    ASSERT_TRUE(Rig::Controls(rig.faders, mixer));
    const auto secondRow = [](const std::string& m) { return m.rfind("B0 12", 0) == 0; };
    rig.Fader({0xB0, 34, 0});
    rig.Tick();
    Lines written = rig.faderPort.Written();
    EXPECT_TRUE(Has(written, "B0 09 00")) << "button row 0: position 9 is dark";
    EXPECT_FALSE(Has(written, "B0 09 7F"));
    EXPECT_FALSE(std::any_of(written.begin(), written.end(), secondRow)) << "the second row's LEDs stay behind";
    rig.Fader({0xB0, 34, 1});
    rig.Tick();
    written = rig.faderPort.Written();
    EXPECT_TRUE(Has(written, "B0 09 7F")) << "button row 1: position 18, parameter 40, lights the first button";
    EXPECT_FALSE(std::any_of(written.begin(), written.end(), secondRow));
}

TEST(VekFaderInterface, OnlyAMixersMapPutsTheKeyboardIntoQuorvelMode)
{
    Client fx(Kind("FX"));
    Client mixer(Kind("Mixer"));
    Rig rig(49, true, false);
    ASSERT_TRUE(Rig::Controls(rig.faders, mixer));
    rig.faderPort.Written();
    rig.faders->Quorvel(fx.get(), true);
    ASSERT_TRUE(Rig::Controls(rig.faders, fx));
    EXPECT_EQ(Starting(rig.faderPort.Written(), "B0 2"), Lines{"B0 21 01"})
        << "the mixer's interface left; the effect's sends nothing";
    rig.faders->Quorvel(mixer.get(), true);
    EXPECT_EQ(Starting(rig.faderPort.Written(), "B0 2"), (Lines{"B0 21 01", "B0 22 01"}))
        << "leaving always sends MIDI/Ableton mode, a mixer's map Quorvel mode";
}

TEST(VekFaderInterface, LearnAndViewActOnRelease)
{
    Client mixer(Kind("Mixer"));
    Rig rig(49, true, false);
    ASSERT_TRUE(Rig::Controls(rig.faders, mixer));
    VekFaderInterface& ui = InterfaceOf(rig, mixer);
    rig.Fader({0xB0, 39, 127});
    rig.Tick();
    EXPECT_FALSE(ui.Learn()) << "the press does nothing";
    rig.Fader({0xB0, 39, 0});
    rig.Tick();
    EXPECT_TRUE(ui.Learn()) << "the release toggles learn";
    rig.faders->ExitLearn();
    rig.Tick();
    EXPECT_FALSE(ui.Learn());

    App().GetViewWindow().Show(false);
    rig.faders->ViewThisDevice();
    rig.Tick();
    EXPECT_TRUE(rig.faders->ViewWindowIsShown()) << "the view's release shows the device";
    App().GetViewWindow().Show(false);
}

TEST(VekPages, EachModelsPagesShowItsSectionsPictures)
{
    struct Case {
        int keys;
        Lines faders;    // the fader port's mapping page
        Lines encoders;  // the encoder port's
    } cases[] = {
        {25,
         {"picture kestrum_25_fader.png 0.1125 0.0703125 0.040625 0.134375",
          "picture kestrum_25_fader_rect.png 0.1125 0.0703125 0.040625 0.134375",
          "switch kestrum_encoders.png 0.335938 0.0703125 0.154688 0.101562"},
         {"picture kestrum_encoders.png 0.335938 0.0703125 0.154688 0.101562",
          "picture kestrum_encoders_rect.png 0.335938 0.0703125 0.154688 0.101562",
          "switch kestrum_25_fader.png 0.1125 0.0703125 0.040625 0.134375"}},
        {61,
         {"picture kestrum_61_faders.png 0.092188 0.070312 0.275 0.134375",
          "picture kestrum_49_faders_rect.png 0.092188 0.070312 0.275 0.134375",
          "switch kestrum_encoders.png 0.553125 0.070312 0.154688 0.101562"},
         {"picture kestrum_encoders.png 0.553125 0.0703125 0.154688 0.101562",
          "picture kestrum_encoders_rect.png 0.553125 0.0703125 0.154688 0.101562",
          "switch kestrum_49_faders.png 0.0921875 0.0703125 0.275 0.134375"}},
    };
    for (const Case& c : cases) {
        Client mixer(Kind("Mixer"));
        Rig rig(c.keys);
        ControlsRootView faderPage;
        rig.faders->GetMapping(mixer.get())->GetInterface()->BuildLayout(faderPage);
        EXPECT_EQ(Widgets(faderPage), c.faders) << c.keys;
        ControlsRootView encoderPage;
        rig.encoders->GetMapping(mixer.get())->GetInterface()->BuildLayout(encoderPage);
        EXPECT_EQ(Widgets(encoderPage), c.encoders) << c.keys;
        ASSERT_EQ(encoderPage.GetControls().size(), 8u);
        const ControlsRootView::Placed& sixth = encoderPage.GetControls()[5];
        EXPECT_EQ(Place(sixth.x, sixth.y, sixth.w, sixth.h), "0.296875 0.53125 0.165625 0.139063")
            << "the sixth encoder is the second of the lower line";
    }
}

TEST(VekPages, TheOfflinePagesShowTheBackgroundTheSectionAndTheHelpText)
{
    Client fx(Kind("FX"));
    Rig rig(49);
    Vek49FaderOfflineInterface faders(*rig.faders);
    const OfflineEditorView faderPage(nullptr, &faders);
    EXPECT_EQ(Widgets(faderPage), (Lines{"picture kestrum_49_bg.png 0 0 1 1",
                                         "picture kestrum_49_faders.png 0.092188 0.070312 0.275 0.134375",
                                         "picture kestrum_49_faders_rect.png 0.092188 0.070312 0.275 0.134375",
                                         "switch kestrum_encoders.png 0.553125 0.070312 0.154688 0.101562", "text"}));
    const auto& help = dynamic_cast<const StaticMultilineText&>(*faderPage.GetChildren().back());
    EXPECT_EQ(help.GetText(), faders.HelpText());
    EXPECT_EQ(Place(help), "0.19 0.14 0.8 0.4");

    Vek25EncoderOfflineInterface encoders(*rig.encoders);
    const OfflineEditorView encoderPage(nullptr, &encoders);
    EXPECT_EQ(Widgets(encoderPage), (Lines{"picture kestrum_25_bg.png 0 0 1 1",
                                           "picture kestrum_encoders.png 0.335938 0.0703125 0.154688 0.101562",
                                           "picture kestrum_encoders_rect.png 0.335938 0.0703125 0.154688 0.101562",
                                           "switch kestrum_25_fader.png 0.1125 0.0703125 0.040625 0.134375", "text"}));
}

// Bootloader ------------------------------------------------------------------------------

TEST(VekFaderBootloader, MapsNothingAndShowsNineFaderPlaces)
{
    Testing::TempHomeAndRoot home;
    Client mixer(Kind("Mixer", 48));
    Port port(31, "Kestrum");
    const VekFaderBootloaderClass model;
    VekFaderBootloaderDevice device(port.Instance(model), Server(), App().GetViewWindow());
    device.Open();
    EXPECT_EQ(device.GetNumCells(0), 0);
    EXPECT_EQ(device.CurrentButtonRow(), -1);
    Mapping& map = *device.GetMapping(mixer.get());
    for (int i = 0; i < map.GetNumControls(); ++i)
        EXPECT_EQ(map.GetControl(i).GetParamIndex(), -1) << "no default layout, position " << i;
    auto& ui = static_cast<VekFaderInterface&>(*map.GetInterface());
    EXPECT_EQ(Page(ui), Lines{"row 0 type 6: 9"}) << "the 61-key page's nine fader places, no buttons";
    EXPECT_EQ(static_cast<PotRow&>(RowOf(ui, 0)).GetCount(), 0) << "its rows hold no controls";
    port.input->Inject({0xB0, 0x22, 0x01});
    device.ProcessInput();
    device.UpdateAndOutput(5);
    EXPECT_TRUE(device.IsInQuorvelMode()) << "its input means nothing";
    device.Close(false);
}

// Offline pages ---------------------------------------------------------------------------

TEST(VekOfflinePages, TellWhyThePortsDoNothing)
{
    {
        Rig rig(49, true, true);
        rig.Fader({0xB0, 33, 127});
        rig.Encoder({0xB1, 8, 127});
        rig.Tick();
        EXPECT_EQ(TakeNotifications(), (Lines{"Kestrum 49  | Faders are in MIDI/Ableton mode... |  | 0,0,,-1",
                                              "Kestrum 49  | Encoders are in MIDI/Ableton mode... |  | 0,0,,-1"}));
    }
    struct Case {
        std::vector<const char*> clients;
        const char* faders;
        const char* encoders;
    } cases[] = {
        {{}, "             No Software connected! Please run Software Setup...",
         "             No Software connected! Make sure that your plug-ins are enabled"},
        {{"Mixer"}, "              To use them with Quorvel, press the Mixer button",
         "To use them with Quorvel, press the Plugin and MIDI buttons together"},
        {{"Mixer", "VSTi Inst"}, "              To use them with Quorvel, press the Mixer button",
         "             To use them with Quorvel, press the Plugin button"},
        {{"FX"}, "             No Software connected! Please run Software Setup...",
         "             To use them with Quorvel, press the Plugin button"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Client>> clients;
        for (const char* kind : c.clients)
            clients.push_back(std::make_unique<Client>(Kind(kind)));
        Rig rig(61);
        const Vek61FaderOfflineInterface faders(*rig.faders);
        const Vek61EncoderOfflineInterface encoders(*rig.encoders);
        EXPECT_EQ(faders.HelpText(), std::string(14, '\n') + std::string(18, ' ') +
                                         "The Kestrum Faders are in MIDI/Ableton Mode...\n\n" + c.faders + "\n\n");
        EXPECT_EQ(encoders.HelpText(), std::string(14, '\n') + std::string(14, ' ') +
                                           "The Kestrum Encoders are in MIDI/Ableton Mode...\n\n" + c.encoders +
                                           "\n\n");
    }
}
