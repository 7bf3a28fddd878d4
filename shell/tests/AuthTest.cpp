// The helper client against the helper tool over its real socket, and the protocol's
// client against a scripted peer for the answers a good tool never gives.
#include "BAS/BetterAuthorizationSampleLib.h"
#include "BAS/HelperProtocol.h"
#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/security/ServiceManagement.h"
#include "shell/Auth.h"
#include "shell/FailureReason.h"
#include "shell/tests/HelperSandbox.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

using Platform::PropertyList;

namespace {

// Drives the Auth commands through a real helper process and checks both what they return and what
// the disk holds afterwards. Tests that need that helper build a HelperSandbox before they ask for
// a plug-in folder. The protocol tests replace the helper with a thread that answers one request
// with prepared bytes, so that each malformed reply can be matched to its code. The lifecycle
// tests watch the helper from outside, through its pid file, /proc and its socket. Environment
// variables, the authorization result and the last failure reason belong to the whole process, so
// tests that change them put them back or empty them.
std::string ReadText(const std::string& path)
{
    return Testing::ReadFile(path);
}

// The steps build on each other: the copied file is the one moved, the moved file is the one
// repaired, and the final delete removes the folder that holds it. A failure early on therefore
// brings later ones with it.
TEST(HelperClient, CommandsChangeTheDisk)
{
    Testing::HelperSandbox box;
    const std::string shipped = box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/W.so", "wrapper");
    const std::string vst = GetUserVSTDirectory();

    EXPECT_TRUE(Auth::Copy(shipped, vst + "/A (Quorvel).so"));
    EXPECT_EQ(ReadText(vst + "/A (Quorvel).so"), "wrapper");
    // Neither "sub" nor "deeper" exists yet, so one call has to create both levels.
    EXPECT_TRUE(Auth::MakeDirectory(vst + "/sub/deeper"));
    EXPECT_TRUE(DirectoryExists(vst + "/sub/deeper"));
    EXPECT_TRUE(Auth::Move(vst + "/A (Quorvel).so", vst + "/sub/B.so"));
    EXPECT_FALSE(FileOrDirExists(vst + "/A (Quorvel).so"));
    EXPECT_EQ(ReadText(vst + "/sub/B.so"), "wrapper");
    // Both paths are plain files with no Contents/Info.plist, and the repair still reports
    // success.
    EXPECT_TRUE(Auth::FixPlist(shipped, vst + "/sub/B.so"));
    // The folder still holds B.so and "deeper", so this covers deleting a tree that is not empty.
    EXPECT_TRUE(Auth::Delete(vst + "/sub"));
    EXPECT_FALSE(FileOrDirExists(vst + "/sub"));
    // Deleting what is not there fails.
    EXPECT_FALSE(Auth::Delete(vst + "/missing.so"));
}

// Each case is a lambda so that it runs inside the loop, after the links are in place, and a
// failure can print the case's name. The return values alone would not show that nothing was
// touched, so the file, the outside folder and the link are looked at again at the end.
TEST(HelperClient, PathsOutsideThePluginFoldersAreRefused)
{
    Testing::HelperSandbox box;
    const std::string shipped = box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/W.so", "wrapper");
    const std::string secret = box.Folder().WriteFile("home/secret.txt", "keep");
    const std::string outside = box.Folder() / "outside";
    MakeDirectory(outside);
    const std::string vst = GetUserVSTDirectory();
    // One link leads to a folder and one to a file. A path below the first, or equal to the
    // second, begins with the plug-in folder as text although it ends up elsewhere; the ".." case
    // does the same without a link.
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
    // The secret file is the source, the target or the end of a link in several cases, so its text
    // shows whether one of them wrote to it or removed it.
    EXPECT_EQ(ReadText(secret), "keep");
    EXPECT_TRUE(IsDirectoryEmpty(outside));
    EXPECT_TRUE(IsSymlink(vst + "/link"));
}

// A bundle's repaired property list is the original's with the bundle's own code name;
// links inside the bundle are replaced or refused, never written through.
TEST(HelperClient, APlistRepairKeepsTheBundlesCodeAndWritesThroughNoLink)
{
    // The first argument of FixPlist supplies the property list and the second is the bundle that
    // gets it. Real and Client start with different identifiers and code names, so each value in
    // the result shows which bundle it came from.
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
    // The identifier changes from com.example.Client to com.example.Real, while the executable
    // stays Client. A plain copy of the list would have given Real for both.
    EXPECT_EQ(repaired->GetString("CFBundleIdentifier"), "com.example.Real");
    EXPECT_EQ(repaired->GetString("CFBundleExecutable"), "Client");

    const std::string secret = box.Folder().WriteFile("home/secret.txt", "keep");
    // Here the link is Info.plist itself. The repair succeeds by putting a regular file where the
    // link was, and the file it pointed to keeps its text.
    MakeDirectory(vst3 + "/Linked.vst3/Contents");
    ASSERT_EQ(symlink(secret.c_str(), (vst3 + "/Linked.vst3/Contents/Info.plist").c_str()), 0);
    EXPECT_TRUE(Auth::FixPlist(vst3 + "/Real.vst3", vst3 + "/Linked.vst3"));
    EXPECT_FALSE(IsSymlink(vst3 + "/Linked.vst3/Contents/Info.plist"));
    MakeDirectory(vst3 + "/Outer.vst3");
    // Here the link is the Contents folder, one level higher, so replacing Info.plist would work
    // inside the linked folder. This repair has to be refused, and a list written through the link
    // would turn up beside secret.txt, which is checked at the end.
    ASSERT_EQ(symlink(GetDirectory(secret).c_str(), (vst3 + "/Outer.vst3/Contents").c_str()), 0);
    EXPECT_FALSE(Auth::FixPlist(vst3 + "/Real.vst3", vst3 + "/Outer.vst3"));
    EXPECT_EQ(ReadText(secret), "keep");
    EXPECT_FALSE(FileOrDirExists(GetDirectory(secret) + "/Info.plist"));
}

// The user's ".vst3" linked to a folder on another disk: paths are taken in the linked
// and in the resolved spelling alike, while a link below the plug-in folder is still
// never passed through.
TEST(HelperClient, APluginFolderThatIsALinkIsWorkedInUnderEitherSpelling)
{
    Testing::HelperSandbox box;
    const std::string shipped = box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/W.so", "wrapper");
    const std::string disk = box.Folder() / "disk/vst3";
    ASSERT_TRUE(MakeDirectory(disk));
    const std::string linked = GetUserVST3Directory();
    // symlink fails when the name is already taken, so anything at this path has to go first.
    DeleteFileOrDir(linked);
    ASSERT_EQ(symlink(disk.c_str(), linked.c_str()), 0);
    const std::string outside = box.Folder() / "outside";
    ASSERT_TRUE(MakeDirectory(outside));
    // This link lies below the plug-in folder, unlike the plug-in folder's own link. The two
    // copies into "inner" must fail under both spellings, while everything else is accepted.
    ASSERT_EQ(symlink(outside.c_str(), (disk + "/inner").c_str()), 0);

    EXPECT_TRUE(Auth::Copy(shipped, linked + "/A.so"));
    EXPECT_EQ(ReadText(disk + "/A.so"), "wrapper");
    EXPECT_TRUE(Auth::Copy(shipped, disk + "/B.so"));
    // The bundle name begins with a space, which has to survive the trip to the helper; the check
    // uses the resolved path, so a trimmed name would be noticed.
    EXPECT_TRUE(Auth::MakeDirectory(linked + "/ Foo (Quorvel).vst3/Contents/x86_64-linux"));
    EXPECT_TRUE(DirectoryExists(disk + "/ Foo (Quorvel).vst3/Contents/x86_64-linux"));
    EXPECT_TRUE(Auth::Delete(linked + "/A.so"));
    EXPECT_TRUE(Auth::Delete(disk + "/B.so"));
    EXPECT_FALSE(FileOrDirExists(disk + "/A.so") || FileOrDirExists(disk + "/B.so"));
    EXPECT_FALSE(Auth::Copy(shipped, linked + "/inner/x.so"));
    EXPECT_FALSE(Auth::Copy(shipped, disk + "/inner/x.so"));
    EXPECT_TRUE(IsDirectoryEmpty(outside));
    // Work done through the link must not have replaced the link with a real folder.
    EXPECT_TRUE(IsSymlink(linked));
}

// Paths travel as UTF-8 text: a name beyond ASCII is carried; bytes that are no UTF-8,
// which the request cannot hold, fail with their cause named, as does a refused path.
TEST(HelperClient, UnicodeNamesAreCarriedAndEveryFailureNamesItsCause)
{
    Testing::HelperSandbox box;
    const std::string shipped = box.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/W.so", "wrapper");
    const std::string vst = GetUserVSTDirectory();
    // Drops a reason left by earlier work, since the check after the successful commands expects
    // an empty one.
    FailureReason::Take();
    // The bytes C3 A9 are the two-byte UTF-8 form of an accented e. The cases below use a lone E9,
    // which in UTF-8 opens a three-byte sequence and cannot be followed by "v".
    EXPECT_TRUE(Auth::Copy(shipped, vst + "/R\xC3\xA9verb \xE6\xB7\xB7\xE9\x9F\xBF (Quorvel).so"));
    EXPECT_EQ(ReadText(vst + "/R\xC3\xA9verb \xE6\xB7\xB7\xE9\x9F\xBF (Quorvel).so"), "wrapper");
    EXPECT_TRUE(Auth::Delete(vst + "/R\xC3\xA9verb \xE6\xB7\xB7\xE9\x9F\xBF (Quorvel).so"));
    EXPECT_EQ(FailureReason::Take(), "");

    // The line break in the second case is valid UTF-8, yet it is refused with the same words as
    // the broken bytes. The last case does reach the disk and fails there.
    const struct {
        std::function<bool()> run;
        const char* cause;
    } cases[] = {
        {[&] { return Auth::Copy(shipped, vst + "/R\xE9verb.so"); }, "takes only paths of UTF-8 text"},
        {[&] { return Auth::Copy(shipped, vst + "/Line\nBreak.so"); }, "takes only paths of UTF-8 text"},
        {[&] { return Auth::Copy(shipped, box.Folder() / "outside.so"); }, "changes files only inside the plug-in folders"},
        {[&] { return Auth::Delete(vst + "/missing.so"); }, "could not delete "},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.run()) << c.cause;
        // Taking the reason in each round keeps one case's text from satisfying the next.
        const std::string why = FailureReason::Take();
        EXPECT_NE(why.find(c.cause), std::string::npos) << why;
        // A refused or failed command must stay distinguishable from a helper that could not be
        // started.
        EXPECT_FALSE(Auth::HelperDidNotStart());
    }
}

TEST(HelperClient, ACancelledPasswordFailsEveryCommand)
{
    Testing::HelperSandbox box;
    // The result stays in force until it is set again, so 0 has to be put back both for the second
    // half and for later tests. The same command then succeeds, which shows that the cancelled
    // password was the only obstacle.
    Platform::SetAuthorizationResultForTesting(Platform::errAuthorizationCanceled);
    EXPECT_FALSE(Auth::MakeDirectory(GetUserVSTDirectory() + "/x"));
    Platform::SetAuthorizationResultForTesting(0);
    EXPECT_TRUE(Auth::MakeDirectory(GetUserVSTDirectory() + "/x"));
}

// A request padded so that its XML form has exactly the size.
std::unique_ptr<PropertyList> RequestOfSize(std::size_t size, const std::string& target)
{
    // The request is measured with an empty pad, then padded with one "x" for each missing byte.
    // If the base were 300 bytes, a size of 1048576 would take 1048276 of them. The size must not
    // be below the base, as the unsigned subtraction would wrap; the check at the end confirms the
    // sum.
    auto request = PropertyList::CreateDictionary();
    request->SetString(BAS::kCommandKey, "Delete");
    request->SetString("Target", target);
    request->SetString("Pad", "");
    const std::size_t base = request->ToXML().size();
    request->SetString("Pad", std::string(size - base, 'x'));
    EXPECT_EQ(request->ToXML().size(), size);
    return request;
}

// The commands the client is willing to send, closed by an entry with a null name. "Other" is
// listed so that a request can pass the client's check and be turned down by the tool.
const BASCommandSpec kCommands[] = {{"Delete", nullptr}, {"Other", nullptr}, {nullptr, nullptr}};

// Two results are kept apart here: the return value tells whether the exchange worked, and the
// error inside the response tells what the tool made of the request. Errno values appear in both
// with 100000 added.
TEST(HelperClient, RequestsUpToOneMebibyteAreSent)
{
    Testing::HelperSandbox box;
    // The requests below go straight to BASExecuteRequestInHelperTool and not through an Auth
    // command, so the helper has to be installed explicitly.
    ASSERT_TRUE(Auth::Client::instance().installHelper());
    Platform::AuthorizationRef auth = nullptr;
    ASSERT_EQ(Platform::AuthorizationCreate(&auth), 0);
    const std::string target = GetUserVSTDirectory() + "/missing.so";
    std::unique_ptr<PropertyList> response;

    // The target does not exist, so the largest permitted request can be sent without changing the
    // disk. The exchange and the tool both report 0, and only Result says that the delete failed.
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *RequestOfSize(1048576, target),
                                            &response), 0);
    ASSERT_TRUE(response);
    EXPECT_EQ(BASGetErrorFromResponse(*response), 0);
    EXPECT_EQ(response->GetBool("Result"), false);
    // One byte over the limit is turned down with EINVAL, and the response left from the previous
    // call is cleared.
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *RequestOfSize(1048577, target),
                                            &response), 100000 + EINVAL);
    EXPECT_FALSE(response);

    auto unknown = PropertyList::CreateDictionary();
    unknown->SetString(BAS::kCommandKey, "Format");
    // "Format" is not in kCommands, so the call itself fails with ENOENT and there is no response
    // to look into.
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kCommands, Auth::kHelperLabel, *unknown, &response), 100000 + ENOENT);
    // A command name of 1025 characters gets a different code from one that is merely unknown.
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
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once even if the thread has not reached accept. The thread holds its own copies of the reply
    // and the extra step, because the parameters are gone by the time it uses them.
    ScriptedPeer(std::string reply, std::function<void(int)> extra = {})
    {
        mkdir(Platform::HelperToolFolder().c_str(), 0700);
        m_Path = Platform::HelperToolSocket(kLabel);
        // A socket file left at this path would make bind fail.
        unlink(m_Path.c_str());
        m_Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing the whole address supplies the end of the path, since only the characters
        // themselves are copied in.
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
            // The client sends 32 bytes and then the framed request. Both are read in full before
            // the reply goes out, and if either read fails the peer closes without answering.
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
        // Shutting the listener down wakes a thread still waiting in accept when no client ever
        // came; without it the join would hang. The descriptor is closed only after the join, so
        // the thread cannot use a number that has been given away again.
        shutdown(m_Listener, SHUT_RDWR);
        m_Thread.join();
        close(m_Listener);
        unlink(m_Path.c_str());
        // rmdir removes only an empty folder, which is why the socket file goes first.
        rmdir(Platform::HelperToolFolder().c_str());
    }
    static constexpr const char* kLabel = "scripted.peer";

private:
    std::string m_Path;
    int m_Listener = -1;
    std::thread m_Thread;
};

// Puts the length in front of the body as four bytes, highest first: a body of 300 bytes gets 0,
// 0, 1, 44. The length counts the body alone.
std::string Framed(const std::string& body)
{
    const std::uint32_t n = std::uint32_t(body.size());
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + body;
}

std::string Dictionary(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

// Sends a minimal Delete request to the scripted peer and returns the status of the exchange. The
// request's content hardly matters, since the peer reads it and answers with its prepared bytes
// regardless.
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

// A non-zero status means that no usable dictionary arrived, and then the response has to stay
// null. With status 0 the dictionary is handed over and its error key is judged separately, so a
// missing or wrongly typed key still comes out as an error.
TEST(HelperProtocol, BadAnswersGiveTheirCodes)
{
    const std::string resultTrue = "<key>Result</key><true/>";
    const std::string errorKey = "<key>com.apple.dts.BetterAuthorizationSample.error</key>";
    // Replies without Framed set the length bytes by hand: 0, 0x10, 0, 1 is 1048577, one more than
    // the limit. "Closed early" stops after three of the four length bytes. Both cancel codes,
    // -60006 and 100089, have to come out as the single value -128.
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
        // A peer serves a single connection, so each case gets its own. It is destroyed at the end
        // of the round, which frees the socket path for the next.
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
    // The 7 only marks that one descriptor follows. A descriptor number means nothing to the
    // receiver, so the client has to overwrite it with the number it was given.
    const std::string withOne =
        Framed(Dictionary("<key>com.apple.dts.BetterAuthorizationSample.descriptors</key><array><integer>7</integer></array>"));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    {
        ScriptedPeer peer(withOne, [&](int fd) {
            BAS::SendDescriptor(fd, pipeFds[1]);
            // Keeps the connection open after the descriptor is sent, until the client writes a
            // byte or hangs up, or the ten-second receive timeout passes.
            char ack;
            BAS::ReadAll(fd, &ack, 1);
        });
        std::unique_ptr<PropertyList> response;
        ASSERT_EQ(Execute(response), 0);
        const auto fds = response->GetIntegerArray(BAS::kDescriptorArrayKey);
        ASSERT_TRUE(fds);
        ASSERT_EQ(fds->size(), 1u);
        EXPECT_NE((*fds)[0], 7);
        // A changed number alone would prove little, so a byte is sent through the received
        // descriptor and read back from the pipe's other end.
        EXPECT_EQ(write(int((*fds)[0]), "z", 1), 1);  // the received end writes into our pipe
        char got = 0;
        EXPECT_EQ(read(pipeFds[0], &got, 1), 1);
        EXPECT_EQ(got, 'z');
        BASCloseDescriptorArray(*response);
        // F_GETFD gives -1 for a closed descriptor. The test's own pipeFds[1] is a separate
        // descriptor for the same pipe and stays open until the end.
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
    // Counts the characters without the closing zero, which must also fit into the fixed sun_path
    // array of a Unix socket address.
    EXPECT_LE(path.size(), 103u);
    // A folder others may enter is not trusted: nothing is sent.
    mkdir(Platform::HelperToolFolder().c_str(), 0777);
    // mkdir's mode is cut down by the umask, so the wide permissions need a chmod of their own.
    chmod(Platform::HelperToolFolder().c_str(), 0777);
    std::unique_ptr<PropertyList> response;
    // No peer is listening here. EACCES, and not an error from connecting, shows that the folder
    // was judged before the socket was tried.
    EXPECT_EQ(Execute(response), 100000 + EACCES);
    rmdir(Platform::HelperToolFolder().c_str());
}

// The pid of the running helper, from its pid file; 0 when there is none.
pid_t HelperPid()
{
    // atol gives 0 for text that does not start with a number, and Runs counts 0 as not running.
    return pid_t(std::atol(ReadText(Platform::HelperToolPidFile(Auth::kHelperLabel)).c_str()));
}

// Whether the process runs (a zombie that nobody reaps has ended).
bool Runs(pid_t pid)
{
    // Signal 0 only asks whether the process exists. Pids of 1 and below are ruled out first,
    // because kill takes 0 and negative numbers as process groups, not as a single process.
    if (pid <= 1 || kill(pid, 0) != 0)
        return false;
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    // The line reads like "123 (name) S 1", and the name may itself contain spaces and brackets.
    // The last ")" is therefore the one to search for, with the state letter two places after it.
    // If the line cannot be read that way, the process counts as running and a waiting caller
    // looks again.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit)
{
    return Testing::WaitUntil([pid] { return !Runs(pid); }, limit, std::chrono::milliseconds(10));
}

TEST(HelperLifecycle, AHelperThatDiedIsStartedAgain)
{
    Testing::HelperSandbox box;
    const std::string vst = GetUserVSTDirectory();
    ASSERT_TRUE(Auth::MakeDirectory(vst + "/a"));
    const pid_t first = HelperPid();
    ASSERT_TRUE(Runs(first));
    // SIGKILL cannot be caught, so the helper has no chance to tidy up behind itself. Waiting for
    // its end keeps the next command from still reaching the old process.
    kill(first, SIGKILL);
    ASSERT_TRUE(EndsWithin(first, std::chrono::seconds(5)));
    EXPECT_TRUE(Auth::MakeDirectory(vst + "/b"));
    EXPECT_TRUE(DirectoryExists(vst + "/b"));
    EXPECT_NE(HelperPid(), first);
}

// A helper already running that another build, home or system root started serves other
// folders than ours: it is ended and ours takes its place.
TEST(HelperLifecycle, AHelperThatIsNotOursIsReplaced)
{
    struct Case {
        const char* name;
        // Runs before the fork, so the stale helper inherits the changed environment. The "earlier
        // build" case changes nothing here, as its difference is made once the helper is running.
        std::function<void(Testing::HelperSandbox&, const std::string& tool, const std::string& elsewhere)> prepare;
    };
    const Case cases[] = {
        {"another home", [](auto&, auto&, const std::string& elsewhere) { setenv("HOME", elsewhere.c_str(), 1); }},
        {"another root", [](auto&, auto&, const std::string& elsewhere) { setenv("QUORVEL_ROOT", elsewhere.c_str(), 1); }},
        {"an earlier build", [](auto&, const std::string& tool, auto&) {}},
    };
    for (const Case& c : cases) {
        Testing::HelperSandbox box;
        const std::string tool = box.Root() + "/Applications/QuorvelServer.app/Contents/Library/LaunchServices/" +
                                 Auth::kHelperLabel;
        const std::string elsewhere = box.Folder() / "elsewhere";
        MakeDirectory(elsewhere + "/Applications");
        // Kept so that the test's own environment can be restored after the fork, leaving only the
        // child with the other folders.
        const std::string home = box.Home(), root = box.Root();
        c.prepare(box, tool, elsewhere);
        const pid_t stale = fork();
        if (stale == 0) {
            const char* argv[] = {tool.c_str(), Auth::kHelperLabel, nullptr};
            execv(tool.c_str(), const_cast<char* const*>(argv));
            // Reached only if execv failed. _exit leaves at once, so the child does not carry on
            // with the parent's tests or run its exit handlers.
            _exit(127);
        }
        setenv("HOME", home.c_str(), 1);
        setenv("QUORVEL_ROOT", root.c_str(), 1);
        // The stale helper must have written its pid file first. Otherwise the command below might
        // find no helper at all and start one, and the replacement would go untested.
        Testing::WaitUntil([stale] { return HelperPid() == stale; }, std::chrono::seconds(20),
                           std::chrono::milliseconds(10));
        ASSERT_EQ(HelperPid(), stale) << c.name;
        if (std::string(c.name) == "an earlier build") {
            // The tool file is built anew: a new file in its place.
            ASSERT_TRUE(CopyFileOrDir(tool, tool + ".new"));
            // The rename puts a new file under the old name while the running process keeps the
            // one it was started from. Writing into the program file of a running process would be
            // refused by Linux.
            ASSERT_EQ(std::rename((tool + ".new").c_str(), tool.c_str()), 0);
        }
        EXPECT_TRUE(Auth::MakeDirectory(GetUserVSTDirectory() + "/x")) << c.name;
        EXPECT_TRUE(DirectoryExists(GetUserVSTDirectory() + "/x")) << c.name;
        int status = 0;
        // The stale helper is a child of this test, so it is collected here. The call blocks until
        // that process has ended, which is itself part of what is tested.
        EXPECT_EQ(waitpid(stale, &status, 0), stale) << c.name;
        EXPECT_NE(HelperPid(), stale) << c.name;
    }
}

TEST(HelperLifecycle, TheHelperEndsWithTheProcessThatStartedIt)
{
    Testing::HelperSandbox box;
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    // The child plays the program that starts the helper, and then exits. Only the child learns
    // the helper's pid at the right moment, so it sends the number back through the pipe.
    const pid_t server = fork();
    if (server == 0) {
        const bool made = Auth::MakeDirectory(GetUserVSTDirectory() + "/x");
        const pid_t helper = HelperPid();
        _exit(made && write(channel[1], &helper, sizeof helper) == sizeof helper ? 0 : 1);
    }
    // With the parent's write end closed, the read below returns 0 if the child ends without
    // writing, where it would otherwise wait forever.
    close(channel[1]);
    pid_t helper = 0;
    EXPECT_EQ(read(channel[0], &helper, sizeof helper), ssize_t(sizeof helper));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(server, &status, 0), server);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(helper, 1);
    // The wait comes before the socket check, since the helper needs a moment to notice the end of
    // its parent and remove the file.
    EXPECT_TRUE(EndsWithin(helper, std::chrono::seconds(5)));
    EXPECT_FALSE(FileOrDirExists(Platform::HelperToolSocket(Auth::kHelperLabel)));
}

// The environment variable set for the scope, or unset with nullptr; restored after.
class ScopedEnv {
public:
    // Whether the variable existed is kept apart from its text, so an empty value is restored as
    // empty and a missing one is removed again. The old text is copied because setenv may
    // invalidate what getenv returned. The name is kept as a bare pointer and has to outlive the
    // object.
    ScopedEnv(const char* name, const char* value) : m_Name(name), m_Had(std::getenv(name) != nullptr)
    {
        if (m_Had)
            m_Old = std::getenv(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_Had)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    bool m_Had;
    std::string m_Old;
};

// Another user made the socket folder in /tmp first: the request fails at once with a
// message that says why; in the user's own runtime folder nobody else can.
TEST(HelperSocket, AFolderAnotherUserMadeFirstFailsAtOnceWithAMessage)
{
    Testing::HelperSandbox box;
    const std::string vst = GetUserVSTDirectory();
    {
        // Without a runtime folder the socket folder falls back to /tmp, where its name can be
        // taken in advance.
        ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
        // Stored now, because HelperToolFolder gives another answer once the variable is set again
        // further down.
        const std::string taken = Platform::HelperToolFolder();
        ASSERT_EQ(taken.rfind("/tmp/", 0), 0u);
        ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
        // As root another user's; else one that others may enter.
        if (geteuid() == 0)
            ASSERT_EQ(chown(taken.c_str(), 64102, 64102), 0);
        else
            ASSERT_EQ(chmod(taken.c_str(), 0777), 0);
        testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Auth::MakeDirectory(vst + "/x"));
        // The refusal has to come straight away, without a wait for a helper that could never be
        // reached through this folder.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find("belongs to another user or others may enter it"), std::string::npos) << said;
        EXPECT_FALSE(DirectoryExists(vst + "/x"));

        const std::string runtime = box.Folder() / "run";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        // Nested inside noRuntime, so the destructors run in reverse: this one leaves the variable
        // unset again, and the outer one then brings back the original value.
        ScopedEnv own("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(Platform::HelperToolSocket(Auth::kHelperLabel).rfind(runtime + "/", 0), 0u);
        EXPECT_TRUE(Auth::MakeDirectory(vst + "/x"));
        EXPECT_TRUE(DirectoryExists(vst + "/x"));
        // Called while the variable still names the new runtime folder, so that it works with the
        // same socket folder as the command above.
        Auth::Uninstall();
        rmdir(taken.c_str());
    }
}

} // namespace
