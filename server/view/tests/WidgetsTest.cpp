// The standard widgets: backgrounds, texts, links, buttons and menus, the progress bar,
// pictures, the image switch and the browser cells.
#include "midi/FileSystem.h"
#include "platform/system/Launcher.h"
#include "platform/ui/ContextMenu.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/view/BrowserView.h"
#include "server/view/tests/ViewTestSupport.h"
#include "server/view/widgets/BGRect.h"
#include "server/view/widgets/BrowserControl.h"
#include "server/view/widgets/ControlsViewSwitch.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/PopupMenu.h"
#include "server/view/widgets/PushButton.h"
#include "server/view/widgets/StaticMultilineText.h"
#include "server/view/widgets/StaticText.h"
#include "testing/TempFolder.h"

#include <sys/stat.h>

#include <cstdlib>

#include <cairo.h>
#include <gtest/gtest.h>

using namespace ViewTest;

namespace {

// Blends top over an opaque under: each channel is top's share by its alpha plus the rest of
// under. A channel of 0 at alpha 0.25 over 0.8 gives 0 + 0.8 * 0.75 = 0.6. The result is fully
// opaque, whatever alpha under carried.
Colour Over(const Colour& top, const Colour& under)
{
    return {top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
            top.b * top.a + under.b * (1 - top.a), 1};
}

} // namespace

// Backgrounds ---------------------------------------------------------------------------------

TEST(BGRect, ItsFlagsChooseItsColourAndTheHoverVeilDarkensIt)
{
    // The rows give the order of precedence: the secondary highlight wins, then active decides
    // between grey and red, and emphasis brightens the red but changes nothing on an inactive
    // rectangle.
    struct Case {
        bool active, emphasis, secondary;
        Colour colour;
        const char* behaviour;
    } cases[] = {
        {false, true, false, DARK_GREY, "inactive is dark grey, emphasis or not"},
        {true, false, false, DIM_RED, "active is dim red"},
        {true, true, false, HIGHLIGHT_RED, "active with emphasis is bright red"},
        {false, false, true, GOLD, "the secondary highlight wins"},
    };
    Canvas canvas(200, 100);
    for (const Case& c : cases) {
        // The rectangle spans 0.1 to 0.6 across and 0.1 to 0.4 down, so the probe at (0.3, 0.2)
        // lies well inside, clear of the edges and rounded corners.
        BGRect rect(nullptr, -1, 0.1, 0.1, 0.5, 0.3, 0.01);
        rect.SetActive(c.active);
        rect.SetEmphasis(c.emphasis);
        rect.SetSecondaryHighlight(c.secondary);
        canvas.Render(rect);
        EXPECT_TRUE(canvas.Shows(0.3, 0.2, c.colour)) << c.behaviour;
    }
    MouseoverBGRect veiled(nullptr, -1, 0.1, 0.1, 0.5, 0.3, 0.01);
    veiled.SetActive(true);
    // A report without a press, placed inside the rectangle, is enough to make it hovered. The
    // veil is then drawn over the active colour, so the expected value is the blend of the two.
    veiled.HandleMouse(0.3, 0.2, false, false, false, false);
    canvas.Render(veiled);
    EXPECT_TRUE(canvas.Shows(0.3, 0.2, Over(HOVER_VEIL, DIM_RED)));
    veiled.SetOutline(true);
    canvas.Render(veiled);
    // The probe hugs the edge: on a canvas 200 pixels wide the rectangle starts at pixel 20, and
    // 0.1025 is 20.5.
    EXPECT_TRUE(canvas.Shows(0.1025, 0.2, LIGHT_GREY, 60)) << "the outline on the left edge";
}

// Texts --------------------------------------------------------------------------------------

TEST(StaticText, AnUnchangedTextAsksForNoRedrawAndUnprintableCharactersBecomeSpaces)
{
    RecordingWindow window;
    StaticText text(&window, 0.1, 0.1, 0.5, 0.05, 0.03, StaticText::LEFT, false, false, STATIC_TEXT_COLOUR);
    // The tab and the byte E9 each turn into one space, so the four characters stay four and the
    // stored text is "a b " with a trailing space.
    text.SetText("a\tb\xE9");
    EXPECT_EQ(text.GetText(), "a b ");
    // Taking the refreshes also empties the list, so the check at the end sees just what the
    // second SetText caused.
    EXPECT_EQ(window.TakeRefreshes().size(), 1u);
    Canvas canvas(100, 100);
    canvas.Render(text);
    text.SetText("a\tb\xE9");
    EXPECT_TRUE(window.TakeRefreshes().empty()) << "the same text again";
}

TEST(StaticText, LongTextsAreAbbreviatedToFitButNeverBelowFourCharacters)
{
    Canvas canvas(400, 100);
    // A width of 0.001 is too narrow for any text. It separates the two floors: three characters
    // are drawn whole, while a longer text is cut down to four and then drawn although it does not
    // fit.
    StaticText three(nullptr, 0, 0, 0.001, 0.05, 0.03, StaticText::LEFT, false, true, STATIC_TEXT_COLOUR);
    three.SetText("Abc");
    canvas.Render(three);
    EXPECT_EQ(three.GetRenderText(), "Abc") << "three characters never shrink";
    StaticText narrow(nullptr, 0, 0, 0.001, 0.05, 0.03, StaticText::LEFT, false, true, STATIC_TEXT_COLOUR);
    narrow.SetText("Resonance Frequency");
    canvas.Render(narrow);
    EXPECT_EQ(narrow.GetRenderText().size(), 4u) << "nothing fits: the four-character candidate";
    StaticText wide(nullptr, 0, 0, 0.9, 0.05, 0.03, StaticText::LEFT, false, true, STATIC_TEXT_COLOUR);
    wide.SetText("Resonance Frequency");
    canvas.Render(wide);
    EXPECT_EQ(wide.GetRenderText(), "Resonance Frequency");
    StaticText number(nullptr, 0, 0, 0.9, 0.05, 0.03, StaticText::LEFT, false, true, STATIC_TEXT_COLOUR);
    number.SetText("-0.5");
    canvas.Render(number);
    // The text that is drawn can differ from the one that was set even when there is room: a
    // number with one decimal is filled up to two.
    EXPECT_EQ(number.GetRenderText(), "-0.50");
}

TEST(StaticText, ARightAlignedTextEndsAtTheRightEdgeByItsInk)
{
    Canvas canvas(1000, 200);
    StaticText text(nullptr, 0.2, 0.05, 0.5, 0.05, 0.04, StaticText::RIGHT, false, false, STATIC_TEXT_COLOUR);
    text.SetText("lll");
    canvas.Render(text);
    // The right edge is 0.2 + 0.5 = 0.7. The first check wants ink in the last 0.05 before it, and
    // the second starts at 0.703, three pixels past it on this canvas, to leave room for softened
    // edges.
    EXPECT_GT(canvas.LitPixels(0.65, 0.05, 0.05, 0.05), 0);
    EXPECT_EQ(canvas.LitPixels(0.703, 0.0, 0.2, 0.2), 0) << "no ink beyond x + w";
}

TEST(StaticMultilineText, LinksBetweenAnglesBecomeHyperlinksAmongPlainParts)
{
    RecordingWindow window;
    StaticMultilineText text(&window, 0.1, 0.1, 0.8, 0.4, 0.02);
    text.SetText("Open <Audio MIDI Setup> now\nnext line<x>");
    Canvas canvas(640, 480);
    canvas.Render(text);
    const auto& parts = text.GetChildren();
    // The six parts are "Open ", the first link, " now", "next line", the second link and an empty
    // text. The angles are dropped, and the line break starts a new line without becoming a part
    // of its own.
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(static_cast<StaticText*>(parts[0].get())->GetText(), "Open ");
    auto* link = dynamic_cast<Hyperlink*>(parts[1].get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetText(), "Audio MIDI Setup");
    EXPECT_NEAR(link->GetX(), 0.1 + parts[0]->GetW(), 1e-9) << "after the plain part's advance";
    EXPECT_EQ(static_cast<StaticText*>(parts[2].get())->GetText(), " now");
    // The line step equals the text size handed to the constructor, so the second line begins at
    // 0.1 + 0.02 = 0.12.
    EXPECT_DOUBLE_EQ(parts[3]->GetY(), 0.1 + 0.02) << "the second line";
    EXPECT_NE(dynamic_cast<Hyperlink*>(parts[4].get()), nullptr);
    // The empty part shows that a plain text follows a link even when nothing is left on the line,
    // so code walking the children must expect texts without content.
    EXPECT_EQ(static_cast<StaticText*>(parts[5].get())->GetText(), "") << "a line ending in a link";

}

namespace {

// The notice callback is a plain function registered with a null context, so it has no other place
// for its results. The list is shared by all cases and cleared at the start of each.
std::vector<std::string> g_Notices;

// Joins type, title, message and detail with bars, so a whole notice can be compared as one
// string. The context and the event are left out.
void RecordNotice(void*, int type, std::string title, std::string message, std::string detail, View::Event)
{
    g_Notices.push_back(std::to_string(type) + "|" + title + "|" + message + "|" + detail);
}

} // namespace

// The MIDI set-up link opens the first patchbay installed on $PATH, or says on screen
// which to install.
TEST(StaticMultilineText, TheMidiSetupLinkOpensThePatchbayInstalledOrSaysWhatToInstall)
{
    // The rows show a fixed preference rather than an alphabetical or listed order: helvum beats
    // carla and qjackctl, and qpwgraph beats carla. A file without the executable bit does not
    // count, so a plain qpwgraph leaves the choice to patchage, and a plain helvum alone leads to
    // the notice.
    struct Case {
        std::vector<std::string> programs;  // executables on PATH
        std::vector<std::string> plainFiles;  // not executable: not programs
        const char* launched;  // "" for none
    } cases[] = {
        {{"carla", "helvum", "qjackctl"}, {}, "helvum"},
        {{"carla", "qpwgraph"}, {}, "qpwgraph"},
        {{"patchage"}, {"qpwgraph"}, "patchage"},
        {{"carla"}, {}, "carla"},
        {{}, {"helvum"}, ""},
    };
    const char* oldPath = std::getenv("PATH");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string savedPath = oldPath ? oldPath : "";
    NotificationWrapper::registerCallBack(RecordNotice, nullptr);
    for (const Case& c : cases) {
        // A fresh folder for each row keeps one case's programs from being found in the next.
        Testing::TempFolder bin;
        for (const std::string& program : c.programs)
            chmod(bin.WriteFile(program, "#!/bin/sh\n").c_str(), 0755);
        for (const std::string& file : c.plainFiles)
            chmod(bin.WriteFile(file, "").c_str(), 0644);
        // PATH becomes this one folder, so patchbays installed on the machine running the test
        // cannot change the result.
        setenv("PATH", bin.Path().c_str(), 1);
        g_Notices.clear();

        RecordingWindow window;
        StaticMultilineText text(&window, 0.1, 0.1, 0.8, 0.4, 0.02);
        text.SetText("Please open <Audio MIDI Setup> and find the MIDI");
        Canvas canvas(640, 480);
        canvas.Render(text);
        // Child 0 is the plain "Please open " and child 1 the link. at() throws if the text was
        // not split, so a missing part does not turn into a bad read.
        auto* link = dynamic_cast<Hyperlink*>(text.GetChildren().at(1).get());
        ASSERT_NE(link, nullptr);
        std::vector<std::string> launched;
        // The hook records the program and reports success, so nothing is really started.
        // Arguments would show up as a trailing " ...", and the comparison below therefore also
        // proves that none were passed.
        Platform::SetLaunchHook([&](const std::string& program, const std::vector<std::string>& args) {
            launched.push_back(program + (args.empty() ? "" : " ..."));
            return true;
        });
        // A point just inside the link's top left corner. It is worked out from the link because
        // its x depends on the measured width of the text before it.
        const double lx = link->GetX() + 0.01, ly = link->GetY() + 0.01;
        text.HandleMouse(lx, ly, true, false, false, false);
        text.HandleMouse(lx, ly, true, true, false, false);  // the same press dragging: no second launch
        // Removed before the list it captures by reference goes out of scope at the end of this
        // round.
        Platform::SetLaunchHook(nullptr);
        const std::string expected = *c.launched ? bin / c.launched : "";
        EXPECT_EQ(launched, *c.launched ? std::vector<std::string>{expected} : std::vector<std::string>{})
            << "expected " << c.launched;
        // The two outcomes exclude each other: a launch leaves no notice, and without a program
        // there is exactly one notice and no launch.
        if (*c.launched)
            EXPECT_TRUE(g_Notices.empty()) << c.launched;
        else
            EXPECT_EQ(g_Notices, std::vector<std::string>{"3|Quorvel|No MIDI patchbay is installed|Install qpwgraph, "
                                                          "Helvum or QjackCtl to see the MIDI devices."});
    }
    // The callback is process-wide, so it is taken out here; later tests would otherwise go on
    // adding to the list.
    NotificationWrapper::registerCallBack(nullptr, nullptr);
    setenv("PATH", savedPath.c_str(), 1);
}

// Buttons and menus ----------------------------------------------------------------------------

TEST(MenuButton, ValuesCountOnAndAnEmptyTextUsesOneUp)
{
    MenuButton menu(nullptr, 311, 0.1, 0.1, 0.1, 0.024);
    menu.AddItem("No Change", 0);
    menu.AddItem("", -1);   // value 1, no item
    menu.AddItem("Two");     // value 2
    menu.AddItem("Ten", 10);
    menu.AddItem("Eleven");
    EXPECT_EQ(menu.NumItems(), 4);
    // FindItem turns a value into a position. The four items sit at 0 to 3 and carry the values 0,
    // 2, 10 and 11, so value 2 is at position 1, and value 1, used up by the empty text, is not
    // found.
    EXPECT_EQ(menu.FindItem(2), 1);
    EXPECT_EQ(menu.FindItem(1), -1);
    menu.SetValue(11);
    EXPECT_EQ(menu.GetValue(), 11);
    EXPECT_EQ(menu.GetCaption(), "Eleven");
    // An unknown value clears the selection instead of keeping the old one: value and caption both
    // leave "Eleven".
    menu.SetValue(5);
    EXPECT_EQ(menu.GetValue(), -1) << "no item carries 5";
    EXPECT_EQ(menu.GetCaption(), "");
}

TEST(MenuButton, AChoiceIsQueuedForTheServerThreadAndAPopupButtonsAtOnce)
{
    // The script is shared by the whole process, so it is reset before use and again at the end,
    // in case a choice is left over.
    Platform::ResetMenuScript();
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    auto* menu = page.AddChild(std::make_unique<MenuButton>(&window, 269, 0.1, 0.1, 0.1, 0.03));
    menu->AddItem("Off");
    menu->AddItem("On");
    menu->AddItem("Latch");
    menu->SetValue(0);
    auto* popup = page.AddChild(std::make_unique<PopupButton>(&window, 1, 0.5, 0.1, 0.2, 0.05, 0.02, "Update", nullptr));
    popup->AddItem("First");
    popup->AddItem("Second");

    // Scripts the answer before the click that opens the menu, since the choice is taken during
    // the click. Number 2 is "Latch", counted from 0.
    Platform::ScriptMenuChoice(2);
    page.HandleMouse(0.15, 0.11, true, false, false, false);
    EXPECT_TRUE(page.uiEvents.empty());
    // The event carries the button's data id 269 and the chosen value 2. The page's main-thread
    // list is still empty, so the choice went by way of the queue.
    EXPECT_EQ(TakeQueued(window, page), (std::vector<View::Event>{{269, 2, "", -1}}));
    EXPECT_EQ(menu->GetCaption(), "Latch");

    Platform::ScriptMenuChoice(2);  // the same item again: no change, nothing posted
    // The caption is already "Latch", so choosing it again must not queue a command that would
    // make the server thread repeat its work.
    menu->Action(true);
    EXPECT_TRUE(TakeQueued(window, page).empty());

    Platform::ScriptMenuChoice(1);
    // The point lies in the popup button, which spans 0.5 to 0.7 across. Its event carries the
    // data id 1 and the item number 1, for "Second".
    page.HandleMouse(0.6, 0.12, true, false, false, false);
    EXPECT_EQ(page.uiEvents, (std::vector<View::Event>{{1, 1, "", -1}})) << "handed to the page at once";
    EXPECT_TRUE(TakeQueued(window, page).empty());
    Platform::ResetMenuScript();
}

TEST(ActionButton, AClickOrReturnHandsItsIdToThePageAtOnceWhileEnabled)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    auto* button = page.AddChild(std::make_unique<ActionButton>(&window, 308, 0.1, 0.1, 0.2, 0.1, 0.02, "Next", nullptr));
    page.HandleMouse(0.15, 0.15, true, false, false, false);
    button->OnEnter();
    button->SetEnabled(false);
    page.HandleMouse(0.15, 0.15, true, false, false, false);
    // The round brackets make two equal events: one from the click and one from OnEnter. The click
    // on the disabled button added none.
    EXPECT_EQ(page.uiEvents, (std::vector<View::Event>(2, {308, 0, "", -1})));
    EXPECT_FALSE(button->IsSelectable());
    button->SetEnabled(true);
    // From here on the fifth argument of HandleMouse matters: the press with it false adds
    // nothing, and the one with it true brings the count to three.
    button->SetNeedsDoubleClick(true);
    page.HandleMouse(0.15, 0.15, true, false, false, false);
    EXPECT_EQ(page.uiEvents.size(), 2u) << "a single click is not enough";
    page.HandleMouse(0.15, 0.15, true, false, true, false);
    EXPECT_EQ(page.uiEvents.size(), 3u);
}

// Progress and pictures ---------------------------------------------------------------------

TEST(ProgressBar, FillsByPercentOverNinetyNineWithAMinimumWidth)
{
    // The fill is 0.5 * percent / 99 wide, so 99 fills the bar and 50 reaches about 0.2525. At 1
    // percent that would be 0.005, which the minimum raises to 0.015, and 0 stays empty.
    struct Case {
        int percent;
        double filledTo;  // window units from the bar's left edge; 0 for no fill
    } cases[] = {{0, 0}, {1, 0.015}, {50, 0.5 * 50 / 99}, {99, 0.5}};
    Canvas canvas(1000, 300);
    for (const Case& c : cases) {
        ProgressBar bar(nullptr, 310, 0.1, 0.1, 0.5, 0.05);
        bar.percent = c.percent;
        canvas.Render(bar);
        // The probe sits 0.02 beyond the middle of the fill. For 50 and 99 percent that is still
        // inside it, but for 0 and 1 percent it is already past the end, hence the grey below the
        // 0.1 limit.
        EXPECT_TRUE(canvas.Shows(0.1 + 0.5 * c.filledTo + 0.02, 0.125, c.filledTo > 0.1 ? DIM_RED : MID_GREY, 6))
            << c.percent;
        if (c.filledTo > 0)
            EXPECT_TRUE(canvas.Shows(0.1 + c.filledTo - 0.006, 0.125, DIM_RED, 6)) << c.percent;
        // The full bar is left out because a point 0.01 past its fill would be at 0.61, outside
        // the bar that ends at 0.6.
        if (c.filledTo < 0.49)
            EXPECT_TRUE(canvas.Shows(0.1 + c.filledTo + 0.01, 0.125, MID_GREY, 6)) << c.percent;
    }
}

TEST(PNGImage, TheValueChoosesAFrameOfTheStripAndMirrorHalfFlipsTheRightHalf)
{
    Testing::TempFolder folder;
    const std::string strip = folder / "strip.png";
    // Writes five frames of 20 by 10 pixels one below the other, each in its own colour, so the
    // colour seen on the canvas tells which frame was drawn.
    WritePng(strip, 20, 10, 5, false, FrameColour);
    Canvas canvas(400, 400);
    struct Case {
        // With mirror half, values equally far from the middle share a frame: 0.2 and 0.8 are both
        // 0.3 away from 0.5 and give frame 1. The side of the middle decides which half is drawn,
        // and the other stays dark.
        float value;
        bool mirror;
        int frame;
        bool leftHalf, rightHalf;
        const char* behaviour;
    } cases[] = {
        {0.5f, false, 2, true, true, "5 frames at 0.5: frame 2"},
        {1.0f, false, 4, true, true, "the last frame at 1"},
        {0.2f, true, 1, false, true, "mirror half at 0.2: the right half of frame 1"},
        {0.8f, true, 1, true, false, "mirror half at 0.8: frame 1's right half mirrored on the left"},
    };
    for (const Case& c : cases) {
        PNGImage image(nullptr, 0.1, 0.1, 0.4, 0.2, strip, "", 5, PNGImage::FRAMES_DOWN);
        image.SetValue(c.value);
        image.SetMirrorHalf(c.mirror);
        EXPECT_EQ(image.FrameIndex(), c.frame) << c.behaviour;
        canvas.Render(image);
        // Drawn at the widget's width: 20 pixels become 0.4, so a frame is 0.2 high.
        EXPECT_EQ(canvas.Shows(0.15, 0.2, FrameColour(c.frame)), c.leftHalf) << c.behaviour;
        EXPECT_EQ(canvas.Shows(0.45, 0.2, FrameColour(c.frame)), c.rightHalf) << c.behaviour;
        // The frame ends at 0.1 + 0.2 = 0.3, so a point at 0.35 would pick up the next frame if
        // the strip were not clipped.
        EXPECT_TRUE(canvas.IsBlack(0.3, 0.35)) << "one frame only: " << c.behaviour;
    }
}

TEST(PNGImage, ANameWithoutAFolderIsTakenFromTheResourcesAndACaptionIsDrawn)
{
    // The temporary root has to exist before the picture is looked up, since the bare file name is
    // resolved to a path below it.
    Testing::TempHomeAndRoot root;
    const std::string resources = root.Root() + "/Applications/QuorvelServer.app/Contents/Resources";
    MakeDirectory(resources);
    WritePng(resources + "/round.png", 8, 8, 1, false, [](int) { return Colour{0, 0, 1, 1}; });
    PNGImage badge(nullptr, 0.1, 0.1, 0.2, 0.2, "round.png", "5", 1, PNGImage::FRAMES_DOWN);
    EXPECT_EQ(badge.GetPath(), resources + "/round.png");
    EXPECT_TRUE(badge.HasPicture());
    Canvas canvas(500, 500);
    canvas.Render(badge);
    // Probes near the corner of the badge, away from the caption drawn over the picture.
    EXPECT_TRUE(canvas.Shows(0.12, 0.12, {0, 0, 1, 1}));
    // A file that is not there must leave the widget usable: HasPicture is false, yet rendering
    // goes on to the caption.
    PNGImage missing(nullptr, 0.1, 0.1, 0.2, 0.2, "nothing.png", "5", 1, PNGImage::FRAMES_DOWN);
    canvas.Render(missing);
    EXPECT_FALSE(missing.HasPicture());
    EXPECT_GT(canvas.LitPixels(0.1, 0.1, 0.2, 0.2), 0) << "the caption still shows";
}

// The image switch and the browser cells -----------------------------------------------------

TEST(ControlsViewSwitch, ItsPictureShowsWhileHoveredAndAClickAsksForThePartner)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    auto* sw = page.AddChild(std::make_unique<ControlsViewSwitch>(&window, -1, 0.1, 0.1, 0.2, 0.2, nullptr, "x.png"));
    EXPECT_FALSE(sw->GetImage()->IsVisible());
    // A report without a press inside the widget is enough to show the picture. The next one, at
    // 0.5, lies outside its 0.1 to 0.3 and hides it again.
    page.HandleMouse(0.2, 0.2, false, false, false, false);
    EXPECT_TRUE(sw->GetImage()->IsVisible());
    page.HandleMouse(0.5, 0.5, false, false, false, false);
    EXPECT_FALSE(sw->GetImage()->IsVisible());
    page.HandleMouse(0.2, 0.2, true, false, false, false);
    sw->OnEnter();
    // The click and OnEnter queue the same command, so the keyboard and the mouse lead to the same
    // switch.
    EXPECT_EQ(TakeQueued(window, page), (std::vector<View::Event>(2, {326, 0, "", -1})));
}

TEST(BrowserControl, CellsShowTheirClientAndTheDefaultIsBright)
{
    FakeBrowser browser;
    // Holds the client shown in each cell, with -1 for an empty one. Client 7, the default, is in
    // the third cell.
    browser.cellClient = {4, -1, 7};
    browser.layout = {0, 1, 2};
    browser.defaultClient = 7;
    RecordingWindow window;
    BrowserView view(&window, &browser);
    const auto& cells = view.GetCellControls();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->GetClientIndex(), 4);
    EXPECT_EQ(cells[0]->GetChildren().size(), 4u) << "instance, client, maker, type";
    EXPECT_TRUE(cells[1]->GetChildren().empty()) << "an empty cell has no texts";
    EXPECT_EQ(static_cast<StaticText*>(cells[0]->GetChildren()[0].get())->GetText(), "Inst4");
    Canvas canvas(640, 480);
    canvas.Render(view);
    // The three probes fall in the first, second and third cell. A cell with a client counts as
    // active and is dim red, the empty one is grey, and the default client's cell gets the bright
    // red.
    EXPECT_TRUE(canvas.Shows(0.06, 0.16, DIM_RED));
    EXPECT_TRUE(canvas.Shows(0.18, 0.16, DARK_GREY));
    EXPECT_TRUE(canvas.Shows(0.30, 0.16, HIGHLIGHT_RED));
}

TEST(BrowserControl, ADropOnAnotherCellMovesAndAPressAndReleaseOnOneCellSelects)
{
    FakeBrowser browser;
    browser.layout = {10, 11, 12};  // absolute cell numbers; ids run 0, 1, 2
    // Sized to 13 so that the absolute cell 12 has an entry. The filler -1 leaves every cell empty
    // except the two set below.
    browser.cellClient.resize(13, -1);
    browser.cellClient[10] = 4;
    browser.cellClient[12] = 7;
    RecordingWindow window;
    // Handed over to the window on the next line, which then owns it; the test keeps the bare
    // pointer just to reach the cells.
    auto* view = new BrowserView(&window, &browser);
    window.SetRootView(view);
    const auto& cells = view->GetCellControls();
    EXPECT_EQ(cells[2]->GetDataID(), 2);
    // A press on the first cell, a move, a release on the third.
    window.OnMouse(0.06, 0.16, true, false, false);
    // The move crosses the empty middle cell, and the drop cursor shows that a cell without a
    // client takes a drop too.
    window.OnMouse(0.20, 0.16, true, false, false);
    EXPECT_EQ(window.cursor, ViewWindow::CURSOR_DROP);
    window.OnMouse(0.30, 0.16, false, false, false);
    EXPECT_EQ(window.cursor, ViewWindow::CURSOR_NORMAL);
    // A press and release on the third cell.
    window.OnMouse(0.30, 0.16, true, false, false);
    window.OnMouse(0.30, 0.16, false, false, false);
    // Both gestures are merely queued until this update, which carries them out in order. In "move
    // 4 7 2", 4 is the dragged client, 7 the one in the target cell and 2 the target's id, not its
    // absolute number 12.
    window.ServerThreadUpdate(5);
    EXPECT_EQ(browser.calls, (std::vector<std::string>{"move 4 7 2", "select 2"}));
    cells[1]->OnEnter();  // the empty cell: its own index -1
    window.ServerThreadUpdate(5);
    // The selection names the cell by its id 1, so an empty cell can be selected although it has
    // no client to name.
    EXPECT_EQ(browser.calls.back(), "select 1");
    // Each cell is offered the event and has to answer false unless it is its own, so that the
    // search can go on to the cell it is meant for.
    EXPECT_FALSE(cells[0]->ServerThreadEvent({265, 4, "", 9})) << "another cell's event";
}
