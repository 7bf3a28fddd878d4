// The root pages: the plug-in browser, the firmware-update wizard and the offline page.
#include "server/interfaces/IViewDefault.h"
#include "server/view/BrowserView.h"
#include "server/view/HelpView.h"
#include "server/view/OSUpdateView.h"
#include "server/view/OfflineEditorView.h"
#include "server/view/tests/ViewTestSupport.h"
#include "server/view/widgets/BrowserControl.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/PushButton.h"
#include "server/view/widgets/StaticMultilineText.h"
#include "server/view/widgets/StaticText.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace ViewTest;

TEST(BrowserView, ThePageTextCountsFromOneAndAtLeastOnePage)
{
    // The model's page is zero-based and the text is one-based, so page 1 of 3 reads "Page 2/3". A
    // model with no pages at all still reads "Page 1/1", never "Page 1/0".
    struct Case {
        int page, pages;
        const char* text;
    } cases[] = {{0, 1, "Page 1/1"}, {0, 0, "Page 1/1"}, {1, 3, "Page 2/3"}};
    for (const Case& c : cases) {
        FakeBrowser browser;
        browser.page = c.page;
        browser.pages = c.pages;
        RecordingWindow window;
        BrowserView view(&window, &browser);
        EXPECT_EQ(view.GetPageText()->GetText(), c.text);
        EXPECT_FALSE(window.toolbarShown);
        EXPECT_FALSE(window.editPanelEnabled);
    }
}

TEST(BrowserView, CellIdsRunInTheOrderTheModelAddedThemAndNotificationsRefreshTheTexts)
{
    FakeBrowser browser;
    // The client table is indexed by cell number, so it needs at least 18 entries for cell 17 to
    // be valid. The layout order 17, 3, 9 is neither ascending nor descending, so a view that
    // sorted its cells would fail.
    browser.cellClient = std::vector<int>(20, -1);
    browser.cellClient[17] = 2;
    browser.layout = {17, 3, 9};
    RecordingWindow window;
    BrowserView view(&window, &browser);
    ASSERT_EQ(view.GetCells().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view.GetCells()[std::size_t(i)].cell, browser.layout[std::size_t(i)]);
        // A control's data ID is its position in the layout, not its cell number: cell 17 gets 0,
        // cell 3 gets 1 and cell 9 gets 2.
        EXPECT_EQ(view.GetCellControls()[std::size_t(i)]->GetDataID(), i);
    }
    EXPECT_EQ(view.GetTitle()->GetText(), "Title");
    EXPECT_EQ(view.GetInfo()->GetText(), "Info");
    // Changing the model does not touch the view by itself; the text is read again when
    // notification 316 arrives.
    browser.page = 1;
    browser.pages = 2;
    view.Notify(316, nullptr);
    EXPECT_EQ(view.GetPageText()->GetText(), "Page 2/2");
    view.Notify(269, nullptr);
    EXPECT_EQ(view.GetPageText()->GetText(), "Page 2/2") << "other codes are ignored";
}

TEST(BrowserView, APageForLayoutsOnlyRecordsTheCells)
{
    // With neither window nor browser, adding a control must still work. The control then has
    // client index -1 and the view reports no viewing device.
    BrowserView view;
    view.AddControl(5, 0.1, 0.2, 0.3, 0.4);
    ASSERT_EQ(view.GetCells().size(), 1u);
    EXPECT_EQ(view.GetCells()[0].cell, 5);
    EXPECT_EQ(view.GetCellControls()[0]->GetClientIndex(), -1);
    EXPECT_EQ(view.GetViewingDevice(), nullptr);
}

TEST(HelpView, TheHelpPageSaysWhatToConnectOrOpen)
{
    struct Case {
        bool unitConnected;
        const char* first;
        const char* then;
    } cases[] = {
        {false, "No controller is connected.\n", "Connect a supported controller over USB"},
        {true, "No plug-in is open for the connected controller.\n", "Open a plug-in in your host"},
    };
    for (const Case& c : cases) {
        RecordingWindow window;
        // Both flags start as true, so finding them false afterwards proves that creating the page
        // switched them off.
        window.toolbarShown = window.editPanelEnabled = true;
        // The factory returns a raw pointer that the caller owns. The page is declared after the
        // window, so it is destroyed first.
        std::unique_ptr<HelpView> page(HelpView::CreateGettingStarted(&window, c.unitConnected));
        EXPECT_EQ(page->GetTitleText()->GetText(), "Quorvel Help");
        const std::string& body = page->GetBody()->GetText();
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the body begins with this text.
        EXPECT_EQ(body.rfind(c.first, 0), 0u) << body;
        EXPECT_NE(body.find(c.then), std::string::npos) << body;
        EXPECT_NE(body.find("man quorvel-server"), std::string::npos);
        EXPECT_FALSE(window.toolbarShown);
        EXPECT_FALSE(window.editPanelEnabled);
    }
}

namespace {

// QUORVEL_ROOT points at the build's staged system root for the scope, so that the page
// loads the pictures the build drew.
class StagedRoot {
public:
    // The old value is read only if the variable exists, because building a string from a null
    // pointer is undefined. This relies on the flag being initialised before the string.
    StagedRoot() : had(std::getenv("QUORVEL_ROOT") != nullptr), old(had ? std::getenv("QUORVEL_ROOT") : "")
    {
        setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
    }
    // An unset variable is removed again rather than set to an empty string, so later tests find
    // the environment exactly as it was.
    ~StagedRoot()
    {
        if (had)
            setenv("QUORVEL_ROOT", old.c_str(), 1);
        else
            unsetenv("QUORVEL_ROOT");
    }
    // A copy would restore the variable a second time, possibly while another scope still needs
    // the staged value.
    StagedRoot(const StagedRoot&) = delete;
    StagedRoot& operator=(const StagedRoot&) = delete;

private:
    // Members are initialised in declaration order, so this flag must stay above the string that
    // depends on it.
    bool had;
    std::string old;
};

// The wizard's page at a step with its pictures.
struct StepPage {
    explicit StepPage(int step) : page(&window, WithImages(updater, step)) {}
    // Runs inside the initialiser of the page, so the step and the pictures are set before the
    // page's constructor sees the updater. It is static because the enclosing object is still
    // under construction.
    static FakeUpdater* WithImages(FakeUpdater& updater, int step)
    {
        updater.step = step;
        updater.images = true;
        return &updater;
    }
    // The order matters: the page is built from the updater and the window, so it comes last, and
    // it is destroyed first while both still exist.
    FakeUpdater updater;
    RecordingWindow window;
    OSUpdateView page;
};

// The step views' pictures (file names) and buttons (captions) in order.
std::vector<std::string> StepViews(const OSUpdateView& page)
{
    std::vector<std::string> names;
    for (const View::View* view : page.GetStepViews()) {
        if (const auto* image = dynamic_cast<const PNGImage*>(view)) {
            const std::string& path = image->GetPath();
            // Only the file name is kept, so the expected values do not depend on the resource
            // directory; without a slash, npos + 1 wraps to 0 and the whole path stays. A caption
            // follows a colon, as in "round.png:1".
            names.push_back(path.substr(path.rfind('/') + 1) + (image->GetCaption().empty() ? "" : ":" + image->GetCaption()));
        } else if (const auto* button = dynamic_cast<const ActionButton*>(view)) {
            names.push_back("[" + button->GetCaption() + " " + std::to_string(button->GetDataID()) + "]");
        }
    }
    return names;
}

} // namespace

TEST(OSUpdateView, EachStepShowsItsPicturesBadgesAndButtons)
{
    using V = std::vector<std::string>;
    // The lists are compared in order: button first, then pictures, then numbered badges. Without
    // images, step 5 loses its pictures and badges but keeps its button. Steps 6, 8 and 10 show
    // none of these views.
    struct Case {
        int step;
        bool images;
        V views;
    } cases[] = {
        {0, true, {"[Next 308]", "1.png", "round.png:1"}},
        {3, true, {"[Next 308]", "3a.png", "round.png:3"}},
        {4, true, {"[Next 308]", "4.png", "round.png:4"}},
        {5, true, {"[Update OS 309]", "5.png", "round.png:5", "round.png:6"}},
        {5, false, {"[Update OS 309]"}},
        {6, true, {}},
        {7, true, {"6.png", "7.png", "round.png:1", "round.png:2"}},
        {8, true, {}},
        {9, true, {"6.png", "audiomidi.png", "7.png", "round.png:1", "round.png:2", "round.png:3"}},
        {10, true, {}},
    };
    for (const Case& c : cases) {
        FakeUpdater updater;
        updater.step = c.step;
        updater.images = c.images;
        RecordingWindow window;
        OSUpdateView page(&window, &updater);
        EXPECT_EQ(StepViews(page), c.views) << "step " << c.step;
        EXPECT_EQ(page.GetBody()->GetText(), "Step " + std::to_string(c.step));
        EXPECT_FALSE(page.GetProgressBar()->IsVisible());
        EXPECT_EQ(page.GetTitleText()->GetText(), "Device Update");
    }
}

// Every picture a step of the wizard names loads from where the build staged the
// resources, through the page's own loading.
TEST(OSUpdateView, EveryPictureOfEveryStepLoads)
{
    // Must exist before the first page is built and outlive the last one, since the pictures are
    // found through the variable it sets.
    const StagedRoot staged;
    int pictures = 0;
    for (int step = 0; step <= 10; ++step) {
        StepPage shown(step);
        const OSUpdateView& page = shown.page;
        for (const View::View* view : page.GetStepViews())
            if (const auto* image = dynamic_cast<const PNGImage*>(view)) {
                EXPECT_TRUE(image->HasPicture()) << "step " << step << ": " << image->GetPath();
                ++pictures;
            }
    }
    // Guards against a loop that finds no pictures and so checks nothing.
    EXPECT_GE(pictures, 10);
}

// What the user sees of the manual steps: the drawn unit with the red ring round the part
// to press, in the picture's place on the page.
TEST(OSUpdateView, TheManualStepsShowTheUnitWithThePartToPressRinged)
{
    const StagedRoot staged;
    for (int step = 0; step <= 5; ++step) {
        StepPage shown(step);
        const OSUpdateView& page = shown.page;
        // The button is at index 0 and the main picture at index 1; a missing view makes at()
        // throw instead of reading out of range.
        const auto* picture = dynamic_cast<const PNGImage*>(page.GetStepViews().at(1));
        ASSERT_NE(picture, nullptr) << "step " << step;
        Canvas canvas(640, 480);
        canvas.Render(shown.page);
        int ring = 0, elsewhere = 0;
        // Both axes are measured in page widths, so the 640 by 480 canvas spans 1 by 0.75 and a
        // step of 1/640 is one pixel.
        for (double y = 0; y < 0.75; y += 1.0 / 640)
            for (double x = 0; x < 1; x += 1.0 / 640) {
                const std::uint32_t p = canvas.At(x, y);
                // Only strong red counts: red at least 200, with green and blue at most 60.
                if (((p >> 16) & 0xFF) < 200 || ((p >> 8) & 0xFF) > 60 || (p & 0xFF) > 60)
                    continue;
                const bool inside = x >= picture->GetX() && x < picture->GetX() + picture->GetW() &&
                                    y >= picture->GetY() && y < picture->GetY() + picture->GetH();
                ++(inside ? ring : elsewhere);
            }
        EXPECT_GT(ring, 100) << "step " << step;
        EXPECT_EQ(elsewhere, 0) << "step " << step;
    }
}

TEST(OSUpdateView, RefreshingTwiceKeepsOneSetOfStepViews)
{
    FakeUpdater updater;
    RecordingWindow window;
    OSUpdateView page(&window, &updater);
    // Taken after construction, which has already built one set of step views. If a refresh added
    // views without removing the old ones, this count would grow.
    const std::size_t children = page.GetChildren().size();
    page.Refresh();
    page.Refresh();
    EXPECT_EQ(page.GetChildren().size(), children);
    EXPECT_EQ(page.GetStepViews().size(), 3u);
}

TEST(OSUpdateView, TheButtonsAdvanceOrStartTheUpdateAtOnceAndTemplateStepsStartByThemselves)
{
    FakeUpdater updater;
    updater.step = 4;
    RecordingWindow window;
    auto* page = new OSUpdateView(&window, &updater);
    window.SetRootView(page);
    // 308 is the data ID of the Next button. The event alone moves the updater from step 4 to 5
    // and rebuilds the page, with no explicit refresh.
    window.ProcessEvent({308, 0, "", -1});
    EXPECT_EQ(updater.step, 5);
    EXPECT_EQ(StepViews(*page).front(), "[Update OS 309]");
    window.ProcessEvent({309, 0, "", -1});
    // Starting the update registers the page as the receiver of progress reports, which is why it
    // must be unregistered before it goes away.
    EXPECT_EQ(updater.progress, page);
    // The step is set behind the page's back, so nothing happens until the refresh. Clearing the
    // calls first leaves only what that refresh does.
    updater.step = 8;
    updater.calls.clear();
    page->Refresh();
    EXPECT_EQ(updater.calls, (std::vector<std::string>{"send"})) << "a template step starts without a button";
    // The test never deletes the page itself and must not use the pointer after this line.
    window.SetRootView(nullptr);
    EXPECT_EQ(updater.calls.back(), "cancel") << "the device forgets the page";
    EXPECT_EQ(updater.progress, nullptr);
}

TEST(OSUpdateView, ProgressShowsTheBarAndACompletedUpdateRebuildsFiveSecondsLater)
{
    FakeUpdater updater;
    updater.step = 6;
    RecordingWindow window;
    OSUpdateView page(&window, &updater);
    page.OnProgress(40);
    EXPECT_TRUE(page.GetProgressBar()->IsVisible());
    EXPECT_EQ(page.GetProgressBar()->percent, 40);
    // Must be in place before the completing report, so that the five seconds are counted here.
    Testing::FakeClock clock;
    // The step moves on before 100 is reported, because the rebuild reads the step current at that
    // time.
    updater.step = 7;
    page.OnProgress(100);
    EXPECT_EQ(clock.SleptMs(), 5000);
    EXPECT_FALSE(page.GetProgressBar()->IsVisible());
    EXPECT_EQ(StepViews(page).front(), "6.png") << "rebuilt for the device's next step";
    EXPECT_EQ(page.GetBody()->GetText(), "Step 7");
    EXPECT_TRUE(page.VetoHide());
}

TEST(OfflineEditorView, TheHomeScreenLaysOutThePage)
{
    struct Home : IViewDefault {
        const QuorvelDevice* GetViewingDevice() const override { return nullptr; }
        bool HasOfflineEditor() const override { return true; }
        // Receives the page while it is being set up; each widget is handed over as a unique_ptr,
        // so the page owns it.
        void BuildLayout(OfflineEditorView& view) override
        {
            view.AddChild(std::make_unique<PNGImage>(view.GetWindow(), 0, 0, 1, 1, "background.png", "", 1,
                                                     PNGImage::FRAMES_DOWN));
            auto help = std::make_unique<StaticMultilineText>(view.GetWindow(), 0.19, 0.14, 0.8, 0.4, 0.02);
            help->SetText("Connect a plug-in.");
            view.AddChild(std::move(help));
        }
    } home;
    // Declared after the home object, so the window that refers to it is destroyed first.
    RecordingWindow window;
    // Turned on first, so the later check shows that the offline page hid it.
    window.ShowToolbar(true);
    window.SetDefaultUI(&home);
    ASSERT_NE(dynamic_cast<OfflineEditorView*>(window.GetPage()), nullptr);
    EXPECT_EQ(window.GetPage()->GetChildren().size(), 3u) << "the title bar and the model's two widgets";
    EXPECT_FALSE(window.toolbarShown);
    EXPECT_EQ(window.width, 640);
    // Taking the default UI away also removes the page built from it.
    window.SetDefaultUI(nullptr);
    EXPECT_EQ(window.GetPage(), nullptr);
}
