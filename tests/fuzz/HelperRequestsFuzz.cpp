// What the privileged helper tool is sent: one connection's bytes reach the helper's own
// side of it (PluginHelper::ServeConnection), in a private home and system root whose
// plug-in folders are the only places the helper may change. The first byte chooses how
// the rest is sent:
// - even: as the bytes themselves, as any program of the user could write them to the
//   helper's socket (the 32-byte authorization form, the length-prefixed property list,
//   and whatever follows);
// - odd: as a command and its paths (each in one of the folders the helper works in, or
//   anywhere), built into a request by the shell's client (BASExecuteRequestInHelperTool),
//   which sends it to the helper at its socket and reads the answer as the shell does.
// Whatever comes, the helper answers with a frame the client reads as a dictionary, or not
// at all, and no descriptor stays open.
#include "FuzzSupport.h"
#include "HelperPeer.h"

#include "BAS/BetterAuthorizationSampleLib.h"
#include "BAS/HelperProtocol.h"
#include "common/Folders.h"
#include "platform/plist/PropertyList.h"
#include "tools/plugin-helper/PluginHelper.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kLabel = "fuzz.helper";
const BASCommandSpec kCommands[] = {{"WrapVST", nullptr}, {"Delete", nullptr}, {"Plist", nullptr},
                                    {"MkDir", nullptr},   {"Move", nullptr},   {nullptr, nullptr}};
const char* const kKeys[] = {"Source", "Target", "Original"};

int g_Listener = -1;
// Where a request's paths begin: the folders the helper works in, and "" for any path.
std::vector<std::string> g_Bases;

// The helper must only ever reach the private folders: a run whose plug-in folders lie
// anywhere else stops before its first input. The server's resources hold a plug-in file
// and a bundle to copy.
void UseSandbox()
{
    Fuzz::UsePrivateHomeAndRoot();
    const std::string home = PluginHelper::Resolve(std::getenv("HOME")),
                      root = PluginHelper::Resolve(std::getenv("QUORVEL_ROOT"));
    g_Bases = PluginHelper::AllowedFolders();
    for (const std::string& folder : g_Bases)
        if (folder.rfind(home + "/", 0) != 0 && folder.rfind(root + "/", 0) != 0)
            __builtin_trap();
    const std::uint8_t code[] = {0x7f, 'E', 'L', 'F'};
    Fuzz::WriteFile(GetResourcesDirectory() + "/W.so", code, sizeof code);
    const std::string info = "<plist><dict><key>CFBundleExecutable</key><string>W</string></dict></plist>";
    Fuzz::WriteFile(GetResourcesDirectory() + "/W.vst3/Contents/Info.plist",
                    reinterpret_cast<const std::uint8_t*>(info.data()), info.size());
    g_Bases.push_back(GetResourcesDirectory());
    g_Bases.push_back(GetServerDirectory() + "/Daw.app/Contents/VST3");
    g_Bases.push_back("");
}



void Serve(int fd)
{
    timeval timeout{10, 0};  // watchdog: a client that stops talking ends the helper's wait
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    PluginHelper::ServeConnection(fd);
    close(fd);
}

// The end of what the helper sent: it closed the connection, with a reset when it left
// bytes of the client unread.
bool Ended(int fd)
{
    char byte;
    const ssize_t got = recv(fd, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// The answer on the client's end, as the client reads it: nothing, or one frame holding a
// dictionary with the helper's error code, and nothing after it.
void CheckAnswer(int fd)
{
    char first;
    if (recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) != 1) {
        if (!Ended(fd))
            __builtin_trap();
        return;
    }
    std::string body;
    if (BAS::ReadFrame(fd, body) != 0)
        __builtin_trap();
    const std::unique_ptr<Platform::PropertyList> answer = Platform::PropertyList::Parse(body);
    if (!answer || !answer->GetInteger(BAS::kErrorKey) || !Ended(fd))
        __builtin_trap();
}

// The bytes as they stand, written by another thread while the helper reads them.
void SendBytes(const std::uint8_t* data, std::size_t size)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    std::thread client([&] {
        BAS::WriteAll(ends[0], data, size);
        shutdown(ends[0], SHUT_WR);
    });
    Serve(ends[1]);
    client.join();
    CheckAnswer(ends[0]);
    close(ends[0]);
}

// A request the shell's client builds and sends; the helper answers at its socket.
void SendRequest(FuzzedDataProvider& input)
{
    auto request = Platform::PropertyList::CreateDictionary();
    const std::size_t pick = input.ConsumeIntegralInRange<std::size_t>(0, 5);
    request->SetString(BAS::kCommandKey, pick < 5 ? kCommands[pick].commandName : input.ConsumeRandomLengthString(64));
    for (int count = input.ConsumeIntegralInRange(0, 3); count > 0; --count) {
        const char* key = kKeys[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
        const std::string& base = g_Bases[input.ConsumeIntegralInRange<std::size_t>(0, g_Bases.size() - 1)];
        request->SetString(key, base + input.ConsumeRandomLengthString(512));
    }

    int stop[2];
    if (pipe2(stop, O_CLOEXEC) != 0)
        return;
    std::thread helper([&] {
        pollfd waits[2] = {{g_Listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (poll(waits, 2, -1) > 0 && (waits[0].revents & POLLIN))
            if (const int fd = accept4(g_Listener, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0)
                Serve(fd);
    });
    Platform::AuthorizationRef auth = nullptr;
    Platform::AuthorizationCreate(&auth);
    std::unique_ptr<Platform::PropertyList> response;
    if (BASExecuteRequestInHelperTool(auth, kCommands, kLabel, *request, &response) == 0) {
        // Our own helper answered: its answer always carries its error code.
        if (!response || !response->GetInteger(BAS::kErrorKey))
            __builtin_trap();
        BASGetErrorFromResponse(*response);
        response->GetBool("Result");
        BASCloseDescriptorArray(*response);
    }
    Platform::AuthorizationFree(auth);
    const char byte = 0;
    if (write(stop[1], &byte, 1) != 1)
        __builtin_trap();
    helper.join();
    close(stop[0]);
    close(stop[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (g_Listener < 0) {
        UseSandbox();
        g_Listener = Fuzz::ListenAsHelper(kLabel);
    }
    if (size == 0)
        return 0;
    const int before = Fuzz::OpenDescriptors();
    if (data[0] % 2 == 0) {
        SendBytes(data + 1, size - 1);
    } else {
        FuzzedDataProvider input(data + 1, size - 1);
        SendRequest(input);
    }
    if (Fuzz::OpenDescriptors() != before)
        __builtin_trap();  // a descriptor was kept open
    return 0;
}
