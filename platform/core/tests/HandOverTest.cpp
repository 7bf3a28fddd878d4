// A second start hands its arguments to the running program through a socket in the
// user's private runtime folder, and learns whether anybody took them.
#include "platform/core/HandOver.h"
#include "platform/core/RunLoop.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

using Platform::HandOver;

namespace {

// A private folder, as a user's runtime folder is.
std::string PrivateFolder(const Testing::TempFolder& folder)
{
    const std::string path = folder / "runtime";
    mkdir(path.c_str(), 0700);
    return path;
}

// Gives the arguments on another thread while this thread's loop serves the listener.
HandOver::Result GiveServed(const std::string& path, const std::vector<std::string>& args)
{
    auto give = std::async(std::launch::async, [&] { return HandOver::Give(path, args, 5000); });
    while (give.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        Platform::RunLoop::Current().RunOnce(10);
    return give.get();
}

} // namespace

TEST(HandOver, TheRunningProgramTakesTheArgumentsOfASecondStart)
{
    Testing::TempFolder folder;
    const std::string socket = PrivateFolder(folder) + "/server.socket";
    EXPECT_EQ(HandOver::Give(socket, {"-setup"}, 1000), HandOver::Result::NobodyListens);

    // A socket that a program which ended left behind is taken over.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(left);

    std::vector<std::vector<std::string>> taken;
    {
        auto listener = HandOver::Listen(socket, [&](const std::vector<std::string>& args) { taken.push_back(args); });
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(HandOver::Listen(socket, {}), nullptr) << "a socket somebody listens on stays theirs";
        EXPECT_EQ(GiveServed(socket, {"-setup", "two words", ""}), HandOver::Result::Taken);
        EXPECT_EQ(GiveServed(socket, {}), HandOver::Result::Taken);
        // A look whether anybody listens hands nothing over.
        const int look = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(connect(look, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(look);
        while (Platform::RunLoop::Current().RunOnce(100)) {
        }
    }
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"-setup", "two words", ""}, {}}));
    EXPECT_NE(access(socket.c_str(), F_OK), 0) << "the listener's end removes its socket";
    EXPECT_EQ(HandOver::Give(socket, {"-setup"}, 1000), HandOver::Result::NobodyListens);
}

TEST(HandOver, AFolderOthersMayEnterIsNoPlaceForIt)
{
    Testing::TempFolder folder;
    const std::string shared = folder / "shared";
    mkdir(shared.c_str(), 0755);
    EXPECT_EQ(HandOver::Listen(shared + "/server.socket", {}), nullptr);
    EXPECT_EQ(HandOver::Give(shared + "/server.socket", {}, 1000), HandOver::Result::NobodyListens);
}
