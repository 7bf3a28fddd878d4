/*
 * Sets and reads single fields of a memory block shared with another process. Stores go through
 * one helper that also wakes a sleeping peer, and reads are atomic loads, so a getter returns
 * whatever either side stored last. Requests are flags raised to 1 here; the save request is the
 * one that can be waited for, by raising it first and then calling the wait.
 */
#include "server/midiclient/MidiClientControl.h"

#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "platform/core/SharedWordWatch.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/SharedRecord.h"

#include <type_traits>

namespace {

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < 16;
}

// An idle MIDI client program sleeps through its ticks until the server rings what it
// wrote.
template <class T>
void Write(T& field, std::type_identity_t<T> value)
{
    // The store comes before the ring, so that a woken client finds the new value.
    AtomicStore(field, value);
    Platform::SharedWordWatch::Ring(&field);
}

} // namespace

void MidiClientControl::Stamp(int serverPid)
{
    Write(m_Block.serverPid, serverPid);
    Write(m_Block.midiOut, kMidiPortOff);
    Write(m_Block.midiIn, kMidiPortOff);
    Write(m_Block.magic, kMidiClientMemMagic);
}

void MidiClientControl::ClearMagic()
{
    Write(m_Block.magic, std::uint32_t(0));
}

bool MidiClientControl::IsMidiClientRunning() const
{
    // Loaded once, so that the zero test and the liveness test judge the same id.
    const int pid = AtomicLoad(m_Block.midiClientPid);
    return pid != 0 && Process::IsProcessAlive(pid);
}

int MidiClientControl::Output() const
{
    return AtomicLoad(m_Block.midiOut);
}

void MidiClientControl::SetOutput(int port)
{
    Write(m_Block.midiOut, std::int32_t(port));
}

int MidiClientControl::Input() const
{
    return AtomicLoad(m_Block.midiIn);
}

void MidiClientControl::SetInput(int port)
{
    Write(m_Block.midiIn, std::int32_t(port));
}

bool MidiClientControl::IsChannelEnabled(int channel) const
{
    return ValidChannel(channel) && AtomicLoad(m_Block.channels[channel]) != 0;
}

bool MidiClientControl::SetChannel(int channel, bool on)
{
    if (!ValidChannel(channel))
        return false;
    Write(m_Block.channels[channel], std::uint8_t(on ? 1 : 0));
    return true;
}

bool MidiClientControl::ToggleChannel(int channel)
{
    // The read and the write are two separate steps, so a toggle relies on the channels having one
    // writing thread.
    return SetChannel(channel, !IsChannelEnabled(channel));
}

bool MidiClientControl::UseHUI() const
{
    return AtomicLoad(m_Block.hui) != 0;
}

void MidiClientControl::SetUseHUI(bool on)
{
    Write(m_Block.hui, std::uint8_t(on ? 1 : 0));
}

bool MidiClientControl::IgnoreHUIHeartbeat() const
{
    return AtomicLoad(m_Block.ignoreHUIHeartbeat) != 0;
}

void MidiClientControl::SetIgnoreHUIHeartbeat(bool on)
{
    Write(m_Block.ignoreHUIHeartbeat, std::uint8_t(on ? 1 : 0));
}

void MidiClientControl::RaiseRescan()
{
    Write(m_Block.rescanRequest, std::uint8_t(1));
}

void MidiClientControl::RaiseLoad()
{
    Write(m_Block.loadRequest, std::uint8_t(1));
}

bool MidiClientControl::LoadPending() const
{
    return AtomicLoad(m_Block.loadRequest) != 0;
}

void MidiClientControl::RaiseSave()
{
    Write(m_Block.saveRequest, std::uint8_t(1));
}

int MidiClientControl::WaitForSave()
{
    int sleeps = 0;
    while (IsMidiClientRunning()) {
        Platform::SleepMs(kSavePollMs);
        ++sleeps;
        // Tested only after a sleep, so a live client costs at least 50 ms even when the request
        // is already clear.
        if (AtomicLoad(m_Block.saveRequest) == 0 || sleeps >= kSavePolls)
            break;
    }
    return sleeps;
}
