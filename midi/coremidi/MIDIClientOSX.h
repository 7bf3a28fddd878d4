#pragma once
// The process's MIDI client and the listeners of its set-up notification: the state
// behind MIDI::Open and MIDI::Close. The port functions of midi/MIDI.h are built on it.
//
// Thread contract: Open and Close belong to the thread that opens the layer, whose run
// loop receives the set-up notifications. Session may be called from any thread; the
// session it returns stays usable while held, and fails once the client is disposed.
#include "platform/midi/MidiSession.h"

#include <memory>

namespace MIDI {

class MIDIClientOSX {
public:
    // The process's client; null while the layer is closed.
    static std::shared_ptr<Platform::MidiSession> Session();
};

} // namespace MIDI
