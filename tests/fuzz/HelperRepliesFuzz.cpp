// What the privileged helper tool sends back: the shell's helper client sends a request
// to a peer at the helper's socket (in this program's own namespace), which answers with
// the input. The input is the reply as the tool writes it: a length-prefixed property
// list, then, after the frame, every "D" byte goes with a descriptor as the tool passes
// them. The client then reads the answer as the shell does, and every descriptor it got
// must be closed again.
#include "HelperPeer.h"

#include "BAS/BetterAuthorizationSampleLib.h"
#include "BAS/HelperProtocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

constexpr const char* kLabel = "fuzz.peer";
const BASCommandSpec kCommands[] = {{"Delete", nullptr}, {nullptr, nullptr}};

int g_Listener = -1;


// The tool's side of one connection: takes the request, sends the reply.
void Answer(const std::uint8_t* data, std::size_t size)
{
    const int fd = accept4(g_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    timeval timeout{10, 0};  // watchdog: a client that stops talking ends the peer
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    unsigned char form[BAS::kExternalFormSize];
    std::string request;
    if (BAS::ReadAll(fd, form, sizeof form) == 0 && BAS::ReadFrame(fd, request) == 0) {
        std::size_t frame = size;
        if (size >= 4)
            frame = std::min<std::size_t>(size, 4 + (std::size_t(data[0]) << 24 | std::size_t(data[1]) << 16 |
                                                     std::size_t(data[2]) << 8 | data[3]));
        BAS::WriteAll(fd, data, frame);
        const int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (std::size_t i = frame; i < size; ++i) {
            if (data[i] == 'D' ? BAS::SendDescriptor(fd, passed) != 0 : BAS::WriteAll(fd, data + i, 1) != 0)
                break;
        }
        close(passed);
    }
    close(fd);
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (g_Listener < 0)
        g_Listener = Fuzz::ListenAsHelper(kLabel);
    const int before = Fuzz::OpenDescriptors();
    std::thread peer(Answer, data, size);

    Platform::AuthorizationRef auth = nullptr;
    Platform::AuthorizationCreate(&auth);
    auto request = Platform::PropertyList::CreateDictionary();
    request->SetString(BAS::kCommandKey, "Delete");
    request->SetString("Target", "/nowhere");
    std::unique_ptr<Platform::PropertyList> response;
    // As the shell's client reads the answer.
    if (BASExecuteRequestInHelperTool(auth, kCommands, kLabel, *request, &response) == 0 && response) {
        BASGetErrorFromResponse(*response);
        response->GetBool("Result");
        BASCloseDescriptorArray(*response);
    }
    Platform::AuthorizationFree(auth);
    peer.join();
    if (Fuzz::OpenDescriptors() != before)
        __builtin_trap();  // a descriptor the helper passed was kept open
    return 0;
}
