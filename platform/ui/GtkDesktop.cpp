#include "platform/ui/GtkDesktop.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/HeadlessDesktop.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {
namespace {

// The main run loop as a GLib source: GLib waits on the loop's descriptors and its next
// timer, and the dispatch lets the loop handle what became ready.
struct RunLoopSource {
    GSource base;
    RunLoop* loop;
    std::vector<std::pair<int, short>>* waitSet;  // as last registered
    std::vector<GPollFD>* polls;
};

// Items handled per dispatch, so that a loop that keeps posting cannot starve the windows.
constexpr int kItemsPerDispatch = 64;

gboolean Prepare(GSource* base, gint* timeout)
{
    auto* s = reinterpret_cast<RunLoopSource*>(base);
    std::vector<std::pair<int, short>> fresh;
    int ms = -1;
    s->loop->GetWaitSet(fresh, ms);
    if (fresh != *s->waitSet) {
        for (GPollFD& p : *s->polls)
            g_source_remove_poll(base, &p);
        s->polls->clear();
        for (const auto& [fd, events] : fresh)
            s->polls->push_back({fd, gushort(events == POLLOUT ? G_IO_OUT : G_IO_IN), 0});
        for (GPollFD& p : *s->polls)
            g_source_add_poll(base, &p);
        *s->waitSet = std::move(fresh);
    }
    *timeout = ms;
    return ms == 0;
}

gboolean Check(GSource* base)
{
    auto* s = reinterpret_cast<RunLoopSource*>(base);
    for (const GPollFD& p : *s->polls)
        if (p.revents & (p.events | G_IO_HUP | G_IO_ERR | G_IO_NVAL))
            return TRUE;
    std::vector<std::pair<int, short>> unused;
    int ms = -1;
    s->loop->GetWaitSet(unused, ms);
    return ms == 0;
}

gboolean Dispatch(GSource* base, GSourceFunc, gpointer)
{
    auto* s = reinterpret_cast<RunLoopSource*>(base);
    for (int i = 0; i < kItemsPerDispatch && s->loop->RunOnce(0); ++i) {
    }
    return G_SOURCE_CONTINUE;
}

void Finalize(GSource* base)
{
    auto* s = reinterpret_cast<RunLoopSource*>(base);
    delete s->waitSet;
    delete s->polls;
}

GSourceFuncs g_RunLoopFuncs = {Prepare, Check, Dispatch, Finalize, nullptr, nullptr};

// The X display went away (the session ended): once set, nothing is shown any more.
std::atomic<bool> g_DisplayLost{false};
// The display-loss shut-down began on the main thread.
std::atomic<bool> g_ShutDownStarted{false};
// As the display was opened: the lost connection is not asked for its name.
std::string g_DisplayName;

class GtkDesktop : public Desktop {
public:
    explicit GtkDesktop(bool x11) : x11(x11) {}

    bool IsOnScreen() const override { return true; }

    void RunEventLoop(RunLoop& main) override
    {
        Attach(main);
        SetServing(!ending);
        if (quitPending) {
            quitPending = false;
        } else {
            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            loops.push_back(loop);
            g_main_loop_run(loop);
            loops.pop_back();
            g_main_loop_unref(loop);
        }
        if (loops.empty())
            SetServing(false);
    }

    void QuitEventLoop(RunLoop& main) override
    {
        // Behind the calls already posted, as on the headless desktop.
        main.Post([this] {
            if (loops.empty())
                quitPending = true;
            else
                g_main_loop_quit(loops.back());
        });
    }

    void EndAlerts(const AlertWithdrawal* which) override
    {
        if (!g_DisplayLost)
            EndGtkDialogs(which);
    }

    // Questions and menus left open would hold the loop in theirs: the program ends with
    // questions open, each answered as nobody had been asked, and so are those to come.
    // Without the display those left open are never returned to.
    void EndQuestions() override
    {
        ending = true;
        SetServing(false);
        if (g_DisplayLost)
            return;
        EndGtkDialogs(nullptr);
        EndGtkMenus();
    }

    std::unique_ptr<WindowPeer> NewWindowPeer(NativeWindow& model) override
    {
        return g_DisplayLost ? HeadlessDesktop().NewWindowPeer(model) : NewGtkWindowPeer(model);
    }

    Rect ScreenFrame() const override
    {
        if (g_DisplayLost)
            return HeadlessDesktop().ScreenFrame();
        GdkRectangle r{0, 0, int(NativeWindow::SCREEN_WIDTH), int(NativeWindow::SCREEN_HEIGHT)};
        if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
            gdk_monitor_get_geometry(monitor, &r);
        else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0))
            gdk_monitor_get_geometry(first, &r);
        return {double(r.x), double(r.y), double(r.width), double(r.height)};
    }

    std::optional<AlertResponse> AskUser(const AlertRequest& request) override
    {
        return OnMainThread<AlertResponse>([&request] { return RunGtkAlert(request); });
    }

    std::optional<FileDialogReply> AskForFile(const FileDialogRequest& request) override
    {
        return OnMainThread<FileDialogReply>([&request] { return RunGtkFileChooser(request); });
    }

    std::optional<int> ShowContextMenu(const ContextMenu& menu) override
    {
        if (ending || g_DisplayLost)
            return std::nullopt;
        return RunGtkMenu(menu);
    }

    bool SendKey(std::uint16_t virtualKey, bool keyDown, std::uint64_t flags) override
    {
        return x11 && !g_DisplayLost && SendXTestKey(virtualKey, keyDown, flags);
    }

    bool SendScroll(ScrollUnit unit, int amount) override
    {
        return x11 && !g_DisplayLost && SendXTestScroll(unit, amount);
    }

private:
    void Attach(RunLoop& main)
    {
        if (attached)
            return;
        attached = true;
        GSource* base = g_source_new(&g_RunLoopFuncs, sizeof(RunLoopSource));
        auto* s = reinterpret_cast<RunLoopSource*>(base);
        s->loop = &main;
        s->waitSet = new std::vector<std::pair<int, short>>();
        s->polls = new std::vector<GPollFD>();
        // The loop serves on during a modal dialog's own loop, as during a nested run.
        g_source_set_can_recurse(base, TRUE);
        // After the desktop's input and drawing: GLib serves only the most urgent ready
        // sources in a turn, and a loop that is always ready must not keep windows unpainted.
        g_source_set_priority(base, GDK_PRIORITY_REDRAW + 10);
        g_source_attach(base, nullptr);
        g_source_unref(base);
    }

    // A dialog belongs to the main thread; another thread waits for its answer there.
    // Once the main loop has stopped (at exit) nobody will show it: the question is
    // answered as without a display, and so are those still waiting when it stops.
    template <typename T, typename F>
    std::optional<T> OnMainThread(F run)
    {
        if (IsMainThread())
            return ending || g_DisplayLost ? std::nullopt : std::optional<T>(run());
        auto answer = std::make_shared<std::promise<std::optional<T>>>();
        std::future<std::optional<T>> future = answer->get_future();
        std::uint64_t id = 0;
        {
            std::lock_guard<std::mutex> hold(waitingLock);
            if (stopped)
                return std::nullopt;
            id = ++lastWaiting;
            waiting[id] = [answer] { answer->set_value(std::nullopt); };
        }
        PostToMainThread([this, id, answer, run] {
            {
                std::lock_guard<std::mutex> hold(waitingLock);
                if (waiting.erase(id) == 0)
                    return;  // already answered: the loop stopped before this ran
            }
            answer->set_value(run());
        });
        return future.get();
    }

    void SetServing(bool serving)
    {
        std::map<std::uint64_t, std::function<void()>> abandoned;
        {
            std::lock_guard<std::mutex> hold(waitingLock);
            stopped = !serving;
            if (!serving)
                abandoned.swap(waiting);
        }
        for (auto& [id, answer] : abandoned)
            answer();
    }

    bool x11;
    bool attached = false;
    bool quitPending = false;
    bool ending = false;  // the program ends: questions are answered unasked
    std::vector<GMainLoop*> loops;
    // Questions of other threads not yet shown, each with its headless answer.
    std::mutex waitingLock;
    std::map<std::uint64_t, std::function<void()>> waiting;
    std::uint64_t lastWaiting = 0;
    bool stopped = false;  // a main loop ran and ended
};

#ifdef GDK_WINDOWING_X11
// Xlib's handler of a connection to the display that broke (the X server ended), on the
// thread that used the connection. The connection may not be used again, and Xlib ends
// the process if this returns: it never does. The main thread runs the program's
// shut-down from here and exits; another thread hands it to the main thread and waits
// for that exit. Nothing of Xlib is touched here.
int OnConnectionBroken(Display*)
{
    if (!g_DisplayLost.exchange(true))
        std::fprintf(stderr, "%s: the X display %s went away; ending\n", program_invocation_short_name,
                     g_DisplayName.c_str());
    if (IsMainThread()) {
        if (!g_ShutDownStarted.exchange(true))
            EndAfterDisplayLoss();
        // The shut-down below on this stack used a display after all: nothing more of it
        // can run.
        std::_Exit(1);
    }
    PostToMainThread([] {
        if (!g_ShutDownStarted.exchange(true))
            EndAfterDisplayLoss();
    });
    for (;;)
        pause();
}
#endif

// GTK opened on the display without GL. Every window here draws with cairo, yet GDK
// left to itself loads the GL driver as it opens the display, to choose visuals for GL:
// on a desktop without a GPU that is a software renderer of tens of megabytes, kept for
// the whole run, whose start moves the thread onto each CPU in turn (slow on a busy
// machine). GDK reads the setting only as it starts; it is taken away again at once, so
// that the programs we start (a browser through xdg-open) keep theirs. A user's own
// setting stays as it is.
bool InitGtkWithoutGL()
{
    const bool ours = std::getenv("GDK_GL") == nullptr;
    if (ours)
        setenv("GDK_GL", "disable", 1);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (ours)
        unsetenv("GDK_GL");
    return opened;
}

} // namespace

bool DisplayLost()
{
    return g_DisplayLost;
}

std::unique_ptr<Desktop> OpenGtkDesktop()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        return nullptr;
    if (!InitGtkWithoutGL())
        return nullptr;
    bool x11 = false;
#ifdef GDK_WINDOWING_X11
    x11 = GDK_IS_X11_DISPLAY(gdk_display_get_default());
    if (x11) {
        // After GTK's own handler (set as it opened the display), for every connection.
        g_DisplayName = x ? x : "";
        XSetIOErrorHandler(OnConnectionBroken);
    }
#endif
    return std::make_unique<GtkDesktop>(x11);
}

} // namespace Platform
