#include "midi/MIDIInput.h"

#include "platform/core/WakeSignal.h"

namespace MIDI {

bool Input::Poll() const
{
    return events.Poll();
}

Event Input::Pop()
{
    return events.Pop();
}

bool Input::PollSysex() const
{
    return sysexQueue.Poll();
}

Sysex Input::PopSysex()
{
    return sysexQueue.Pop();
}

void Input::PurgeSysex()
{
    sysexQueue.Flush();
}

void Input::ProcessPacket(const std::uint8_t* data, int length, std::uint64_t time)
{
    for (int i = 0; data && i < length; ++i) {
        const std::uint8_t c = data[i];
        if (c < 0x80 && remaining != 0) {
            ReadByte(c, time);
            continue;
        }
        if (c == 0xF0 || c == 0xF7 || c < 0x80) {
            remaining = 0;
            if (sysex.Append(c))
                HandleSysex(sysex);
            continue;
        }
        // Any status but real time ends an unfinished System Exclusive message: it never
        // got its F7, and must not take in the data bytes of what follows.
        if (c < 0xF8)
            sysex.Abandon();
        if (MessageLength(c) == 0) {
            // An undefined status (F4, F5, F9, FD) starts nothing: forget what was being
            // read, so that the data bytes after it are not taken for messages.
            remaining = 0;
            writePos = 0;
        } else {
            writePos = 0;
            message[1] = message[2] = 0;
            remaining = MessageLength(c);
            ReadByte(c, time);
        }
    }
}

void Input::ReadByte(std::uint8_t c, std::uint64_t time)
{
    if (writePos >= int(sizeof message))
        writePos = 0;
    message[writePos++] = c;
    if (--remaining > 0)
        return;
    HandleEvent(Event{message[0], message[1], message[2], time});
    writePos = 0;
    remaining = 0;
}

namespace {

thread_local bool t_DrainsQueues = false;

void Queued()
{
    if (!t_DrainsQueues)
        Platform::WakeSignal::Work().RaiseForInput();
}

} // namespace

void Input::QueuesDrainedByThisThread()
{
    t_DrainsQueues = true;
}

void Input::HandleEvent(const Event& event)
{
    if (eventCallback)
        eventCallback(event, eventUser);
    else if (events.Push(event))
        Queued();
}

void Input::HandleSysex(const Sysex& message)
{
    if (sysexCallback)
        sysexCallback(message, sysexUser);
    else if (sysexQueue.Push(message))
        Queued();
}

void Input::SetEventCallback(EventCallback callback, void* user)
{
    eventCallback = callback;
    eventUser = user;
}

void Input::SetSysexCallback(SysexCallback callback, void* user)
{
    sysexCallback = callback;
    sysexUser = user;
}

} // namespace MIDI
