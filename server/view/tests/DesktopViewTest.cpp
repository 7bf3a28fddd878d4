// The view window, its questions and its file dialogs on a real X server (an Xvfb of the
// program's own) through the GTK desktop: found by title, looked at by pixels against
// what the window's model drew, and worked through the X server's test extension.
#include "platform/ui/Alert.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/KeyboardEvents.h"
#include "platform/ui/GtkDesktop.h"
#include "server/interfaces/IViewRow.h"
#include "server/view/controls/SliderControl.h"
#include "server/view/widgets/EditableText.h"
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

void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpMainUntil([end] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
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

// The slider's name through its right-click menu: the menu on screen takes the user's
// click (nothing scripted), and the text editor over the window takes the user's keys.
TEST(DesktopView, ARightClickMenuAndTheTextEditorTakeTheUsersInput)
{
    Platform::ResetMenuScript();
    Platform::ScriptMenuChoice(-1);  // never used on a desktop
    FakeRow row;
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    auto& platform = static_cast<ViewWindowOSX&>(*window);
    RecordingPage& page = InstallRecordingPage(*window);
    auto* slider = page.AddChild(std::make_unique<SliderControl>(window.get(), &row, 0, 0.1, 0.1, 0.1, 0.3));
    window->SetSizeInternal(740, 430);
    window->SetTitleText("Menu Client");
    window->Show(true);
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

// The centre on the screen of a control the window places (its frame counts from the
// bottom of the content, which ends at the bottom of the window).
std::pair<int, int> CentreOf(Testing::XServer::Box box, const Platform::NativeWindow& native, const void* control)
{
    Platform::Rect f;
    for (const Platform::NativeWindow::PlacedControl& placed : native.Controls())
        if (placed.control == control)
            f = placed.frame;
    const double h = native.GetContentRect().h;
    return {box.x + int(f.x + f.w / 2), box.y + box.h - int(h) + int(h - (f.y + f.h / 2))};
}

// The edit panel's fields, the parameter list and the toolbar are real controls: the
// user's clicks and keys through the X server reach them, and what they post reaches the
// server thread.
TEST(DesktopView, TheEditPanelTheParameterListAndTheToolbarTakeTheUsersInput)
{
    FakeRow row;
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    hudWindowController& controller = static_cast<ViewWindowOSX&>(*window).Controller();
    hudWindowEditView& edit = controller.editView();
    Platform::NativeWindow& native = controller.window();
    RecordingPage& page = InstallRecordingPage(*window);
    auto* slider = page.AddChild(std::make_unique<SliderControl>(window.get(), &row, 0, 0.1, 0.1, 0.1, 0.3));
    window->SetSizeInternal(740, 430);
    window->SetTitleText("Panel Client");
    window->UpdateParameterList({"Cutoff", "Resonance", "Drive"});
    window->EnableEditPanel(true);
    window->ShowEditPanel(true, 0);
    window->Show(true);
    ASSERT_TRUE(PumpMainUntil([&] { return g_X->IsShown("Panel Client"); }));
    Pump(300);
    const auto where = [] { return g_X->Where(g_X->WaitForWindow("Panel Client", 0)); };
    EXPECT_EQ(native.GetContentRect().h, 430 + 30 + 100) << "the page, the strip and the panel";
    TakeQueued(*window, page);

    std::vector<View::Event> queued;
    const auto posted = [&](const View::Event& wanted) {
        return PumpMainUntil([&] {
            for (const View::Event& e : TakeQueued(*window, page))
                queued.push_back(e);
            return std::find(queued.begin(), queued.end(), wanted) != queued.end();
        });
    };
    const auto click = [&](const void* control, int button = 1) {
        const auto [x, y] = CentreOf(where(), native, control);
        g_X->Click(x, y, button);
        Pump(150);
    };
    const auto type = [](std::initializer_list<unsigned long> keys) {
        for (const unsigned long key : keys)
            g_X->Tap(key);
    };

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

TEST(DesktopDialogs, AQuestionWaitsForTheButtonTheUserClicks)
{
    Platform::AlertRequest question{"Replace?", "Replace the map?", "Yes", "No", ""};
    const Platform::AlertResponse answer = AskTheUser<Platform::AlertResponse>(
        [&] { return Platform::DisplayAlert(question); }, "Replace?", [](Testing::XServer::Box box) {
            for (const Platform::DialogButton& button : Platform::ShownDialogButtons())
                if (button.label == "No")
                    g_X->Click(box.x + int(button.inWindow.x + button.inWindow.w / 2),
                               box.y + int(button.inWindow.y + button.inWindow.h / 2));
        });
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
                for (const char c : typed)
                    g_X->Tap(c == '/' ? XK_slash : c == '.' ? XK_period : c == '-' ? XK_minus : c == '_' ? XK_underscore
                                                                                                        : (unsigned long)c);
                g_X->Tap(XK_Return);
            });
        ASSERT_TRUE(reply.accepted) << typed;
        EXPECT_EQ(reply.items, (std::vector<std::string>{folder})) << typed;
        EXPECT_EQ(reply.typedName, "mine.quorvel") << typed;
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}
