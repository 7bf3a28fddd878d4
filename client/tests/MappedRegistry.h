#pragma once
// The server's client registry as another process maps it, for tests that watch the real
// server: null while there is none. The caller unmaps it (sizeof(ServerData)).
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/ServerData.h"

namespace ClientTests {

ServerData* MapRegistry();
// The same for the server's MIDI client block (sizeof(MidiClientMem)).
MidiClientMem* MapMidiClientBlock();
// The clients the registry holds now.
int ClientCount(const ServerData* registry);

} // namespace ClientTests
