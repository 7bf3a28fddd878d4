#pragma once
// The input side of every MIDI transport: turns a raw byte stream into events and
// System Exclusive messages and queues them for the server thread. Reference counted;
// a new input holds one reference, which belongs to whoever opened it.
//
// Thread contract: ProcessPacket, ReadByte, HandleEvent and HandleSysex run on the one
// thread that delivers this input's bytes (a MIDI read thread, a USB read task, or the
// server thread for network input); the parser state is that thread's alone. Poll, Pop,
// PollSysex, PopSysex and PurgeSysex belong to the one reader, the server thread; the
// queues carry the messages across. Callbacks are set before bytes arrive.
#include "midi/LocalQueue.h"
#include "midi/MIDIEvent.h"
#include "midi/MIDISysex.h"
#include "midi/RefCounted.h"

#include <cstdint>

namespace MIDI {

class Input : public RefCounted {
public:
    using EventCallback = void (*)(const Event& event, void* user);
    using SysexCallback = void (*)(const Sysex& sysex, void* user);

    ~Input() override = default;

    // Whether an event waits; false also while the queue is busy. Never waits.
    virtual bool Poll() const;
    // The next event (the null event after a time-out). Pop only after a successful Poll.
    virtual Event Pop();
    virtual bool PollSysex() const;
    virtual Sysex PopSysex();
    // Drops every waiting System Exclusive message.
    virtual void PurgeSysex();
    // 0 means none.
    virtual int GetPortHandle() const = 0;
    virtual int GetDeviceHandle() const = 0;
    virtual bool IsOpen() const = 0;

    // Parses bytes that arrived at time (host nanoseconds).
    void ProcessPacket(const std::uint8_t* data, int length, std::uint64_t time);
    void ReadByte(std::uint8_t c, std::uint64_t time);
    // A complete message: to the callback when one is set, otherwise to the queue (a
    // push that waits 2000 ms for the queue drops the message), raising the process's
    // work signal so that the reader ticks now.
    void HandleEvent(const Event& event);
    void HandleSysex(const Sysex& message);
    // The calling thread drains the queues itself after it delivers to them (the tick's
    // thread): what it queues raises no work signal, which would only wake it once more.
    static void QueuesDrainedByThisThread();

    // Messages go to the callback, on the delivering thread, instead of the queue.
    void SetEventCallback(EventCallback callback, void* user);
    void SetSysexCallback(SysexCallback callback, void* user);

protected:
    Input() = default;

    Sysex sysex;  // the message under assembly; the USB inputs assemble into it too

private:
    mutable LocalQueue<Event> events;
    mutable LocalQueue<Sysex> sysexQueue;
    EventCallback eventCallback = nullptr;
    void* eventUser = nullptr;
    SysexCallback sysexCallback = nullptr;
    void* sysexUser = nullptr;
    int remaining = 0;  // bytes still missing from the message being read
    int writePos = 0;
    std::uint8_t message[3] = {};
};

} // namespace MIDI
