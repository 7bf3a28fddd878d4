// The portable view window over a recording platform half: visibility, pages, the
// command queue, notifications, rendering and its lock, mouse and drag and drop, keys,
// keystroke learning and the edit panel's values.
#include "platform/core/RunLoop.h"
#include "platform/core/WakeSignal.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"
#include "server/maps/KeyEvent.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"
#include "server/view/HelpView.h"
#include "server/view/controls/EncoderControl.h"
#include "server/view/tests/ViewTestSupport.h"
#include "server/view/widgets/StaticMultilineText.h"
#include "server/view/widgets/StaticText.h"
#include "shell/ShellBridge.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace ViewTest;

namespace {

// A page that takes part in drag and drop as an edit control would.
class DragTarget : public View::View {
public:
    // Each target is a 0.2 square whose top edge is at 0.1, so one built at x 0.1 covers 0.1 to
    // 0.3 both ways, and one at 0.5 covers 0.5 to 0.7 across.
    DragTarget(ViewWindow* window, double x, int id) : View(window, -1, x, 0.1, 0.2, 0.2), id(id) {}
    // A zero id makes a payload of kind 0, which CanReceiveData turns down, so a target built with
    // id 0 offers nothing to drop. Id 5 gives {1, 5}, which either target takes.
    Data CreateData() override { return {id ? 1 : 0, id}; }
    bool CanReceiveData(const Data& d) const override { return d.kind == 1; }
    void ReceiveData(const Data& d) override { received.push_back(d.id); }
    // Counts a report only while the button is down and the view is hovered. The dragging flag
    // decides between the two counters, and a release returns false and leaves both as they were.
    bool Mouse(double, double, bool down, bool dragging, bool, bool) override
    {
        if (!down || !hover)
            return false;
        (dragging ? drags : clicks)++;
        return true;
    }
    int id;
    int clicks = 0, drags = 0;
    std::vector<int> received;
};

// A widget whose click runs a modal step, as a menu or a question does: with nested, the
// click is carried out through the window's main-thread events, which take the window
// lock once more.
class ModalWidget : public View::View {
public:
    // The widget covers the whole window under data id 7, so a click anywhere hits it. The outcome
    // goes through a reference to the test's own variable, which therefore has to outlive the
    // widget.
    ModalWidget(ViewWindow* window, bool nested, std::function<void()> step, bool& survived)
        : View(window, 7, 0, 0, 1, 1), nested(nested), step(std::move(step)), survived(survived)
    {
    }
    bool Mouse(double, double, bool down, bool, bool, bool) override
    {
        if (!down || !hover)
            return false;
        // The nested way sends the widget's own data id through ProcessEvent and arrives in
        // UIThreadEvent below, one lock level deeper. The other way runs the step straight from
        // the click.
        if (nested)
            ProcessEvent({dataId, 0, "", -1});
        else
            survived = RunModal(step);
        return true;
    }
    bool UIThreadEvent(const Event& event) override
    {
        if (event.type != dataId)
            return false;
        survived = RunModal(step);
        return true;
    }
    const bool nested;
    const std::function<void()> step;
    bool& survived;
};

// Whether another thread (the server thread) takes the window lock at once now.
bool ServerThreadTakesLock(ViewWindow& window)
{
    bool held = false;
    // The attempt needs a thread of its own: the calling thread may already hold the lock and
    // could enter it again, which would say nothing about other threads.
    std::thread server([&] {
        ViewWindow::Lock hold(window, 0);
        held = hold.Held();
    });
    // Joining first means held is read after the thread has written it, and the thread's own hold
    // on the lock has ended with its scope.
    server.join();
    return held;
}

// An encoder without a row whose state the test sets.
struct StatedEncoder : EncoderControl {
    // The null argument stands for the missing row. The using line below makes ApplyState callable
    // from the tests, which set the state directly.
    StatedEncoder(ViewWindow* window) : EncoderControl(window, nullptr, 0, 0.1, 0.1, 0.1, 0.1) {}
    using EditControl::ApplyState;
};

} // namespace

TEST(ViewWindow, StartsHiddenAndUnplaced)
{
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    EXPECT_FALSE(window->IsShown());
    // Starting from -1 shows that GetSize writes all four values; zeros here would let an
    // untouched argument pass.
    int x = -1, y = -1, w = -1, h = -1;
    window->GetSize(x, y, w, h);
    EXPECT_EQ(x, 0) << "nothing requested yet";
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    window->SetPosition(30, 40);
    window->GetSize(x, y, w, h);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

TEST(ViewWindow, SmallViewSizesAreReplacedByTheDefaults)
{
    // Width and height are judged apart from each other: 300x25 keeps its width and gets height
    // 480, while 283x26 gets width 640 and keeps its height. The rows put both limits between 283
    // and 300 across and between 25 and 26 down.
    struct Case {
        int w, h, expectW, expectH;
    } cases[] = {{200, 20, 640, 480}, {300, 25, 300, 480}, {283, 26, 640, 26}, {740, 430, 740, 430}};
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        ViewWindow::FitViewSize(w, h);
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }
}

TEST(ViewWindow, ShowingTwiceShowsOnceAndAVetoKeepsTheWindowShown)
{
    RecordingWindow window;
    window.Show(true);
    window.Show(true);
    // The recording half lists each call that reaches it, so one entry after two Show(true) calls
    // means the second was dropped as no change.
    EXPECT_EQ(window.shows, (std::vector<bool>{true}));
    RecordingPage& page = InstallRecordingPage(window);
    // While the page vetoes, Show(false) leaves the window up and adds no entry; the single false
    // in the final list comes from the second attempt, after the veto is lifted.
    page.veto = true;
    window.Show(false);
    EXPECT_TRUE(window.IsShown());
    page.veto = false;
    window.Show(false);
    EXPECT_FALSE(window.IsShown());
    // The window is already hidden here, so this call adds nothing to the list. What it changes is
    // that the following Show(true) has no effect.
    window.HideOnExit();
    window.Show(true);
    EXPECT_FALSE(window.IsShown());
    EXPECT_EQ(window.shows, (std::vector<bool>{true, false}));
}

TEST(ViewWindow, AfterHidingForExitItStaysHidden)
{
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    window->Show(true);
    EXPECT_TRUE(window->IsShown());
    // Here the window is still up, so the call has to hide it at once as well as refuse the later
    // Show(true).
    window->HideOnExit();
    EXPECT_FALSE(window->IsShown());
    window->Show(true);
    EXPECT_FALSE(window->IsShown());
}

TEST(ViewWindow, TheFirstRefreshLeavesNoPageAndHidesTheWindowLaterOnesRebuildThePage)
{
    RecordingWindow window;
    RecordingPage& first = InstallRecordingPage(window);
    EXPECT_EQ(window.GetPage(), &first);
    window.Show(true);
    // The window lets go of its first page here, so the reference first must not be used after
    // this line.
    window.Refresh();
    EXPECT_EQ(window.GetPage(), nullptr);
    EXPECT_FALSE(window.IsShown());
    RecordingPage& second = InstallRecordingPage(window);
    // With the first refresh spent, this one keeps the same page object and sends it the
    // notification -1, which is how the page learns to rebuild itself.
    window.Refresh();
    EXPECT_EQ(window.GetPage(), &second);
    EXPECT_EQ(second.notifications, (std::vector<int>{-1}));
    EXPECT_EQ(window.Title(), "Quorvel") << "a page of no device";
}

TEST(ViewWindow, HelpWithoutAUnitShowsTheHelpPageAndKeepsTheWindowUp)
{
    for (const bool pageBefore : {false, true}) {
        RecordingWindow window;
        // The null pointer doubles as the marker for the run without a page. With a page, the loop
        // checks that it survived and skips the help page checks.
        RecordingPage* before = pageBefore ? &InstallRecordingPage(window) : nullptr;
        window.ShowStartupView();
        ASSERT_TRUE(window.IsShown()) << "page before: " << pageBefore;
        EXPECT_EQ(window.shows, (std::vector<bool>{true}));
        if (before) {
            EXPECT_EQ(window.GetPage(), before) << "a page to show stays";
            continue;
        }
        // The cast checks the kind of page as well as its presence: any other page type gives null
        // and stops the test before its texts are read.
        const auto* help = dynamic_cast<const HelpView*>(window.GetPage());
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->GetTitleText()->GetText(), "Quorvel Help");
        EXPECT_NE(help->GetBody()->GetText().find("No controller is connected."), std::string::npos);
        EXPECT_EQ(help->GetViewingDevice(), nullptr);
        // What the user sees: the title and the text drawn on the page.
        Canvas canvas(640, 480);
        canvas.RenderWindow(window);
        EXPECT_GT(canvas.LitPixels(0.2, 0.02, 0.6, 0.04), 20) << "the title";
        EXPECT_GT(canvas.LitPixels(0.19, 0.14, 0.8, 0.2), 200) << "the text";
        window.Show(false);
        EXPECT_FALSE(window.IsShown()) << "and it hides as any page";
    }
}

TEST(ViewWindow, EventsQueuedBeforeAPageSwitchNeverReachTheNewPage)
{
    RecordingWindow window;
    RecordingPage& old = InstallRecordingPage(window);
    window.EnqueueEvent({328, 0, "", -1});
    // Installing the new page discards what was queued for the old one, so 328 is lost and 310,
    // queued afterwards, is the one event the update delivers. Otherwise a command meant for one
    // page could act on its successor.
    RecordingPage& fresh = InstallRecordingPage(window);
    window.EnqueueEvent({310, -1, "", -1});
    window.ServerThreadUpdate(5);
    (void)old;
    EXPECT_EQ(fresh.serverEvents, (std::vector<View::Event>{{310, -1, "", -1}}));
}

// A command from another thread wakes the server thread; one it queues itself waits for
// its next update, which comes anyway.
TEST(ViewWindow, OnlyCommandsFromOtherThreadsRaiseTheWorkSignal)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    // The signal is shared by the whole process, so it is cleared before each part counts. Clear
    // also returns whether the signal had been raised, which is what the expectations read.
    Platform::WakeSignal& work = Platform::WakeSignal::Work();
    window.ServerThreadUpdate(5);  // this thread is the server thread from here on
    work.Clear();
    window.EnqueueEvent({328, 0, "", -1});
    EXPECT_FALSE(work.Clear()) << "queued by the server thread";
    // The thread is joined on the spot, so the event is queued and the signal raised before the
    // next line looks at it.
    std::thread([&] { window.EnqueueEvent({310, -1, "", -1}); }).join();
    EXPECT_TRUE(work.Clear()) << "queued by another thread";
    window.ServerThreadUpdate(5);
    // The event that raised no signal was queued all the same: both arrive in one update, in the
    // order they were queued.
    EXPECT_EQ(page.serverEvents, (std::vector<View::Event>{{328, 0, "", -1}, {310, -1, "", -1}}));
}

TEST(ViewWindow, QueuedCommandsRunInTheServerThreadsUpdate)
{
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    std::vector<int> pages;
    // The hook captures the local list by reference, so it has to be taken out again before the
    // test returns.
    SetPrefsRequestHookForTesting([&](int page) { pages.push_back(page); });
    std::thread([&] {
        window->EnqueueEvent({284, 0, "", -1});     // acts on a page: none is shown
        window->EnqueueEvent({327, 4, "", 9});      // a device position outside the list
        window->EnqueueEvent({258, 2, "", -1});     // the preferences at the hardware page
    }).join();
    // Running the main loop dry before the update shows that queueing alone starts nothing, not
    // even work waiting on the main thread.
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_TRUE(pages.empty()) << "not before the server thread's update";
    // The update runs on a thread of its own, as the server thread's would, and the main loop is
    // run afterwards so that a request passed on to the main thread is counted too. Of the three
    // commands, 258 alone reaches the hook, with its value 2 as the page.
    std::thread([&] { window->ServerThreadUpdate(5); }).join();
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_EQ(pages, std::vector<int>{2});
    SetPrefsRequestHookForTesting(nullptr);
}

TEST(ViewWindow, WindowCommandsAreStillOfferedToThePage)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    // The list mixes commands the window acts on itself with others. Comparing the page's record
    // with the whole list shows that the window's own handling neither swallows a command nor
    // changes the order.
    const std::vector<View::Event> events = {
        {327, -1, "", 0}, {327, 3, "", -1}, {326, 0, "", -1}, {300, 0, "", -1}, {328, 0, "", -1}};
    for (const View::Event& e : events)
        window.EnqueueEvent(e);
    window.ServerThreadUpdate(5);
    EXPECT_EQ(page.serverEvents, events) << "no device list: the window's own work finds nothing";
    EXPECT_TRUE(window.IsShown()) << "a setup command shows the window with the page it had";
}

TEST(ViewWindow, NotificationsReachThePageWithTheirCodes)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    window.ClientNamesChanged();
    window.InstanceNameChanged();
    window.LearnChanged();
    window.KeyboardChanged();
    window.ParamCountChanged();
    // The argument 3 does not appear in the page's record: the call arrives as the bare code 319.
    // The codes below stand in the order of the calls, from 266 for the client names to 325 for
    // the editor state.
    window.ParamInfoChanged(3);
    window.PresetChanged();
    window.EditorStateChanged();
    EXPECT_EQ(page.notifications, (std::vector<int>{266, 267, 269, 317, 318, 319, 322, 325}));
}

TEST(ViewWindow, AMainThreadRuntimeErrorIsShownInAMessageBox)
{
    struct Failing : RootView {
        using RootView::RootView;
        bool UIThreadEvent(const Event& e) override
        {
            if (e.type == 1)
                throw std::runtime_error("no such file");
            return false;
        }
    };
    RecordingWindow window;
    // The window takes ownership of the raw pointer, so the test does not delete the page.
    window.SetRootView(new Failing(&window));
    // Taking the alerts also empties the list, so whatever earlier tests left behind cannot add to
    // the count of one below.
    Platform::TakeShownAlerts();
    window.ProcessEvent({1, 0, "", -1});
    const auto alerts = Platform::TakeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Quorvel");
    EXPECT_EQ(alerts[0].message,
              "Quorvel was unable to carry out your request.\n\nThe error was: no such file\n\nSorry for the inconvenience!");
    // The second page throws an int, which is no runtime error, so ProcessEvent lets it through to
    // the caller and shows no message box for it.
    EXPECT_THROW(
        {
            struct Odd : RootView {
                using RootView::RootView;
                bool UIThreadEvent(const Event&) override { throw 5; }
            };
            window.SetRootView(new Odd(&window));
            window.ProcessEvent({1, 0, "", -1});
        },
        int)
        << "other exceptions pass on";
}

TEST(ViewWindow, ARenderWaitsHalfASecondForTheLockThenSkipsTheFrame)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    page.AddChild(std::make_unique<View::View>(&window, -1, 0, 0, 0.5, 0.5));
    Canvas canvas(64, 48);
    // Two flags make the handshake: holding tells the main thread that the lock is taken, and
    // release tells the server thread to give it back. Without the first, the render could win the
    // lock and draw.
    std::atomic<bool> holding{false}, release{false};
    std::thread server([&] {
        ViewWindow::Lock hold(window, 0);
        holding = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!holding)
        std::this_thread::yield();
    {
        // At 50 ms a read, about ten reads use up the half second, so the wait ends without real
        // time passing while the other thread still has the lock.
        Testing::FakeClock clock(50 * 1000000ull);  // each read moves 50 ms on
        canvas.RenderWindow(window);
        EXPECT_EQ(window.GetRenderWidth(), 0) << "skipped";
    }
    // The lock has to be free before the second render, which runs on the real clock because the
    // fake one ended with its block. Its width of 64 is the canvas's and shows that a frame was
    // drawn.
    release = true;
    server.join();
    canvas.RenderWindow(window);
    EXPECT_EQ(window.GetRenderWidth(), 64);
    EXPECT_TRUE(canvas.IsBlack(0.5, 0.5)) << "painted black over a page that draws nothing";
}

// A main thread that holds the lock to draw for longer than the server thread's waits (a
// loaded machine) keeps the page it draws: the server thread replaces it only once the
// lock is let go, and its tick leaves the page and its queued events to a later tick.
TEST(ViewWindow, ThePageIsReplacedOrTickedOnlyWithTheLockHoweverLongTheMainThreadHoldsIt)
{
    struct Watched : RecordingPage {
        Watched(ViewWindow* window, std::atomic<bool>& gone) : RecordingPage(window), gone(gone) {}
        // The flag lives outside the page, so it can still be read once the page is destroyed.
        ~Watched() override { gone = true; }
        std::atomic<bool>& gone;
    };
    // Holds the lock while the server thread's step runs, with the clock moved on far past
    // every wait of the step; reports whether the step ended meanwhile.
    const auto stepEndsWhileHeld = [](ViewWindow& window, const std::function<void()>& step) {
        Testing::FakeClock clock;
        std::atomic<bool> ended{false};
        // The optional lets the lock go in the middle of the function. If it were held to the end
        // of the scope, the join would wait for a step that is itself waiting for the lock.
        std::optional<ViewWindow::Lock> hold(std::in_place, window, 0);
        std::thread server([&] {
            step();
            ended = true;
        });
        // A hundred rounds of 100 ms move the fake clock on by up to 10 s in roughly 200 ms of
        // real time. The short real sleep gives the server thread its turn to read the new time
        // and act on it.
        for (int i = 0; i < 100 && !ended; ++i) {
            clock.AdvanceMs(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Copied before the lock is released, because from then on a waiting step can finish and
        // the flag would no longer tell the two cases apart.
        const bool endedWhileHeld = ended;
        hold.reset();
        server.join();
        return endedWhileHeld;
    };

    RecordingWindow window;
    std::atomic<bool> gone{false};
    window.SetRootView(new Watched(&window, gone));
    // The replacement has to wait for the lock however far the clock moves, so the step must not
    // end while it is held. The tick below is the opposite case: it gives up waiting, returns and
    // leaves the event queued.
    EXPECT_FALSE(stepEndsWhileHeld(window, [&] { window.SetRootView(new RecordingPage(&window)); }))
        << "the page the main thread draws was replaced under it";
    EXPECT_TRUE(gone) << "replaced once the lock was let go";

    RecordingPage& page = InstallRecordingPage(window);
    window.EnqueueEvent({328, 0, "", -1});
    EXPECT_TRUE(stepEndsWhileHeld(window, [&] { window.ServerThreadUpdate(5); })) << "the tick goes on";
    EXPECT_TRUE(page.serverEvents.empty()) << "nothing reached the page without the lock";
    // With nobody holding the lock, the same event comes through, so the tick that gave up
    // postponed it and did not lose it.
    window.ServerThreadUpdate(5);
    EXPECT_EQ(page.serverEvents, (std::vector<View::Event>{{328, 0, "", -1}}));
}

TEST(ViewWindow, AModalStepOfAClickLetsTheWindowLockGoHoweverDeeplyTheClickHeldIt)
{
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "through a main-thread event" : "in the click");
        RecordingWindow window;
        RecordingPage& page = InstallRecordingPage(window);
        bool duringStep = false, survived = false;
        // The step asks from another thread whether the lock is free. In the nested run the click
        // has entered it twice, so letting go of a single level would leave duringStep false.
        page.AddChild(std::make_unique<ModalWidget>(&window, nested, [&] { duringStep = ServerThreadTakesLock(window); },
                                                    survived));
        window.OnMouse(0.5, 0.5, true, false, false);
        EXPECT_TRUE(duringStep) << "the server thread's tick had the lock while the step was up";
        EXPECT_TRUE(survived);
        EXPECT_TRUE(ServerThreadTakesLock(window)) << "the click's scopes left it as often as they entered";
        {
            ViewWindow::Lock main(window, 0);
            // RunUnlocked gives up a lock its caller holds, for the length of the step, and takes
            // it back before returning, so the code after it is covered by main again.
            window.RunUnlocked([&] { EXPECT_TRUE(ServerThreadTakesLock(window)); });
            EXPECT_FALSE(ServerThreadTakesLock(window)) << "taken back after the step";
        }
    }
}

TEST(ViewWindow, AWidgetWhosePageWentDuringItsModalStepIsToldSoAndTheClickEndsThere)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    // Starts as true, so a false at the end can only have been written by the widget after its
    // step.
    bool survived = true;
    // The replacement runs on another thread and is joined inside the step, so the old page is
    // already replaced when RunModal returns. It also needs the lock: if the step kept it, the
    // join would not return.
    page.AddChild(std::make_unique<ModalWidget>(
        &window, true, [&] { std::thread([&] { window.SetRootView(new RecordingPage(&window)); }).join(); },
        survived));
    window.OnMouse(0.5, 0.5, true, false, false);
    EXPECT_FALSE(survived) << "the server thread replaced the page while the step was up";
    EXPECT_TRUE(ServerThreadTakesLock(window));
}

TEST(ViewWindow, APressAMoveAndAReleaseAreAClickADragAndADropOnTheSameView)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    // The source offers {1, 5} and covers x 0.1 to 0.3. The other offers kind 0 and covers 0.5 to
    // 0.7, so the points 0.2 and 0.25 fall on the first and 0.55 on the second.
    auto* source = page.AddChild(std::make_unique<DragTarget>(&window, 0.1, 5));
    auto* other = page.AddChild(std::make_unique<DragTarget>(&window, 0.5, 0));
    window.OnMouse(0.2, 0.2, true, false, false);
    window.OnMouse(0.25, 0.2, true, false, false);
    EXPECT_EQ(window.cursor, ViewWindow::CURSOR_DROP);
    window.OnMouse(0.55, 0.2, true, false, false);
    EXPECT_EQ(window.cursor, ViewWindow::CURSOR_DROP) << "the other view takes kind 1 too";
    // The release ends on the source, after a detour over the other view. The payload made at the
    // press is handed to the view under the release, here the one it came from.
    window.OnMouse(0.25, 0.2, false, false, false);
    EXPECT_EQ(source->clicks, 1);
    EXPECT_EQ(source->drags, 1);
    EXPECT_EQ(other->drags, 1) << "every later report of the press is a drag";
    EXPECT_EQ(other->clicks, 0);
    EXPECT_EQ(source->received, (std::vector<int>{5})) << "the press's payload back to the same view";
    EXPECT_EQ(window.cursor, ViewWindow::CURSOR_NORMAL);
    // A press on a view that offers nothing and a release over another.
    window.OnMouse(0.55, 0.2, true, false, false);
    window.OnMouse(0.25, 0.2, true, false, false);
    window.OnMouse(0.25, 0.2, false, false, false);
    // The size of 1 is left from the first drop. The second press began on the target whose
    // payload is kind 0, so the release over the source delivers nothing.
    EXPECT_EQ(source->received.size(), 1u);
    EXPECT_TRUE(other->received.empty());
    EXPECT_EQ(window.cursor, ViewWindow::CURSOR_NORMAL);
}

TEST(ViewWindow, KeysMoveTheFocusAndLearningRecordsKeystrokesForThePage)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    auto* a = page.AddChild(std::make_unique<View::View>(&window, 1, 0.1, 0.1, 0.1, 0.1));
    auto* b = page.AddChild(std::make_unique<View::View>(&window, 2, 0.4, 0.1, 0.1, 0.1));
    // With the title bar gone, the two plain views are the children the focus moves between, which
    // makes each step predictable.
    page.RemoveChild(page.GetTitleBar());
    window.OnNavigate(4);
    EXPECT_EQ(page.GetFocusedChild(), a);
    window.OnNavigate(1);
    EXPECT_EQ(page.GetFocusedChild(), b);
    window.OnNavigate(5);
    EXPECT_EQ(page.GetFocusedChild(), a);
    window.OnNavigate(9);
    EXPECT_EQ(page.GetFocusedChild(), a) << "other directions are ignored";

    window.ListenForKeystrokes(true);
    window.SetKeystroke(0, 'a', 0, -67);
    window.SetKeystroke(1, 's', 0x20000, -67);
    window.ListenForKeystrokes(false);
    // Code 323 marks both the start and the end of listening, and 324 comes once for each
    // keystroke between them.
    EXPECT_EQ(page.notifications, (std::vector<int>{323, 324, 324, 323}));
    EXPECT_FALSE(window.IsListening());
}

TEST(ViewWindow, TheEditPanelReadsTheSelectedControlAndNothingWithoutOne)
{
    RecordingWindow window;
    // With no control selected, each field must fall back to zero, hidden and an empty label
    // instead of reaching for a control.
    for (const int field : {270, 271, 272, 273, 274, 275, 276}) {
        EXPECT_EQ(window.GetCurrentEditValue(field), 0) << field;
        EXPECT_FALSE(window.GetCurrentEditShowValue(field)) << field;
        EXPECT_EQ(window.GetCurrentEditLabel(field), "") << field;
    }
    EXPECT_EQ(window.GetCurrentEditQwertyShortcut(), "");

    // Declared after the window, so it is destroyed first. The last line of the test therefore
    // takes it out of the edit panel while it still exists.
    StatedEncoder control(&window);
    EditControl::State s;
    s.max = 127;
    s.min = -10;
    s.high = 100;
    s.low = 0;
    s.step = 10;
    s.keystrokeTexts = {"Cmd-S", "F1"};
    control.ApplyState(s);
    // This makes the control the selected one, from which the panel's getters read. The state is
    // applied beforehand, so the values are already in place.
    control.SetupUI();
    EXPECT_EQ(window.GetSelectedControl(), &control);
    EXPECT_EQ(window.GetCurrentEditValue(271), 127);
    EXPECT_EQ(window.GetCurrentEditValue(272), -10);
    EXPECT_EQ(window.GetCurrentEditValue(273), 100);
    EXPECT_EQ(window.GetCurrentEditValue(274), 0);
    // The count comes from low and high, not from min and max: (100 - 0) / 10 + 1 = 11, with both
    // ends counted.
    EXPECT_EQ(window.GetCurrentEditValue(275), 11) << "points between 0 and 100 by 10";
    EXPECT_EQ(window.GetCurrentEditValue(276), 10);
    EXPECT_EQ(window.GetCurrentEditLabel(276), "Points x Size");
    EXPECT_TRUE(window.GetCurrentEditShowValue(272));
    EXPECT_FALSE(window.GetCurrentEditShowValue(275)) << "the points field has no entry of its own";
    // Each keystroke text is put after a space of its own, which is why the result begins with
    // one.
    EXPECT_EQ(window.GetCurrentEditQwertyShortcut(), " Cmd-S F1");
    EXPECT_EQ(*window.GetTypes(), (std::vector<std::string>{"Normal", "Inverted", "Increment/Decrement"}));
    window.UpdateEditPanel(nullptr);
}
