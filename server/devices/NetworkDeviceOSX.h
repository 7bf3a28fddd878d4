#pragma once
// The network transport of the phone app: a TCP listener published by service discovery,
// each accepted peer a MIDI device. Not built yet: opening publishes nothing and accepts
// no peer, so the server runs as on a machine without network controllers.
//
// Thread contract: the server thread opens and closes it.

namespace Network {

void Open();
void Close();

} // namespace Network
