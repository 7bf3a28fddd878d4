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

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

// Last: Xlib's macros would rename gtest's own names.
#include <gdk/gdkx.h>

namespace {

constexpr int kShutDownStatus = 7;
constexpr int kUsedAfterLossStatus = 3;
constexpr int kNoXServerStatus = 4;
constexpr std::uint16_t kKeyA = 0;  // its release alone changes nothing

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

// The X server ends under a program with a window shown; with another thread true, a
// thread other than the main one is the first to meet the lost connection (a synthetic
// key sent on the connection of its own that such keys take) while the main thread is
// busy elsewhere.
void LoseTheDisplay(bool anotherThreadFirst)
{
    alarm(60);
    // Started here, in the child alone: the parent has no display of its own to start,
    // and a slow start tells itself apart from a failure of the shut-down.
    Testing::XServer x;
    if (!x.Running()) {
        constexpr char kMessage[] = "Xvfb did not start\n";
        [[maybe_unused]] auto n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        std::_Exit(kNoXServerStatus);
    }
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
    Platform::PostToMainThread([&x, anotherThreadFirst] {
        if (!anotherThreadFirst) {
            x.Kill();
            return;
        }
        // The key's connection is open before the server ends, as in a program that sent
        // keys before.
        Platform::CurrentDesktop().SendKey(kKeyA, false, 0);
        x.Kill();
        std::thread([] {
            while (!Platform::DisplayLost()) {
                Platform::CurrentDesktop().SendKey(kKeyA, false, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }).detach();
        while (!Platform::DisplayLost())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    Platform::RunApplicationEventLoop();
    window.reset();
    std::_Exit(0);
}

TEST(DisplayLoss, TheProgramsShutDownEndsTheProcessAndNothingUsesTheLostDisplay)
{
    // The child starts from the beginning of the test, with nothing before the statement
    // that could fail there unseen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool anotherThreadFirst : {false, true}) {
        SCOPED_TRACE(anotherThreadFirst ? "another thread meets the loss first" : "the main thread meets it");
        EXPECT_EXIT(LoseTheDisplay(anotherThreadFirst), ::testing::ExitedWithCode(kShutDownStatus), "went away");
    }
}
