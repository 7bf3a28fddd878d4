// The helper client against the helper tool over its real socket, and the protocol's
// client against a scripted peer for the answers a good tool never gives.
#include "BAS/BetterAuthorizationSampleLib.h"
#include "BAS/HelperProtocol.h"
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/security/ServiceManagement.h"
#include "shell/Auth.h"
#include "shell/tests/HelperSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

using Platform::PropertyList;

namespace {

std::string ReadText(const std::string& path)
{
    return Testing::ReadFile(path);
}

TEST(HelperClient, CommandsChangeTheDisk)
{
    Testing::HelperSandbox box;
    const std::string shipped = box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/W.so", "wrapper");
    const std::string vst = GetUserVSTDirectory();

    EXPECT_TRUE(Auth::Copy(shipped, vst + "/A (Quorvel).so"));
    EXPECT_EQ(ReadText(vst + "/A (Quorvel).so"), "wrapper");
    EXPECT_TRUE(Auth::MakeDirectory(vst + "/sub/deeper"));
    EXPECT_TRUE(DirectoryExists(vst + "/sub/deeper"));
    EXPECT_TRUE(Auth::Move(vst + "/A (Quorvel).so", vst + "/sub/B.so"));
    EXPECT_FALSE(FileOrDirExists(vst + "/A (Quorvel).so"));
    EXPECT_EQ(ReadText(vst + "/sub/B.so"), "wrapper");
    EXPECT_TRUE(Auth::FixPlist(shipped, vst + "/sub/B.so"));
    EXPECT_TRUE(Auth::Delete(vst + "/sub"));
    EXPECT_FALSE(FileOrDirExists(vst + "/sub"));
    // Deleting what is not there fails.
    EXPECT_FALSE(Auth::Delete(vst + "/missing.so"));
}

TEST(HelperClient, PathsOutsideThePluginFoldersAreRefused)
{
    Testing::HelperSandbox box;
    const std::string shipped = box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/W.so", "wrapper");
    const std::string secret = box.Folder().WriteFile("home/secret.txt", "keep");
    const std::string outside = box.Folder() / "outside";
    MakeDirectory(outside);
    const std::string vst = GetUserVSTDirectory();
    ASSERT_EQ(symlink(outside.c_str(), (vst + "/link").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), (vst + "/file-link.so").c_str()), 0);

    const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
        {"copy into a folder outside", [&] { return Auth::Copy(shipped, outside + "/x.so"); }},
        {"copy from a file outside", [&] { return Auth::Copy(secret, vst + "/x.so"); }},
        {"copy through a linked folder", [&] { return Auth::Copy(shipped, vst + "/link/x.so"); }},
        {"copy over a link", [&] { return Auth::Copy(shipped, vst + "/file-link.so"); }},
        {"delete outside", [&] { return Auth::Delete(secret); }},
        {"delete through ..", [&] { return Auth::Delete(vst + "/../secret.txt"); }},
        {"delete the plug-in folder itself", [&] { return Auth::Delete(vst); }},
        {"move out of the folder", [&] { return Auth::Move(vst + "/file-link.so", outside + "/y"); }},
        {"make a folder outside", [&] { return Auth::MakeDirectory(outside + "/made"); }},
        {"relative path", [&] { return Auth::Delete("secret.txt"); }},
    };
    for (const auto& [name, run] : cases)
        EXPECT_FALSE(run()) << name;
    EXPECT_EQ(ReadText(secret), "keep");
    EXPECT_TRUE(IsDirectoryEmpty(outside));
    EXPECT_TRUE(IsSymlink(vst + "/link"));
}

// A bundle's repaired property list is the original's with the bundle's own code name;
// links inside the bundle are replaced or refused, never written through.
TEST(HelperClient, APlistRepairKeepsTheBundlesCodeAndWritesThroughNoLink)
{
    Testing::HelperSandbox box;
    const std::string vst3 = GetLinuxVST3Directories()[0];
    auto write = [](const std::string& bundle, const std::string& code) {
        auto info = PropertyList::CreateDictionary();
        info->SetString("CFBundleExecutable", code);
        info->SetString("CFBundleIdentifier", "com.example." + code);
        MakeDirectory(bundle + "/Contents");
        EXPECT_TRUE(info->WriteFile(bundle + "/Contents/Info.plist"));
    };
    write(vst3 + "/Real.vst3", "Real");
    write(vst3 + "/Client.vst3", "Client");
    ASSERT_TRUE(Auth::FixPlist(vst3 + "/Real.vst3", vst3 + "/Client.vst3"));
    auto repaired = PropertyList::ReadFile(vst3 + "/Client.vst3/Contents/Info.plist");
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->GetString("CFBundleIdentifier"), "com.example.Real");
    EXPECT_EQ(repaired->GetString("CFBundleExecutable"), "Client");

    const std::string secret = box.Folder().WriteFile("home/secret.txt", "keep");
    MakeDirectory(vst3 + "/Linked.vst3/Contents");
    ASSERT_EQ(symlink(secret.c_str(), (vst3 + "/Linked.vst3/Contents/Info.plist").c_str()), 0);
    EXPECT_TRUE(Auth::FixPlist(vst3 + "/Real.vst3", vst3 + "/Linked.vst3"));
    EXPECT_FALSE(IsSymlink(vst3 + "/Linked.vst3/Contents/Info.plist"));
    MakeDirectory(vst3 + "/Outer.vst3");
    ASSERT_EQ(symlink(GetDirectory(secret).c_str(), (vst3 + "/Outer.vst3/Contents").c_str()), 0);
    EXPECT_FALSE(Auth::FixPlist(vst3 + "/Real.vst3", vst3 + "/Outer.vst3"));
    EXPECT_EQ(ReadText(secret), "keep");
    EXPECT_FALSE(FileOrDirExists(GetDirectory(secret) + "/Info.plist"));
}

TEST(HelperClient, ACancelledPasswordFailsEveryCommand)
{
    Testing::HelperSandbox box;
    Platform::SetAuthorizationResultForTesting(Platform::errAuthorizationCanceled);
    EXPECT_FALSE(Auth::MakeDirectory(GetUserVSTDirectory() + "/x"));
    Platform::SetAuthorizationResultForTesting(0);
    EXPECT_TRUE(Auth::MakeDirectory(GetUserVSTDirectory() + "/x"));
}

// A request padded so that its XML form has exactly the size.
std::unique_ptr<PropertyList> RequestOfSize(std::size_t size, const std::string& target)
{
    auto request = PropertyList::CreateDictionary();
    request->SetString(BAS::kCommandKey, "Delete");
    request->SetString("Target", target);
    request->SetString("Pad", "");
    const std::size_t base = request->ToXML().size();
    request->SetString("Pad", std::string(size - base, 'x'));
    EXPECT_EQ(request->ToXML().size(), size);
    return request;
}

const BASCommandSpec kCommands[] = {{"Delete", nullptr}, {"Other", nullptr}, {nullptr, nullptr}};

TEST(HelperClient, RequestsUpToOneMebibyteAreSent)
{
    Testing::HelperSandbox box;
    ASSERT_TRUE(Auth::Client::instance().installHelper());
    Platform::AuthorizationRef auth = nullptr;
    ASSERT_EQ(Platform::AuthorizationCreate(&auth), 0);
    const std::string target = GetUserVSTDirectory() + "/missing.so";
    std::unique_ptr<PropertyList> response;

    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *RequestOfSize(1048576, target),
                                            &response), 0);
    ASSERT_TRUE(response);
    EXPECT_EQ(BASGetErrorFromResponse(*response), 0);
    EXPECT_EQ(response->GetBool("Result"), false);
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *RequestOfSize(1048577, target),
                                            &response), 100000 + EINVAL);
    EXPECT_FALSE(response);

    auto unknown = PropertyList::CreateDictionary();
    unknown->SetString(BAS::kCommandKey, "Format");
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *unknown, &response), 100000 + ENOENT);
    unknown->SetString(BAS::kCommandKey, std::string(1025, 'D'));
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *unknown, &response), -50);
    // A command the client knows but the tool does not: the tool's own error comes back.
    unknown->SetString(BAS::kCommandKey, "Other");
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *unknown, &response), 0);
    ASSERT_TRUE(response);
    EXPECT_EQ(BASGetErrorFromResponse(*response), 100000 + ENOENT);
    Platform::AuthorizationFree(auth);
}

// A peer at the socket of a label that answers one request with the bytes given, then
// runs the extra step (passing descriptors).
class ScriptedPeer {
public:
    ScriptedPeer(std::string reply, std::function<void(int)> extra = {})
    {
        mkdir(Platform::HelperToolFolder().c_str(), 0700);
        m_Path = Platform::HelperToolSocket(kLabel);
        unlink(m_Path.c_str());
        m_Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_Path.c_str(), m_Path.size());
        EXPECT_EQ(bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_Listener, 1), 0);
        m_Thread = std::thread([this, reply, extra] {
            const int fd = accept(m_Listener, nullptr, nullptr);
            if (fd < 0)
                return;
            timeval timeout{10, 0};  // watchdog: a client that stops talking ends the peer
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            unsigned char form[32];
            std::string request;
            if (BAS::ReadAll(fd, form, sizeof form) == 0 && BAS::ReadFrame(fd, request) == 0) {
                BAS::WriteAll(fd, reply.data(), reply.size());
                if (extra)
                    extra(fd);
            }
            close(fd);
        });
    }
    ~ScriptedPeer()
    {
        shutdown(m_Listener, SHUT_RDWR);
        m_Thread.join();
        close(m_Listener);
        unlink(m_Path.c_str());
        rmdir(Platform::HelperToolFolder().c_str());
    }
    static constexpr const char* kLabel = "scripted.peer";

private:
    std::string m_Path;
    int m_Listener = -1;
    std::thread m_Thread;
};

std::string Framed(const std::string& body)
{
    const std::uint32_t n = std::uint32_t(body.size());
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
}

std::string Dictionary(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

std::int32_t Execute(std::unique_ptr<PropertyList>& response)
{
    Platform::AuthorizationRef auth = nullptr;
    Platform::AuthorizationCreate(&auth);
    auto request = PropertyList::CreateDictionary();
    request->SetString(BAS::kCommandKey, "Delete");
    const std::int32_t status = BASExecuteRequestInHelperTool(auth, kCommands, ScriptedPeer::kLabel, *request, &response);
    Platform::AuthorizationFree(auth);
    return status;
}

TEST(HelperProtocol, BadAnswersGiveTheirCodes)
{
    const std::string resultTrue = "<key>Result</key><true/>";
    const std::string errorKey = "<key>com.apple.dts.BetterAuthorizationSample.error</key>";
    struct Case {
        const char* name;
        std::string reply;
        std::int32_t status;
        std::int32_t error;  // of the response, when there is one
    } cases[] = {
        {"zero length", std::string(4, '\0'), 100000 + EINVAL, 0},
        {"beyond one mebibyte", std::string{0, 0x10, 0, 1}, 100000 + EINVAL, 0},
        {"binary property list", Framed("bplist00abcdef"), -4960, 0},
        {"not a property list", Framed("hello"), -4960, 0},
        {"an array", Framed("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"), 100000 + EINVAL, 0},
        {"no error key", Framed(Dictionary(resultTrue)), 0, -4960},
        {"error is text", Framed(Dictionary(resultTrue + errorKey + "<string>0</string>")), 0, -4960},
        {"cancelled", Framed(Dictionary(errorKey + "<integer>-60006</integer>")), 0, -128},
        {"operation cancelled", Framed(Dictionary(errorKey + "<integer>100089</integer>")), 0, -128},
        {"success", Framed(Dictionary(resultTrue + errorKey + "<integer>0</integer>")), 0, 0},
        {"closed early", std::string{0, 0, 1}, 100000 + EPIPE, 0},
    };
    for (const Case& c : cases) {
        ScriptedPeer peer(c.reply);
        std::unique_ptr<PropertyList> response;
        EXPECT_EQ(Execute(response), c.status) << c.name;
        if (c.status == 0 && response)
            EXPECT_EQ(BASGetErrorFromResponse(*response), c.error) << c.name;
        else
            EXPECT_FALSE(response) << c.name;
    }
}

TEST(HelperProtocol, DescriptorsArePassedAndBadOnesRefused)
{
    const std::string withOne =
        Framed(Dictionary("<key>com.apple.dts.BetterAuthorizationSample.descriptors</key><array><integer>7</integer></array>"));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    {
        ScriptedPeer peer(withOne, [&](int fd) {
            BAS::SendDescriptor(fd, pipeFds[1]);
            char ack;
            BAS::ReadAll(fd, &ack, 1);
        });
        std::unique_ptr<PropertyList> response;
        ASSERT_EQ(Execute(response), 0);
        const auto fds = response->GetIntegerArray(BAS::kDescriptorArrayKey);
        ASSERT_TRUE(fds);
        ASSERT_EQ(fds->size(), 1u);
        EXPECT_NE((*fds)[0], 7);
        EXPECT_EQ(write(int((*fds)[0]), "z", 1), 1);  // the received end writes into our pipe
        char got = 0;
        EXPECT_EQ(read(pipeFds[0], &got, 1), 1);
        EXPECT_EQ(got, 'z');
        BASCloseDescriptorArray(*response);
        EXPECT_EQ(fcntl(int((*fds)[0]), F_GETFD), -1);
    }
    {
        // A byte other than "D" fails the request and leaves no descriptor open.
        ScriptedPeer peer(withOne, [&](int fd) {
            char mark = 'X';
            BAS::WriteAll(fd, &mark, 1);
        });
        std::unique_ptr<PropertyList> response;
        EXPECT_EQ(Execute(response), 100000 + EINVAL);
        EXPECT_FALSE(response);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(HelperProtocol, TheSocketLiesInAPrivateFolder)
{
    const std::string path = Platform::HelperToolSocket(Auth::kHelperLabel);
    EXPECT_EQ(path, Platform::HelperToolFolder() + "/com.haldmere.quorvel.pluginhelper.socket");
    EXPECT_LE(path.size(), 103u);
    // A folder others may enter is not trusted: nothing is sent.
    mkdir(Platform::HelperToolFolder().c_str(), 0777);
    chmod(Platform::HelperToolFolder().c_str(), 0777);
    std::unique_ptr<PropertyList> response;
    EXPECT_EQ(Execute(response), 100000 + EACCES);
    rmdir(Platform::HelperToolFolder().c_str());
}

} // namespace
