// The phone app's byte stream from a network peer, as the phone's device takes it: a
// peer connected over loopback TCP to the network transport's listener sends the input,
// the peer's network input reads it (reads of at most its read size, resting between
// polls) and assembles events and System Exclusive messages, and the device translates
// each event through its control table and each message through the naming message,
// whose name must come out one safe path component. After the input the peer sends a
// message of its own; the input is done when that arrives.
#include "midi/MIDIInput.h"
#include "midi/MidiDeviceChange.h"
#include "platform/core/RunLoop.h"
#include "platform/net/NetService.h"
#include "platform/net/TcpListener.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/NetworkDeviceOSX.h"
#include "server/devices/iPhone.h"
#include "server/devices/iPhoneClass.h"
#include "testing/TcpPeer.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Notified : MIDI::IDeviceChangeNotify {
    int calls = 0;
    void OnDeviceChangeMessage() override { ++calls; }
};

Notified g_Notified;
Testing::TcpPeer* g_Peer = nullptr;
MIDI::Input* g_Input = nullptr;
std::vector<DeviceInstance>* g_Instances = nullptr;  // they hold the peer's ports
std::uint16_t g_Count = 0;

void CheckName(const MIDI::Sysex& message)
{
    std::string name;
    if (!iPhoneQuorvelDevice::NameFromMessage(message, name))
        return;
    if (name.size() > iPhoneQuorvelDevice::MAX_NAME || name == "." || name == ".." ||
        name.find('/') != std::string::npos)
        __builtin_trap();
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Platform::TcpListener::BindLoopbackForTesting(true);
    Network::Open(&g_Notified);
    const auto published = Platform::NetService::Published();
    if (published.size() != 1)
        std::abort();
    g_Peer = new Testing::TcpPeer(published[0].port);  // for the whole run
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_Notified.calls == 0 && std::chrono::steady_clock::now() < deadline)
        Platform::RunLoop::Current().RunOnce(100);
    g_Instances = new std::vector<DeviceInstance>(iPhoneClass().CreateInstances({}));
    if (!g_Peer->Connected() || g_Instances->size() != 1 || !(*g_Instances)[0].GetQuorvelInput())
        std::abort();
    g_Input = (*g_Instances)[0].GetQuorvelInput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const iPhoneControlTable table;
    ++g_Count;
    // F7 ends whatever message the input left open; the marker is a message of its own.
    const std::vector<std::uint8_t> marker{0xF7, 0xF0, 0x7D, std::uint8_t(g_Count >> 9 & 0x7F),
                                           std::uint8_t(g_Count >> 2 & 0x7F), std::uint8_t(g_Count & 3), 0xF7};
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.insert(bytes.end(), marker.begin(), marker.end());
    if (!g_Peer->Send(bytes))
        __builtin_trap();
    // The server thread's tick: the run loop serves the read stream, the device polls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Platform::RunLoop::Current().RunOnce(1);
        while (g_Input->Poll())
            table.Translate(g_Input->Pop());
        while (g_Input->PollSysex()) {
            const MIDI::Sysex message = g_Input->PopSysex();
            if (message.bytes == std::vector<std::uint8_t>(marker.begin() + 1, marker.end()))
                return 0;
            CheckName(message);
        }
        if (!g_Input->IsOpen() || std::chrono::steady_clock::now() > deadline)
            __builtin_trap();  // the peer was dropped, or its bytes never came through
    }
}
