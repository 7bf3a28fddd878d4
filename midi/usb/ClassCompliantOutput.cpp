/*
 * Encodes events and System Exclusive messages into the bytes each unit takes and gathers them in
 * one buffer per output. A write checks its input, takes m_Lock, checks that the unit is open and
 * appends; the buffer goes out through SendBuffer. The append and send helpers take no lock
 * themselves, so their callers must hold it. The Solvane also remembers the last value of each
 * controller under the same lock.
 */
#include "midi/usb/ClassCompliantOutput.h"

#include "platform/core/HostTime.h"

#include <algorithm>

namespace {

bool IsDataByte(int value)
{
    return value >= 0 && value <= 127;
}

} // namespace

// Shared buffer -----------------------------------------------------------------------

HaldmereOutput::HaldmereOutput(HaldmereDevice* unit, std::size_t capacity) : m_Entity(unit), m_Capacity(capacity)
{
    m_Buffer.reserve(capacity);
}

void HaldmereOutput::Flush()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    SendBuffer();
}

void HaldmereOutput::AppendPacket(const std::uint8_t* bytes, std::size_t count)
{
    // With a capacity of 32, eight packets of 4 fill the buffer, and the ninth sends them first
    // because 32 + 4 is over 32. A packet longer than the capacity would still be split by
    // AppendByte.
    if (m_Buffer.size() + count > m_Capacity)
        SendBuffer();
    for (std::size_t i = 0; i < count; ++i)
        AppendByte(bytes[i]);
}

void HaldmereOutput::AppendByte(std::uint8_t byte)
{
    if (m_Buffer.size() >= m_Capacity)
        SendBuffer();
    m_Buffer.push_back(byte);
}

void HaldmereOutput::SendBuffer()
{
    if (m_Buffer.empty())
        return;
    // A failed transfer is not reported further: its bytes are dropped.
    m_Entity.SendPacket(m_Buffer.data(), unsigned(m_Buffer.size()));
    m_Buffer.clear();
}

// Class compliant ---------------------------------------------------------------------

bool ClassCompliantOutput::Write(const MIDI::Event& event)
{
    if (!IsDataByte(event.data1))
        return false;
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!IsOpen())
        return false;
    const std::uint8_t packet[4] = {0x2B, std::uint8_t(event.status), std::uint8_t(event.data1),
                                    std::uint8_t(event.data2)};
    AppendPacket(packet, 4);
    return true;
}

bool ClassCompliantOutput::Write(const MIDI::Sysex& sysex)
{
    const std::vector<std::uint8_t>& bytes = sysex.bytes;
    // Packets are cut up to the F7; a message without one has no end to cut to.
    if (std::find(bytes.begin(), bytes.end(), 0xF7) == bytes.end())
        return false;
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!IsOpen())
        return false;
    std::size_t at = 0;
    bool ended = false;
    // The search above guarantees an F7, so at never runs past the end; bytes after the first F7
    // are not sent. F0 01 02 F7 becomes 24 F0 01 02 and 25 F7 00 00, while F0 01 F7 fits in one
    // packet, 27 F0 01 F7.
    while (!ended) {
        std::uint8_t packet[4] = {0x24, 0, 0, 0};
        for (int slot = 1; slot <= 3 && !ended; ++slot) {
            packet[slot] = bytes[at++];
            if (packet[slot] == 0xF7) {
                packet[0] = std::uint8_t(0x24 + slot);
                ended = true;
            }
        }
        AppendPacket(packet, 4);
    }
    return true;
}

// Heliotrax ---------------------------------------------------------------------------

bool HeliotraxOutput::Write(const MIDI::Event& event)
{
    if (!IsDataByte(event.data1))
        return false;
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!IsOpen())
        return false;
    AppendByte(std::uint8_t(event.status));
    AppendByte(std::uint8_t(event.data1));
    AppendByte(std::uint8_t(event.data2));
    return true;
}

bool HeliotraxOutput::Write(const MIDI::Sysex& sysex)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!IsOpen())
        return false;
    for (std::uint8_t byte : sysex.bytes)
        AppendByte(byte);
    // Not Flush, which would lock m_Lock a second time and the mutex is not recursive. Events
    // buffered earlier go out ahead of the message, in order.
    SendBuffer();
    return true;
}

// Solvane -----------------------------------------------------------------------------

SolvaneOutputOSX::SolvaneOutputOSX(HaldmereDevice* unit) : HaldmereOutput(unit, 8)
{
    // No data byte equals -1, so the first value for each controller is sent, even 0.
    m_Sent.fill(-1);
}

void SolvaneOutputOSX::Initialise()
{
    static constexpr std::uint8_t kReset[] = {0xB0, 0x00, 0x00};
    static constexpr std::uint8_t kModeA[] = {0x28, 0x00, 0x2B, 0x4A, 0x2C, 0x00, 0x2E, 0x35};
    static constexpr std::uint8_t kModeB[] = {0x2A, 0x02, 0x2C, 0x72, 0x2E, 0x30};
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        // Sending after each append keeps the sequences in separate transfers. The longest has 8
        // bytes, exactly this output's capacity, so none is split.
        AppendPacket(kReset, sizeof kReset);
        SendBuffer();
        AppendPacket(kModeA, sizeof kModeA);
        SendBuffer();
    }
    // The lock is released for the pause, so a writer on another thread is not held up for 50 ms.
    Platform::SleepMs(50);
    std::lock_guard<std::mutex> hold(m_Lock);
    AppendPacket(kModeB, sizeof kModeB);
    SendBuffer();
}

bool SolvaneOutputOSX::Write(const MIDI::Event& event)
{
    if (!IsDataByte(event.data1))
        return false;
    std::lock_guard<std::mutex> hold(m_Lock);
    if (!IsOpen())
        return false;
    // The check of data 1 above keeps the index inside the 128 entries. Writing 100 twice to
    // controller 7 buffers one pair, and the second write still returns true.
    int& sent = m_Sent[std::size_t(event.data1)];
    if (sent == event.data2)
        return true;
    sent = event.data2;
    const std::uint8_t pair[2] = {std::uint8_t(event.data1), std::uint8_t(event.data2)};
    AppendPacket(pair, 2);
    return true;
}
