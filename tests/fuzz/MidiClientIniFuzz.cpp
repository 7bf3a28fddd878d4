// "MidiClient.ini", the MIDI client program's saved channel names, read when the server
// asks for a load: one line per channel client.
#include "ClientTestSupport.h"
#include "FuzzSupport.h"
#include "MidiClient.h"
#include "MidiClientManager.h"
#include "common/Folders.h"
#include "midi/SharedMemory.h"
#include "server/midiclient/MidiClientControl.h"
#include "server/protocol/MidiClientMem.h"

#include <unistd.h>

#include <cstdint>
#include <memory>

namespace {

// The server's side of the control block (in the run's own namespace) and the program's
// manager on it.
struct Program {
    Program()
    {
        Fuzz::UsePrivateHomeAndRoot();
        control.Stamp(getpid());
        manager = std::make_unique<MidiClientManager>();
    }
    MidiClientTests::MidiWorld world;
    MidiClientTests::RecordedConnector connector;
    std::unique_ptr<Process::SharedMemoryHost<MidiClientMem>> host{
        Process::CreateSharedMemoryHost<MidiClientMem>(GetHostMemoryName(), kMidiClientMemId)};
    MidiClientControl control{*host->Get()};
    std::unique_ptr<MidiClientManager> manager;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Program program;
    Fuzz::WriteFile(program.manager->GetIniFile(), data, size);
    program.manager->Load();
    // What the clients told their connections is not kept from one input to the next.
    for (const auto& connection : program.connector.made)
        connection->Take();
    char name[256];
    for (int channel = 0; channel < 16; ++channel)
        if (MidiClient* client = program.manager->ChannelClient(channel)) {
            client->GetName(name);
            client->GetSaveName(name);
        }
    return 0;
}
