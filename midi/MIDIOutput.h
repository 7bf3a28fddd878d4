#pragma once
// The output side of every MIDI transport. Reference counted; a new output holds one
// reference, which belongs to whoever opened it.
//
// Thread contract: the device that owns the output writes and flushes it on the server
// thread; a System Exclusive write may also come from the main thread (setup pages),
// which each implementation makes safe with its own lock.
#include "midi/MIDIEvent.h"
#include "midi/MIDISysex.h"
#include "midi/RefCounted.h"

namespace MIDI {

class Output : public RefCounted {
public:
    ~Output() override = default;
    // Called once by the device that takes the port.
    virtual void Initialise() {}
    // Both true when the message was accepted.
    virtual bool Write(const Event& event) = 0;
    virtual bool Write(const Sysex& sysex) = 0;
    // 0 means none.
    virtual int GetPortHandle() const = 0;
    virtual int GetDeviceHandle() const = 0;
    virtual bool IsOpen() const = 0;
    // Sends what a write left buffered.
    virtual void Flush() {}

protected:
    Output() = default;
};

} // namespace MIDI
