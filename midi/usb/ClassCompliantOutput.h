#pragma once
// The output ports of the USB units. Each collects what is written in a send buffer
// and sends the buffer as one USB transfer on Flush or when a write finds it full. The
// class-compliant units take USB-MIDI event packets on cable 2; the Heliotrax a plain
// MIDI byte stream; the Solvane pairs of controller number and value, each value sent
// only when it changed.
//
// Thread contract: the server thread writes and flushes; a setup page may write a
// System Exclusive message from the main thread, so every output guards its buffer
// with a lock of its own. Once the unit is gone every write is refused and nothing is
// sent.
#include "midi/MIDIOutput.h"
#include "midi/usb/HaldmereDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// What the three outputs share: the unit, the send buffer and its lock.
class HaldmereOutput : public MIDI::Output {
public:
    // The unit's handle; 0 once it is gone.
    int GetPortHandle() const override { return GetDeviceHandle(); }
    int GetDeviceHandle() const override { return m_Entity.UnitHandle(); }
    bool IsOpen() const override { return m_Entity.IsUnitOpen(); }
    // Sends what is buffered as one transfer.
    void Flush() override;

protected:
    HaldmereOutput(HaldmereDevice* unit, std::size_t capacity);

    // The rest under m_Lock. A packet never straddles two transfers: the buffer is sent
    // first when the packet would not fit.
    void AppendPacket(const std::uint8_t* bytes, std::size_t count);
    // A stream byte: the buffer is sent first when it is full.
    void AppendByte(std::uint8_t byte);
    // Sends the buffer (nothing when it is empty or the unit is gone) and empties it.
    void SendBuffer();

    std::mutex m_Lock;

private:
    HaldmereDeviceEntity m_Entity;
    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_Capacity;
};

class ClassCompliantOutput : public HaldmereOutput {
public:
    explicit ClassCompliantOutput(HaldmereDevice* unit) : HaldmereOutput(unit, 32) {}
    // One packet 2B status data1 data2; refused for data 1 outside 0..127.
    bool Write(const MIDI::Event& event) override;
    // Packets of header 24 and three bytes; the packet holding F7 gets 25, 26 or 27 by
    // where F7 lies in it. Refused without an F7.
    bool Write(const MIDI::Sysex& sysex) override;
};

class HeliotraxOutput : public HaldmereOutput {
public:
    explicit HeliotraxOutput(HaldmereDevice* unit) : HaldmereOutput(unit, 32) {}
    // Status, data 1, data 2; refused for data 1 outside 0..127.
    bool Write(const MIDI::Event& event) override;
    // Every byte, then a flush.
    bool Write(const MIDI::Sysex& sysex) override;
};

class SolvaneOutputOSX : public HaldmereOutput {
public:
    explicit SolvaneOutputOSX(HaldmereDevice* unit);
    // Puts the unit into this system's mode: three transfers, 50 ms before the last.
    void Initialise() override;
    // The pair data1 data2, unless the controller already shows that value; refused for
    // data 1 outside 0..127.
    bool Write(const MIDI::Event& event) override;
    // The Solvane takes no System Exclusive messages and no raw bytes.
    bool Write(const MIDI::Sysex& sysex) override { return false; }
    bool Write(const unsigned char* bytes) { return false; }

private:
    std::array<int, 128> m_Sent;  // the last value per controller; -1 none yet
};
