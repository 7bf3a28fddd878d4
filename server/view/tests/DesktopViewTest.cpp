// The view window, its questions and its file dialogs on a real X server (an Xvfb of the
// program's own) through the GTK desktop: found by title, looked at by pixels against
// what the window's model drew, and worked through the X server's test extension.
#include "common/FileDialogs.h"
#include "midi/FileSystem.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/KeyboardEvents.h"
#include "platform/ui/GtkDesktop.h"
#include "server/interfaces/IViewRow.h"
#include "server/view/HelpView.h"
#include "server/view/controls/EncoderControl.h"
#include "server/view/controls/SliderControl.h"
#include "server/view/widgets/EditableText.h"
#include "server/view/widgets/PushButton.h"
#include "server/view/osx/ViewWindowOSX.h"
#include "server/view/osx/hudWindowController.h"
#include "server/view/tests/ViewTestSupport.h"
#include "testing/WaitUntil.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

using namespace ViewTest;

namespace {

Testing::XServer* g_X = nullptr;

// One X server for the whole program, and the desktop on it.
class DesktopEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        server = std::make_unique<Testing::XServer>();
        g_X = server.get();
        ASSERT_TRUE(server->Running()) << "Xvfb did not start";
        ASSERT_TRUE(Platform::StartDesktop()) << "GTK did not open the display";
    }
    std::unique_ptr<Testing::XServer> server;
};
const auto* const g_Environment = testing::AddGlobalTestEnvironment(new DesktopEnvironment);

using Testing::PumpMainUntil;

// Runs the main loop for ms, at least one turn of it however late this thread gets the
// processor.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool turned = false;
    PumpMainUntil([&] { return std::exchange(turned, true) && std::chrono::steady_clock::now() > end; }, ms + 1000);
}

// Where the 740 x 430 page starts on the screen: below the toolbar, above the strip.
int PageTop(Testing::XServer::Box window)
{
    return window.y + window.h - (430 + int(hudWindowController::STRIP));
}

class FakeRow : public IViewRow {
public:
    int GetControlMappedIndex(int i) const override { return 100 + i; }
    void NotifyListener(const Control*, bool, bool) override {}
    void BindViewToControl(int, IControlListener*) override {}
    void ClearBinding(IControlListener*) override {}
    void NotifyClient(int index) override { renamed.push_back(index); }
    std::vector<int> renamed;  // the controls whose new name the client hears of
    void RemapControl(int, int) override {}
};

// A view window of that title on the screen, whose page holds one slider bound to a row
// of the test's own.
struct SliderWindow {
    explicit SliderWindow(const std::string& title) : title(title)
    {
        window->SetSizeInternal(740, 430);
        window->SetTitleText(title);
        window->Show(true);
    }
    ~SliderWindow()
    {
        window->Show(false);
        EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown(title); }));
    }
    // Where the window lies once it is on the screen and drawn.
    Testing::XServer::Box Where()
    {
        EXPECT_TRUE(PumpMainUntil([&] { return g_X->IsShown(title); })) << title;
        Pump(300);
        return g_X->Where(g_X->WaitForWindow(title, 0));
    }
    std::string title;
    FakeRow row;
    std::unique_ptr<ViewWindow> window{ViewWindow::Create()};
    ViewWindowOSX& platform = static_cast<ViewWindowOSX&>(*window);
    RecordingPage& page = InstallRecordingPage(*window);
    SliderControl* slider =
        page.AddChild(std::make_unique<SliderControl>(window.get(), &row, 0, 0.1, 0.1, 0.1, 0.3));
};

// Idle calls of low priority the main loop has run: it runs one only when nothing more
// urgent is ready.
std::atomic<int> g_IdleRuns{0};

// Until the main loop has been idle a few times: what a window loads after it is shown (a
// file chooser its folder, under load for seconds) has come, as a person sees it settle.
void UntilTheLoopIsIdle()
{
    for (int i = 0; i < 3; ++i) {
        const int before = g_IdleRuns.load();
        g_idle_add_full(
            G_PRIORITY_LOW, [](gpointer) { ++g_IdleRuns; return G_SOURCE_REMOVE; }, nullptr, nullptr);
        EXPECT_TRUE(Testing::WaitUntil([&] { return g_IdleRuns.load() != before; })) << "the main loop never idled";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A question or a dialog asked on the main thread, as the application asks it, while the
// user works the window of that title on another thread; f gets the window's place. The
// user waits for the window to take the keyboard, as a person sees it come up; a window
// still asking long after f is cancelled with Escape, so that the test fails instead of
// waiting for ever.
template <typename T>
T AskTheUser(const std::function<T()>& ask, const std::string& title,
             const std::function<void(Testing::XServer::Box)>& f)
{
    std::atomic<bool> answered{false};
    std::thread user([&] {
        const unsigned long window = g_X->WaitForWindow(title);
        EXPECT_NE(window, 0u) << title;
        if (!window)
            return;
        EXPECT_TRUE(Testing::WaitUntil([&] { return g_X->HasFocus(window); })) << title << " never took the keyboard";
        UntilTheLoopIsIdle();
        f(g_X->Where(window));
        if (!Testing::WaitUntil([&] { return answered.load(); })) {
            ADD_FAILURE() << title << " stayed after the user's answer";
            g_X->Tap(XK_Escape);
        }
    });
    const T answer = ask();
    answered = true;
    user.join();
    return answer;
}

// Types text through the X server: letters, digits and the signs of a path.
void Type(const std::string& text)
{
    for (const char c : text)
        g_X->Tap(c == '/' ? XK_slash : c == '.' ? XK_period : c == '-' ? XK_minus : c == '_' ? XK_underscore
                                                                                      : (unsigned long)c);
}

// Clicks the button of that label in the dialog on screen at box.
void ClickDialogButton(Testing::XServer::Box box, const std::string& label)
{
    for (const Platform::DialogButton& button : Platform::ShownDialogButtons())
        if (button.label == label)
            g_X->Click(box.x + int(button.inWindow.x + button.inWindow.w / 2),
                       box.y + int(button.inWindow.y + button.inWindow.h / 2));
}

} // namespace

TEST(DesktopView, TheViewIsAWindowOfItsTitleDrawnFromItsModelAndAClickSelectsAControl)
{
    FakeRow row;  // outlives the page's controls
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    auto& platform = static_cast<ViewWindowOSX&>(*window);
    RecordingPage& page = InstallRecordingPage(*window);
    page.AddChild(std::make_unique<SliderControl>(window.get(), &row, 0, 0.1, 0.1, 0.1, 0.3));
    window->SetSizeInternal(740, 430);
    window->SetTitleText("Test Client");
    TakeQueued(*window, page);
    EXPECT_FALSE(g_X->IsShown("Test Client")) << "hidden until shown";

    window->Show(true);
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->IsShown("Test Client"); }));
    Pump(300);
    const Testing::XServer::Box box = g_X->Where(g_X->WaitForWindow("Test Client", 0));
    EXPECT_EQ(box.w, 740);
    const int top = PageTop(box);
    EXPECT_GT(top, box.y) << "the toolbar above the page and the strip";

    // The screen shows exactly what the model drew, wherever the model drew opaquely,
    // once the desktop has drawn it.
    Platform::CairoView& view = platform.Controller().mainView().View();
    int compared = 0, differing = -1;
    const auto compare = [&] {
        const std::vector<std::uint32_t> shown = g_X->Grab({box.x, top, 740, 430});
        compared = differing = 0;
        for (int y = 0; y < 430 && shown.size() == 740u * 430u; ++y)
            for (int px = 0; px < 740; ++px) {
                const std::uint32_t drawn = view.PixelAt(px, y);
                if ((drawn >> 24) != 0xFF)
                    continue;
                ++compared;
                differing += (drawn & 0xFFFFFF) != shown[std::size_t(y) * 740 + std::size_t(px)];
            }
        return compared > 0 && differing == 0;
    };
    PumpMainUntil(compare, 5000);
    EXPECT_GT(compared, 740 * 430 / 2) << "the page paints most of the window";
    EXPECT_EQ(differing, 0);

    // A click on the slider through the X server selects it, as a click on the model does.
    g_X->Click(box.x + int(0.15 * 740), top + int(0.2 * 740));
    std::vector<View::Event> queued;
    EXPECT_TRUE(PumpMainUntil([&] {
        queued = TakeQueued(*window, page);
        return !queued.empty();
    }));
    EXPECT_EQ(queued, (std::vector<View::Event>{{260, 100, "", -1}}));

    // A keystroke control's key reaches the focused window through the X server: here
    // the view, learning keystrokes, records it for the page.
    window->ListenForKeystrokes(true);
    page.notifications.clear();
    Platform::PostKeyboardEvent(0, true, Platform::kShiftKeyFlag);  // Shift+A
    Platform::PostKeyboardEvent(0, false, Platform::kShiftKeyFlag);
    EXPECT_TRUE(PumpMainUntil([&] { return page.notifications.size() >= 1; })) << "the key was learned";
    window->ListenForKeystrokes(false);
    EXPECT_EQ(Platform::TakePostedKeyboardEvents().size(), 2u);

    window->Show(false);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown("Test Client"); }));
}

// The window manager's close button over the firmware-update wizard, which must stay: the
// window stays on the screen as the view believes it is, and a press of View (a toggle)
// leaves the two agreeing.
TEST(DesktopView, TheCloseButtonOverTheUpdateWizardLeavesTheWindowAndTheViewAgreeing)
{
    FakeUpdater updater;
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    window->SetDeviceUpdateUI(&updater);
    window->SetTitleText("Update Client");  // the page names no device
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->IsShown("Update Client"); }));
    const unsigned long shown = g_X->WaitForWindow("Update Client", 0);
    const int height = ViewWindow::DEFAULT_HEIGHT + int(hudWindowController::STRIP);
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->Where(shown).h >= height; })) << "the page laid out";

    g_X->CloseButton(shown);
    // The wizard's "Next", clicked after the close button, still comes to the page.
    const Testing::XServer::Box box = g_X->Where(shown);
    const int top = box.y + box.h - height;
    g_X->Click(box.x + int(0.85 * ViewWindow::DEFAULT_WIDTH), top + int(0.43 * ViewWindow::DEFAULT_WIDTH));
    EXPECT_TRUE(PumpMainUntil([&] { return updater.step == 1; })) << "the window took the click";
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(g_X->IsMapped(shown)) << "shown, as the view believes";

    window->Show(!window->IsShown());  // View
    EXPECT_EQ(g_X->IsMapped(shown), window->IsShown());
    EXPECT_TRUE(window->IsShown()) << "the wizard stays";

    // Once the wizard is gone the close button hides the window, and View shows it again.
    InstallRecordingPage(*window);
    window->SetTitleText("Update Client");
    g_X->CloseButton(shown);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsMapped(shown); }));
    EXPECT_FALSE(window->IsShown());
    window->Show(!window->IsShown());
    EXPECT_TRUE(PumpMainUntil([&] { return g_X->IsMapped(shown); }));
    window->Show(false);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown("Update Client"); }));
}

// Help with no unit connected: the window comes up on the screen with the help page's
// title and text drawn in it, and stays up.
TEST(DesktopView, HelpWithoutAUnitPutsTheHelpPageOnTheScreen)
{
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    window->ShowStartupView();
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->IsShown("Quorvel"); }));
    const unsigned long shown = g_X->WaitForWindow("Quorvel", 0);
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->Where(shown).h >= ViewWindow::DEFAULT_HEIGHT; }));
    const Testing::XServer::Box box = g_X->Where(shown);
    // The page hides the toolbar: it starts at the window's top.
    const int w = ViewWindow::DEFAULT_WIDTH, top = box.y;
    // Light text on the page's dark background: the title's band and the text's.
    const auto inked = [&](double x, double y, double bw, double bh) {
        const std::vector<std::uint32_t> grabbed =
            g_X->Grab({box.x + int(x * w), top + int(y * w), int(bw * w), int(bh * w)});
        return int(std::count_if(grabbed.begin(), grabbed.end(), [](std::uint32_t p) {
            return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) > 150;
        }));
    };
    EXPECT_TRUE(PumpMainUntil([&] { return inked(0.2, 0.02, 0.6, 0.04) > 20 && inked(0.19, 0.14, 0.8, 0.2) > 200; }))
        << "title " << inked(0.2, 0.02, 0.6, 0.04) << ", text " << inked(0.19, 0.14, 0.8, 0.2);
    EXPECT_TRUE(g_X->IsMapped(shown)) << "it stays up";
    EXPECT_TRUE(window->IsShown());
    window->Show(false);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown("Quorvel"); }));
}

// The slider's name through its right-click menu: the menu on screen takes the user's
// click (nothing scripted), and the text editor over the window takes the user's keys.
TEST(DesktopView, ARightClickMenuAndTheTextEditorTakeTheUsersInput)
{
    Platform::ResetMenuScript();
    Platform::ScriptMenuChoice(-1);  // never used on a desktop
    SliderWindow shown("Menu Client");
    auto& [title, row, window, platform, page, slider] = shown;
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->IsShown("Menu Client"); }));
    Pump(300);
    const Testing::XServer::Box box = g_X->Where(g_X->WaitForWindow("Menu Client", 0));
    TakeQueued(*window, page);

    // The menu waits for the user, serving the main loop meanwhile: the user's hand is
    // another thread.
    std::vector<std::string> labels;
    std::thread user([&] {
        g_X->Click(box.x + int(0.15 * 740), PageTop(box) + int(0.2 * 740), 3);
        std::vector<Platform::MenuItemPlace> items;
        for (int i = 0; i < 500 && items.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            items = Platform::ShownMenuItems();
        }
        for (const Platform::MenuItemPlace& item : items) {
            labels.push_back(item.label);
            if (item.label == "Rename")
                g_X->Click(int(item.onScreen.x + item.onScreen.w / 2), int(item.onScreen.y + item.onScreen.h / 2));
        }
    });
    Platform::NativeWindow& native = platform.Controller().window();
    const bool editing = PumpMainUntil([&] { return !native.Subviews().empty(); });
    user.join();
    EXPECT_EQ(labels, (std::vector<std::string>{"Edit", "Rename", "Qwerty Assign"}));
    ASSERT_TRUE(editing) << "Rename opens the text editor";
    EXPECT_EQ(Platform::TakeShownMenus().size(), 1u);

    // The editor holds the name selected: what the user types replaces it, a refused
    // character is dropped, Return ends the edit and the server thread renames the
    // control and tells its client.
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const unsigned long key : {XK_l, XK_e, XK_bracketleft, XK_a, XK_d, XK_Return})
            g_X->Tap(key);
    });
    const bool renamed = PumpMainUntil([&] {
        TakeQueued(*window, page);
        return !row.renamed.empty();
    });
    typist.join();
    EXPECT_TRUE(renamed);
    EXPECT_EQ(row.renamed, (std::vector<int>{0}));
    EXPECT_EQ(slider->GetNameText()->GetCaption(), "lead");
    EXPECT_TRUE(PumpMainUntil([&] { return native.Subviews().empty(); })) << "the editor is gone";

    window->Show(false);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown("Menu Client"); }));
    Platform::ResetMenuScript();
}

// A name being edited when the server thread replaces the page (its client went, say): the
// field is taken off the window on the main thread, and its end reaches nothing of the
// widget that went.
TEST(DesktopView, AnEditWhosePageTheServerThreadReplacesEndsOnTheMainThread)
{
    SliderWindow shown("Editing Client");
    auto& [title, row, window, platform, page, slider] = shown;
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->IsShown("Editing Client"); }));
    Platform::NativeWindow& native = platform.Controller().window();
    {
        ViewWindow::Lock hold(*window, ViewWindow::INPUT_LOCK_MS);
        slider->GetNameText()->Enter();
    }
    ASSERT_FALSE(native.Subviews().empty()) << "the editor is up";
    Platform::TextField* field = native.Subviews().front();
    std::thread server([&] { window->SetRootView(new RecordingPage(window.get())); });
    server.join();
    EXPECT_FALSE(native.Subviews().empty()) << "nothing of the main thread's was touched there";
    // The user's focus moves on before the main thread has run what was handed to it.
    field->EndEditing();
    EXPECT_TRUE(PumpMainUntil([&] { return native.Subviews().empty(); })) << "the field went on the main thread";
    EXPECT_TRUE(row.renamed.empty());

    window->Show(false);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown("Editing Client"); }));
}

// The keys and the drag a user works the controls with: Tab and the arrows move the
// focus between the controls, Delete clears the focused one, and a control dragged onto
// another swaps the two and selects the target.
TEST(DesktopView, TabArrowsDeleteAndDragAndDropWorkTheControls)
{
    FakeRow row;
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    RecordingPage& page = InstallRecordingPage(*window);
    page.RemoveChild(page.GetTitleBar());
    auto* first = page.AddChild(std::make_unique<SliderControl>(window.get(), &row, 0, 0.1, 0.1, 0.1, 0.3));
    auto* second = page.AddChild(std::make_unique<SliderControl>(window.get(), &row, 1, 0.4, 0.1, 0.1, 0.3));
    window->SetSizeInternal(740, 430);
    window->SetTitleText("Keys Client");
    window->Show(true);
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->IsShown("Keys Client"); }));
    Pump(300);
    const Testing::XServer::Box box = g_X->Where(g_X->WaitForWindow("Keys Client", 0));
    const int y = PageTop(box) + int(0.2 * 740);
    const int firstX = box.x + int(0.15 * 740), secondX = box.x + int(0.45 * 740);
    g_X->Click(firstX, y);
    std::vector<View::Event> queued;
    const auto takeUntil = [&](const View::Event& wanted) {
        queued.clear();
        return PumpMainUntil([&] {
            for (const View::Event& event : TakeQueued(*window, page))
                queued.push_back(event);
            return std::find(queued.begin(), queued.end(), wanted) != queued.end();
        });
    };
    ASSERT_TRUE(takeUntil({260, 100, "", -1})) << "the click selects the first slider";

    const auto focusAfter = [&](unsigned long key, View::View* expected) {
        g_X->Tap(key);
        return PumpMainUntil([&] { return page.GetFocusedChild() == expected; });
    };
    EXPECT_TRUE(focusAfter(XK_Tab, first));
    EXPECT_TRUE(focusAfter(XK_Right, second));
    EXPECT_TRUE(focusAfter(XK_Left, first));
    // Backspace (the Mac keyboard's Delete) and the PC keyboard's Delete both clear.
    for (const unsigned long key : {XK_BackSpace, XK_Delete}) {
        g_X->Tap(key);
        EXPECT_TRUE(takeUntil({261, 100, "", -1})) << "clears the focused slider: " << key;
    }

    // A key held while learning is learned once; its repeats (the X server's own, soon
    // and often here) act as ordinary keys.
    g_X->SetKeyRepeat(100, 30);
    window->ListenForKeystrokes(true);
    page.notifications.clear();
    g_X->Key(XK_Right, true);
    Pump(600);
    g_X->Key(XK_Right, false);
    EXPECT_TRUE(PumpMainUntil([&] { return page.GetFocusedChild() == second; })) << "the repeat moved the focus";
    EXPECT_EQ(std::count(page.notifications.begin(), page.notifications.end(), 324), 1) << "learned once";
    window->ListenForKeystrokes(false);

    // Press on the first, move over the second in steps, release there.
    g_X->MoveTo(firstX, y);
    g_X->Button(1, true);
    for (int step = 1; step <= 10; ++step) {
        g_X->MoveTo(firstX + (secondX - firstX) * step / 10, y);
        g_X->Sync();
        Pump(20);
    }
    g_X->Button(1, false);
    EXPECT_TRUE(takeUntil({260, 101, "", -1})) << "the target selected after the drop";
    EXPECT_NE(std::find(queued.begin(), queued.end(), View::Event{263, 100, "", 101}), queued.end())
        << "the two swapped";

    window->Show(false);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown("Keys Client"); }));
}

// Where on the screen a control the window places lies (its frame counts from the
// bottom of the content, which ends at the bottom of the window).
Testing::XServer::Box BoxOf(Testing::XServer::Box box, const Platform::NativeWindow& native, const void* control)
{
    Platform::Rect f;
    for (const Platform::NativeWindow::PlacedControl& placed : native.Controls())
        if (placed.control == control)
            f = placed.frame;
    return {box.x + int(f.x), box.y + box.h - int(f.y + f.h), int(f.w), int(f.h)};
}

std::pair<int, int> CentreOf(Testing::XServer::Box box, const Platform::NativeWindow& native, const void* control)
{
    const Testing::XServer::Box c = BoxOf(box, native, control);
    return {c.x + c.w / 2, c.y + c.h / 2};
}

// A view window of that title with its edit panel shown below a recording page, and the
// user's hand on it: clicks on the window's controls and keys through the X server, and
// what the window posts for the server thread.
struct PanelWindow {
    PanelWindow(const std::string& title, std::vector<std::string> parameters) : title(title)
    {
        window->SetSizeInternal(740, 430);
        window->SetTitleText(title);
        window->UpdateParameterList(std::move(parameters));
        window->EnableEditPanel(true);
        window->ShowEditPanel(true, 0);
    }
    ~PanelWindow()
    {
        window->Show(false);
        EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown(title); }));
    }
    bool Show()
    {
        window->Show(true);
        const bool shown = PumpMainUntil([&] { return g_X->IsShown(title); });
        Pump(300);
        TakeQueued(*window, page);
        return shown;
    }
    Testing::XServer::Box Where() const { return g_X->Where(g_X->WaitForWindow(title, 0)); }
    void Click(const void* control, int button = 1)
    {
        const auto [x, y] = CentreOf(Where(), native, control);
        g_X->Click(x, y, button);
        Pump(150);
    }
    // Whether the window posted that event, now or within a while.
    bool Posted(const View::Event& wanted)
    {
        return PumpMainUntil([&] {
            Take();
            return std::find(queued.begin(), queued.end(), wanted) != queued.end();
        });
    }
    void Take()
    {
        for (const View::Event& e : TakeQueued(*window, page))
            queued.push_back(e);
    }

    std::string title;
    std::unique_ptr<ViewWindow> window{ViewWindow::Create()};
    hudWindowController& controller = static_cast<ViewWindowOSX&>(*window).Controller();
    hudWindowEditView& edit = controller.editView();
    Platform::NativeWindow& native = controller.window();
    RecordingPage& page = InstallRecordingPage(*window);
    std::vector<View::Event> queued;
};

void TypeKeys(std::initializer_list<unsigned long> keys)
{
    for (const unsigned long key : keys)
        g_X->Tap(key);
}

// The edit panel's fields, the parameter list and the toolbar are real controls: the
// user's clicks and keys through the X server reach them, and what they post reaches the
// server thread.
TEST(DesktopView, TheEditPanelTheParameterListAndTheToolbarTakeTheUsersInput)
{
    FakeRow row;
    PanelWindow panel("Panel Client", {"Cutoff", "Resonance", "Drive"});
    std::unique_ptr<ViewWindow>& window = panel.window;
    hudWindowController& controller = panel.controller;
    hudWindowEditView& edit = panel.edit;
    Platform::NativeWindow& native = panel.native;
    RecordingPage& page = panel.page;
    auto* slider = page.AddChild(std::make_unique<SliderControl>(window.get(), &row, 0, 0.1, 0.1, 0.1, 0.3));
    ASSERT_TRUE(panel.Show());
    EXPECT_EQ(native.GetContentRect().h, 430 + 30 + 100) << "the page, the strip and the panel";
    const auto where = [&] { return panel.Where(); };
    const auto posted = [&](const View::Event& wanted) { return panel.Posted(wanted); };
    const auto click = [&](const void* control, int button = 1) { panel.Click(control, button); };
    const auto type = TypeKeys;
    // A range value typed into its field, ended by Return.
    click(&edit.min);
    type({XK_0, XK_period, XK_2, XK_5, XK_Return});
    EXPECT_TRUE(posted({272, 0, "0.25", -1})) << "the minimum";

    // The type pop-up: the wheel over it moves to the next type.
    edit.addTypes({"Linear", "Stepped"});
    native.SubviewChanged();
    Pump(150);
    click(&edit.types, 5);
    EXPECT_TRUE(posted({View::EDIT_TYPE, 1, "", -1})) << "the type";

    // The parameter list, once a control is selected: the search narrows it to one row,
    // a click on that row assigns its parameter.
    window->UpdateEditPanel(slider);
    Pump(150);
    click(&controller.searchField());
    type({XK_d, XK_r, XK_i});
    EXPECT_TRUE(PumpMainUntil([&] { return controller.parameterView().ArrangedRows().size() == 1; }));
    Pump(150);
    {
        const auto [x, y] = CentreOf(where(), native, &controller.parameterView());
        const Platform::Rect list = native.Controls().back().frame;
        g_X->Click(x, y - int(list.h / 2) + 8);
    }
    EXPECT_TRUE(posted({277, 2, "", -1})) << "Drive assigned";

    // The keystroke tab, chosen by a click on its half of the tab switcher: its Learn
    // listens for keystrokes until clicked again.
    const auto clickTab = [&](int tab) {
        const auto [x, y] = CentreOf(where(), native, &edit.tabs);
        double width = 0;
        for (const Platform::NativeWindow::PlacedControl& placed : native.Controls())
            if (placed.control == &edit.tabs)
                width = placed.frame.w;
        const int quarter = int(width / 4);
        g_X->Click(x + (tab == 0 ? -quarter : quarter), y);
        Pump(150);
    };
    clickTab(1);
    EXPECT_TRUE(PumpMainUntil([&] { return edit.SelectedTab() == 1; })) << "the tab clicked";
    click(&edit.keystrokeLearn);
    EXPECT_TRUE(PumpMainUntil([&] { return window->IsListening(); })) << "learning";
    // The very next key is the one learned: Learn does not keep the keyboard.
    page.notifications.clear();
    g_X->Tap(XK_k);
    EXPECT_TRUE(PumpMainUntil([&] {
        return std::count(page.notifications.begin(), page.notifications.end(), 324) == 1;
    })) << "the key reached the learning";
    click(&edit.keystrokeLearn);
    EXPECT_TRUE(PumpMainUntil([&] { return !window->IsListening(); }));
    clickTab(0);
    EXPECT_TRUE(PumpMainUntil([&] { return edit.SelectedTab() == 0; })) << "back on the values";

    // A toolbar item.
    std::vector<Platform::MenuItemPlace> items = Platform::ToolbarItemsOnScreen("Panel Client");
    EXPECT_EQ(items.size(), 10u);
    for (const Platform::MenuItemPlace& item : items)
        if (item.label == "Add Page")
            g_X->Click(int(item.onScreen.x + item.onScreen.w / 2), int(item.onScreen.y + item.onScreen.h / 2));
    EXPECT_TRUE(posted({View::ADD_PAGE, 0, "", -1})) << "Add Page";

    // The strip's button hides the panel.
    click(&controller.editPanelButton());
    EXPECT_TRUE(PumpMainUntil([&] { return native.GetContentRect().h == 430 + 30; }));
    EXPECT_FALSE(controller.IsEditPanelVisible());

    window->Show(false);
    EXPECT_TRUE(PumpMainUntil([&] { return !g_X->IsShown("Panel Client"); }));
}

// An encoder whose state the test sets, as a bound control's would be.
struct StatedEncoder : EncoderControl {
    using EncoderControl::EncoderControl;
    using EditControl::ApplyState;
};

// An encoder on the panel window's page assigned to its first parameter, with the fields
// shown for an encoder and the panel told.
void AddAssignedEncoder(PanelWindow& panel, FakeRow& row)
{
    auto* encoder =
        panel.page.AddChild(std::make_unique<StatedEncoder>(panel.window.get(), &row, 0, 0.1, 0.1, 0.1, 0.16));
    EditControl::State bound;
    bound.assigned = true;
    bound.paramIndex = 0;
    encoder->ApplyState(bound);
    encoder->SetupUI();
}

// The range fields of a selected encoder (range 0 to 100, limits 0 to 100, step 1, so 101
// points): a value typed and left with Tab is applied; one its range does not allow is
// refused with the reason, the field showing the value in force again.
TEST(DesktopView, TheRangeFieldsApplyWhenLeftAndRefuseWhatTheirRangesDoNotAllow)
{
    FakeRow row;
    PanelWindow panel("Range Client", {"Cutoff"});
    hudWindowEditView& edit = panel.edit;
    AddAssignedEncoder(panel, row);
    ASSERT_TRUE(panel.Show());
    ASSERT_TRUE(PumpMainUntil([&] { return edit.points.GetStringValue() == "101.00"; })) << "the values in force";
    Pump(150);

    // Select what the field holds, type over it, and leave the field or press Return.
    const auto enter = [&](Platform::TextField& field, const std::string& text, unsigned long end) {
        panel.Click(&field);
        g_X->Key(XK_Control_L, true);
        g_X->Tap(XK_a);
        g_X->Key(XK_Control_L, false);
        g_X->Type(text);
        g_X->Tap(end);
    };
    enter(edit.low, "25", XK_Tab);
    EXPECT_TRUE(panel.Posted({View::EDIT_LOW, 0, "25", -1})) << "applied when left with Tab";
    EXPECT_EQ(edit.message.GetStringValue(), "");

    struct Refused {
        Platform::TextField& field;
        std::string typed;
        unsigned long end;
        std::string inForce, why;
    } cases[] = {
        {edit.points, "-5", XK_Return, "101.00", "Points must be 0 or a whole number from 2 up"},
        {edit.step, "1e20", XK_Tab, "1.00", "Step must lie between -100 and 100"},
        {edit.max, "1e20", XK_Tab, "100.00", "Max must lie between -2147483648 and 2147483647"},
        {edit.hi, "101", XK_Return, "100.00", "To must lie between 0 and 100"},
    };
    for (const Refused& c : cases) {
        enter(c.field, c.typed, c.end);
        EXPECT_TRUE(PumpMainUntil([&] { return edit.message.GetStringValue() == c.why; }))
            << c.typed << ": " << edit.message.GetStringValue();
        EXPECT_EQ(c.field.GetStringValue(), c.inForce) << c.typed;
    }
    panel.Take();
    for (const View::Event& e : panel.queued)
        EXPECT_FALSE(e.type >= View::EDIT_MAX && e.type <= View::EDIT_STEP && e.type != View::EDIT_LOW)
            << "applied: " << e.type << " " << e.text;
}

// The parameter search over a control assigned to "Res": the highlight stays on "Res"
// while it matches and leaves the list when it does not, and a click on the row the search
// left assigns that row's parameter.
TEST(DesktopView, TheParameterSearchHighlightsTheAssignedParameterAndAClickedRowIsAssigned)
{
    FakeRow row;
    PanelWindow panel("Search Client", {"Res", "Cutoff", "Decay"});
    AddAssignedEncoder(panel, row);
    ASSERT_TRUE(panel.Show());
    Platform::TableView& list = panel.controller.parameterView();
    ASSERT_TRUE(PumpMainUntil([&] { return list.GetSelectedRow() == 0; })) << "Res highlighted";

    panel.Click(&panel.controller.searchField());
    g_X->Tap(XK_r);
    EXPECT_TRUE(PumpMainUntil([&] { return list.ArrangedRows().size() == 1; }));
    EXPECT_EQ(list.GetSelectedRow(), 0) << "Res, still";
    g_X->Tap(XK_BackSpace);
    g_X->Tap(XK_d);
    ASSERT_TRUE(PumpMainUntil([&] {
        const std::vector<Platform::TableRow> left = list.ArrangedRows();
        return left.size() == 1 && left[0].value == "Decay";
    }));
    EXPECT_EQ(list.GetSelectedRow(), -1) << "Res is not among the rows left";
    Pump(150);
    const auto [x, y] = CentreOf(panel.Where(), panel.native, &list);
    g_X->Click(x, y - int(panel.native.Controls().back().frame.h / 2) + 8);
    EXPECT_TRUE(panel.Posted({View::ASSIGN_PARAMETER, 2, "", -1})) << "Decay assigned";
}

// How many pixels of that box of the screen are dark: a label's text on the window's light
// grey.
int DarkPixels(Testing::XServer::Box box)
{
    int dark = 0;
    for (const std::uint32_t pixel : g_X->Grab(box))
        dark += ((pixel >> 16) & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80;
    return dark;
}

// The hints of the status line, for no control and for a control without a parameter:
// every sentence ends in one period.
TEST(DesktopView, TheStatusLineEndsEachSentenceWithOnePeriod)
{
    FakeRow row;
    PanelWindow panel("Status Client", {"Cutoff"});
    auto* slider =
        panel.page.AddChild(std::make_unique<SliderControl>(panel.window.get(), &row, 0, 0.1, 0.1, 0.1, 0.3));
    ASSERT_TRUE(panel.Show());
    const Platform::TextField& status = panel.controller.parameterSelectedText();
    EXPECT_EQ(status.GetStringValue(), "No control selected.") << "before anything is selected";

    const struct {
        EditControl* control;
        std::string shown;
    } cases[] = {
        {nullptr, "No control selected. Click on a control to select it."},
        {slider, "This control is not assigned. Choose a parameter from the list to assign it."},
    };
    for (const auto& c : cases) {
        panel.window->UpdateEditPanel(c.control);
        EXPECT_TRUE(PumpMainUntil([&] { return status.GetStringValue() == c.shown; })) << status.GetStringValue();
        EXPECT_GT(DarkPixels(BoxOf(panel.Where(), panel.native, &status)), 0) << c.shown << ": drawn";
    }
}

// The edit panel of a selected encoder names its type pop-up "Type", and its keystroke tab
// says how to learn a keystroke: both drawn in the window.
TEST(DesktopView, TheEditPanelLabelsTheTypeAndTellsHowToLearnAKeystroke)
{
    FakeRow row;
    PanelWindow panel("Labels Client", {"Cutoff"});
    hudWindowEditView& edit = panel.edit;
    AddAssignedEncoder(panel, row);
    ASSERT_TRUE(panel.Show());
    ASSERT_TRUE(PumpMainUntil([&] { return !edit.types.IsHidden(); })) << "the types offered";
    EXPECT_EQ(edit.typesL.GetStringValue(), "Type");
    EXPECT_TRUE(PumpMainUntil([&] { return DarkPixels(BoxOf(panel.Where(), panel.native, &edit.typesL)) > 0; }))
        << "the label drawn beside the pop-up";

    edit.selectTab(1);
    panel.controller.layoutControls();
    EXPECT_EQ(edit.keystrokeHelpText.GetStringValue(),
              "Click Learn, then use the keyboard to enter a Qwerty Assignment.");
    EXPECT_TRUE(PumpMainUntil([&] {
        return DarkPixels(BoxOf(panel.Where(), panel.native, &edit.keystrokeHelpText)) > 0;
    })) << "the help drawn on the keystroke tab";
}

// The smallest page a device may ask for: the window stays wide enough for every toolbar
// item and every control of the strip and the edit panel, and they take the user's clicks.
TEST(DesktopView, ASmallPageKeepsTheToolbarAndTheEditPanelWithinTheWindow)
{
    PanelWindow panel("Small Client", {"Cutoff", "Drive"});
    panel.window->SetSizeInternal(284, 26);
    ASSERT_TRUE(panel.Show());
    Platform::NativeWindow& native = panel.native;
    ASSERT_TRUE(PumpMainUntil([&] { return native.GetContentRect().h == 26 + 30 + 100; })) << "the page resized";
    Pump(300);
    const Testing::XServer::Box box = panel.Where();
    EXPECT_GE(box.w, int(hudWindowController::MIN_WIDTH));

    std::vector<Platform::MenuItemPlace> items;
    EXPECT_TRUE(PumpMainUntil([&] {
        items = Platform::ToolbarItemsOnScreen("Small Client");
        return items.size() == 10u;
    })) << "items in the overflow: " << 10 - items.size();
    for (const Platform::MenuItemPlace& item : items)
        EXPECT_LE(item.onScreen.x + item.onScreen.w, box.x + box.w) << item.label;
    for (const Platform::NativeWindow::PlacedControl& placed : native.Controls()) {
        if (!placed.shown)
            continue;
        EXPECT_LE(placed.frame.x + placed.frame.w, native.GetContentRect().w) << "a control beyond the edge";
    }

    for (const Platform::MenuItemPlace& item : items)
        if (item.label == "Remove Page")
            g_X->Click(int(item.onScreen.x + item.onScreen.w / 2), int(item.onScreen.y + item.onScreen.h / 2));
    EXPECT_TRUE(panel.Posted({View::REMOVE_PAGE, 0, "", -1})) << "the last but one item clicked";
    panel.Click(&panel.controller.searchField());
    g_X->Tap(XK_d);
    EXPECT_TRUE(PumpMainUntil([&] { return panel.controller.parameterView().ArrangedRows().size() == 1; }))
        << "the search at the panel's right edge took the key";
}

// A window the user moved stays where it was put while the view goes to a setup page (no
// toolbar, another size) and back, and when it is hidden and shown again.
TEST(DesktopView, TheWindowKeepsThePlaceTheUserMovedItToAcrossPages)
{
    SliderWindow shown("Moved Client");
    ViewWindow& window = *shown.window;
    shown.Where();
    const unsigned long id = g_X->WaitForWindow("Moved Client", 0);
    g_X->MoveWindow(id, 120, 90);
    const auto inPlace = [&] {
        const Testing::XServer::Box box = g_X->Where(id);
        return box.x == 120 && box.y == 90;
    };
    ASSERT_TRUE(PumpMainUntil(inPlace)) << "moved";
    Pump(300);

    const std::function<void()> steps[] = {
        [&] {
            window.SetRootView(new HelpView(&window, nullptr));  // the setup page
            window.SetSizeInternal(ViewWindow::DEFAULT_WIDTH, ViewWindow::DEFAULT_HEIGHT);
        },
        [&] {
            InstallRecordingPage(window);
            window.SetTitleText("Moved Client");  // the page names no device
            window.ShowToolbar(true);
            window.SetSizeInternal(740, 430);
        },
        [&] {
            window.Show(false);
            PumpMainUntil([&] { return !g_X->IsMapped(id); });
            window.Show(true);
        },
    };
    int step = 0;
    for (const std::function<void()>& change : steps) {
        change();
        EXPECT_TRUE(PumpMainUntil([&] { return g_X->IsMapped(id); })) << step;
        Pump(300);
        const Testing::XServer::Box box = g_X->Where(id);
        EXPECT_TRUE(inPlace()) << "step " << step << ": at " << box.x << ", " << box.y;
        ++step;
    }
}

// A menu of actions (a control's right-click menu) shows no check boxes; a menu button's
// choice among values marks the current one.
TEST(DesktopView, OnlyAChoiceAmongValuesShowsCheckBoxesInItsMenu)
{
    Platform::ResetMenuScript();
    SliderWindow shown("Check Client");
    auto& [title, row, window, platform, page, slider] = shown;
    auto* learn = page.AddChild(std::make_unique<MenuButton>(window.get(), 269, 0.6, 0.1, 0.1, 0.03));
    learn->AddItem("Off", 0);
    learn->AddItem("On", 1);
    learn->SetValue(1);
    const Testing::XServer::Box box = shown.Where();
    const int top = PageTop(box);

    const struct {
        std::string what;
        int x, y, button;
        std::vector<std::string> labels;
        std::vector<bool> checkBoxes;
    } cases[] = {
        {"the slider's actions", box.x + int(0.15 * 740), top + int(0.2 * 740), 3,
         {"Edit", "Rename", "Qwerty Assign"}, {false, false, false}},
        {"the menu button's values", box.x + int(0.65 * 740), top + int(0.115 * 740), 1,
         {"Off", "On"}, {true, true}},
    };
    for (const auto& c : cases) {
        std::vector<Platform::MenuItemPlace> items;
        std::atomic<bool> closed{false};
        std::thread user([&] {
            g_X->Click(c.x, c.y, c.button);
            for (int i = 0; i < 500 && items.empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                items = Platform::ShownMenuItems();
            }
            g_X->Tap(XK_Escape);
            closed = true;
        });
        PumpMainUntil([&] { return closed.load() && Platform::ShownMenuItems().empty(); });
        user.join();
        std::vector<std::string> labels;
        std::vector<bool> checkBoxes;
        for (const Platform::MenuItemPlace& item : items) {
            labels.push_back(item.label);
            checkBoxes.push_back(item.checkBox);
        }
        EXPECT_EQ(labels, c.labels) << c.what;
        EXPECT_EQ(checkBoxes, c.checkBoxes) << c.what;
        TakeQueued(*window, page);
    }
    Platform::ResetMenuScript();
}

// The control under the pointer is highlighted until the pointer leaves it, also when it
// leaves the page for another window's place or for the toolbar.
TEST(DesktopView, TheHoveredControlLosesItsHighlightWhenThePointerLeavesThePage)
{
    SliderWindow shown("Hover Client");
    SliderControl* slider = shown.slider;
    const Testing::XServer::Box box = shown.Where();
    const int x = box.x + int(0.15 * 740), y = PageTop(box) + int(0.2 * 740);
    const Testing::XServer::Box under{x - 5, y - 5, 10, 10};
    g_X->MoveTo(5, 5);
    ASSERT_TRUE(PumpMainUntil([&] { return !slider->IsHovered(); }));
    Pump(150);
    const std::vector<std::uint32_t> plain = g_X->Grab(under);

    std::vector<Platform::MenuItemPlace> items;
    ASSERT_TRUE(PumpMainUntil([&] {
        items = Platform::ToolbarItemsOnScreen("Hover Client");
        return !items.empty();
    }));
    const struct {
        std::string where;
        int x, y;
    } leaves[] = {
        {"off the window", 5, 5},
        {"onto the toolbar", int(items[0].onScreen.x + items[0].onScreen.w / 2),
         int(items[0].onScreen.y + items[0].onScreen.h / 2)},
    };
    for (const auto& leave : leaves) {
        g_X->MoveTo(x, y);
        EXPECT_TRUE(PumpMainUntil([&] { return slider->IsHovered() && g_X->Grab(under) != plain; }))
            << leave.where << ": highlighted under the pointer";
        g_X->MoveTo(leave.x, leave.y);
        EXPECT_TRUE(PumpMainUntil([&] { return !slider->IsHovered() && g_X->Grab(under) == plain; }))
            << leave.where << ": still highlighted";
    }
}

TEST(DesktopDialogs, AQuestionWaitsForTheButtonTheUserClicks)
{
    Platform::AlertRequest question{"Replace?", "Replace the map?", "Yes", "No", ""};
    const Platform::AlertResponse answer = AskTheUser<Platform::AlertResponse>(
        [&] { return Platform::DisplayAlert(question); }, "Replace?",
        [](Testing::XServer::Box box) { ClickDialogButton(box, "No"); });
    EXPECT_EQ(answer, Platform::AlertResponse::Alternate);
    EXPECT_EQ(Platform::TakeShownAlerts().size(), 1u);
}

// At exit the main loop no longer runs and nobody will show a question: one asked from
// another thread is answered as without a display, at once.
TEST(DesktopDialogs, AQuestionFromAnotherThreadAfterTheLoopStoppedIsAnsweredAsWithoutADisplay)
{
    Pump(1);  // the loop ran and stopped
    Platform::TakeShownAlerts();
    Platform::ScriptAlertResponse(Platform::AlertResponse::Alternate);
    auto answer = std::make_shared<std::promise<Platform::AlertResponse>>();
    std::future<Platform::AlertResponse> answered = answer->get_future();
    std::thread([answer] {
        answer->set_value(Platform::DisplayAlert({"Leaving?", "The server is quitting.", "Yes", "No", ""}));
    }).detach();
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "it waits for ever";
    EXPECT_EQ(answered.get(), Platform::AlertResponse::Alternate) << "the scripted answer, as headless";
    EXPECT_EQ(Platform::TakeShownAlerts().size(), 1u);
    EXPECT_TRUE(Platform::ShownDialogButtons().empty()) << "no dialog on screen";
}

TEST(DesktopDialogs, TheSaveDialogAnswersTheFolderAndTheNameTheUserTyped)
{
    const std::string folder = testing::TempDir() + "desktop-save-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::filesystem::path before = std::filesystem::current_path();
    // A whole path, and one relative to the folder the chooser shows: the root folder,
    // whose name already ends in the separator.
    for (const std::string& typed : {folder + "/mine", folder.substr(1) + "/mine"}) {
        std::filesystem::current_path(typed[0] == '/' ? before : std::filesystem::path("/"));
        Platform::FileDialogRequest request;
        request.kind = Platform::FileDialogKind::SaveFile;
        request.title = "Save Map";
        request.startText = "Untitled.quorvel";
        const Platform::FileDialogReply reply = AskTheUser<Platform::FileDialogReply>(
            [&] { return Platform::RunFileDialog(request); }, "Save Map", [&](Testing::XServer::Box) {
                // The name field has the focus with the name before the extension selected: a
                // typed path replaces it.
                Type(typed);
                g_X->Tap(XK_Return);
            });
        ASSERT_TRUE(reply.accepted) << typed;
        EXPECT_EQ(reply.items, (std::vector<std::string>{folder})) << typed;
        EXPECT_EQ(reply.typedName, "mine.quorvel") << typed;
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}

// The name typed is "piano"; the file written would be "piano.quorvel", which is there.
TEST(DesktopDialogs, SavingOverAnExistingMapAsksAndNoLeavesTheMap)
{
    const std::string folder = testing::TempDir() + "desktop-replace-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string existing = folder + "/piano.quorvel";
    {
        File::Write mine(existing);
        ASSERT_TRUE(mine.Put("the user's own map") && mine.Close());
    }
    Platform::TakeShownAlerts();
    const bool chosen = AskTheUser<bool>(
        [&] {
            std::string path;
            return ChooseFile(nullptr, path, "Save Map", "quorvel", "Control Map", false, false);
        },
        "Save Map", [&](Testing::XServer::Box) {
            Type(folder + "/piano");
            g_X->Tap(XK_Return);
            const unsigned long question = g_X->WaitForWindow("Quorvel");
            ASSERT_NE(question, 0u) << "nothing asked";
            EXPECT_TRUE(Testing::WaitUntil([&] { return g_X->HasFocus(question); }));
            EXPECT_TRUE(Testing::WaitUntil([] { return !Platform::ShownDialogButtons().empty(); }));
            ClickDialogButton(g_X->Where(question), "No");
        });
    EXPECT_FALSE(chosen);
    const std::vector<Platform::AlertRequest> asked = Platform::TakeShownAlerts();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "A file named \"piano.quorvel\" already exists in \"" + folder +
                                    "\".  Do you want to replace it?");
    EXPECT_EQ(File::Read(existing, false).text, "the user's own map");
    std::filesystem::remove_all(folder);
}

// The server thread carries out the save and cannot wait for the user: the main thread
// shows why nothing was written, until the user clicks OK.
TEST(DesktopDialogs, ASaveThatWritesNothingIsToldOnScreenWithItsReason)
{
    FakeInterface ui;
    ui.saveError = "unable to write control map file: /maps/Piano.quorvel (Permission denied)";
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    window->SetControlsView(&ui);
    window->EnqueueEvent({View::SAVE_MAPPING, 0, "/maps/Piano.quorvel", -1});
    Platform::TakeShownAlerts();
    std::vector<Platform::AlertRequest> told;
    const bool answered = AskTheUser<bool>(
        [&] {
            window->ServerThreadUpdate(5);
            return PumpMainUntil([&] {
                told = Platform::TakeShownAlerts();
                return !told.empty();
            });
        },
        "Quorvel", [](Testing::XServer::Box box) {
            EXPECT_TRUE(Testing::WaitUntil([] { return !Platform::ShownDialogButtons().empty(); }));
            ClickDialogButton(box, "OK");
        });
    EXPECT_TRUE(answered);
    EXPECT_EQ(ui.calls.back(), "save /maps/Piano.quorvel");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].message, "Quorvel was unable to carry out your request.\n\nThe error was: " + ui.saveError +
                                   "\n\nSorry for the inconvenience!");
    window->SetControlsView(nullptr);
}
