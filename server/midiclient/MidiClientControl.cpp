#include "server/midiclient/MidiClientControl.h"

#include "midi/Process.h"
#include "platform/core/HostTime.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/SharedRecord.h"

namespace {

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < 16;
}

} // namespace

void MidiClientControl::Stamp(int serverPid)
{
    AtomicStore(m_Block.serverPid, serverPid);
    AtomicStore(m_Block.midiOut, kMidiPortOff);
    AtomicStore(m_Block.midiIn, kMidiPortOff);
    AtomicStore(m_Block.magic, kMidiClientMemMagic);
}

void MidiClientControl::ClearMagic()
{
    AtomicStore(m_Block.magic, std::uint32_t(0));
}

bool MidiClientControl::IsMidiClientRunning() const
{
    const int pid = AtomicLoad(m_Block.midiClientPid);
    return pid != 0 && Process::IsProcessAlive(pid);
}

int MidiClientControl::Output() const
{
    return AtomicLoad(m_Block.midiOut);
}

void MidiClientControl::SetOutput(int port)
{
    AtomicStore(m_Block.midiOut, std::int32_t(port));
}

int MidiClientControl::Input() const
{
    return AtomicLoad(m_Block.midiIn);
}

void MidiClientControl::SetInput(int port)
{
    AtomicStore(m_Block.midiIn, std::int32_t(port));
}

bool MidiClientControl::IsChannelEnabled(int channel) const
{
    return ValidChannel(channel) && AtomicLoad(m_Block.channels[channel]) != 0;
}

bool MidiClientControl::SetChannel(int channel, bool on)
{
    if (!ValidChannel(channel))
        return false;
    AtomicStore(m_Block.channels[channel], std::uint8_t(on ? 1 : 0));
    return true;
}

bool MidiClientControl::ToggleChannel(int channel)
{
    return SetChannel(channel, !IsChannelEnabled(channel));
}

bool MidiClientControl::UseHUI() const
{
    return AtomicLoad(m_Block.hui) != 0;
}

void MidiClientControl::SetUseHUI(bool on)
{
    AtomicStore(m_Block.hui, std::uint8_t(on ? 1 : 0));
}

bool MidiClientControl::IgnoreHUIHeartbeat() const
{
    return AtomicLoad(m_Block.ignoreHUIHeartbeat) != 0;
}

void MidiClientControl::SetIgnoreHUIHeartbeat(bool on)
{
    AtomicStore(m_Block.ignoreHUIHeartbeat, std::uint8_t(on ? 1 : 0));
}

void MidiClientControl::RaiseRescan()
{
    AtomicStore(m_Block.rescanRequest, std::uint8_t(1));
}

void MidiClientControl::RaiseLoad()
{
    AtomicStore(m_Block.loadRequest, std::uint8_t(1));
}

void MidiClientControl::RaiseSave()
{
    AtomicStore(m_Block.saveRequest, std::uint8_t(1));
}

int MidiClientControl::WaitForSave()
{
    int sleeps = 0;
    while (IsMidiClientRunning()) {
        Platform::SleepMs(kSavePollMs);
        ++sleeps;
        if (AtomicLoad(m_Block.saveRequest) == 0 || sleeps >= kSavePolls)
            break;
    }
    return sleeps;
}
