// The X server ends under a program that shows a window: the program's own shut-down
// runs, its status is the process's, and nothing uses the lost display once Xlib has
// reported it (Xlib forbids it, and its handler may not return).
#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/GtkDesktop.h"
#include "platform/ui/NativeWindow.h"
#include "testing/XServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

// Last: Xlib's macros would rename gtest's own names.
#include <gdk/gdkx.h>

namespace {

constexpr int kShutDownStatus = 7;
constexpr int kUsedAfterLossStatus = 3;

// Xlib calls this after every request it makes on the connection.
int AfterRequest(Display*)
{
    if (Platform::DisplayLost()) {
        constexpr char kMessage[] = "a request went to the lost display\n";
        [[maybe_unused]] auto n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        std::_Exit(kUsedAfterLossStatus);
    }
    return 0;
}

} // namespace

TEST(DisplayLoss, TheProgramsShutDownEndsTheProcessAndNothingUsesTheLostDisplay)
{
    // The child starts from the beginning of the test: its Xvfb is its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Testing::XServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb did not start";
    EXPECT_EXIT(
        {
            alarm(60);
            setenv("DISPLAY", x.Name().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            if (!Platform::StartDesktop())
                std::_Exit(2);
            XSetAfterFunction(gdk_x11_display_get_xdisplay(gdk_display_get_default()), AfterRequest);
            auto window = std::make_unique<Platform::NativeWindow>(Platform::Rect{100, 100, 240, 120});
            window->SetTitle("Lost");
            window->Show();
            Platform::SetDisplayLossShutDown([&window] {
                // What a program's shut-down does with its windows: hides and ends them.
                window->OrderOut();
                window.reset();
                return kShutDownStatus;
            });
            Platform::PostToMainThread([&x] { x.Kill(); });
            Platform::RunApplicationEventLoop();
            window.reset();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(kShutDownStatus), "went away");
}
