#pragma once
// The input ports of the USB units: what a unit's read task delivers, turned into MIDI
// events and System Exclusive messages for the server thread. The class-compliant
// units send USB-MIDI event packets; the Solvane sends pairs of controller number and
// value; the Heliotrax a plain MIDI byte stream.
//
// Thread contract: OnData and OnMIDIData run on the unit's read task under its listener
// lock, touch only the parser state and push into the input's queues; the server thread
// polls. Each input hears its unit only once it is whole, and stops before it is torn
// down.
#include "midi/MIDIInput.h"
#include "midi/usb/HaldmereDevice.h"

class ClassCompliantInput : public MIDI::Input, protected HaldmereDeviceEntity {
public:
    explicit ClassCompliantInput(HaldmereDevice* unit);
    ~ClassCompliantInput() override;

    // The unit's handle; 0 once it is gone.
    int GetPortHandle() const override { return GetDeviceHandle(); }
    int GetDeviceHandle() const override { return UnitHandle(); }
    bool IsOpen() const override { return IsUnitOpen(); }

    // One read of the unit: 4-byte event packets.
    void OnData(const unsigned char* data, long length, const unsigned long long& timestamp) override;

protected:
    struct Deferred {};
    // For the derived inputs, which register at the end of their own constructor.
    ClassCompliantInput(HaldmereDevice* unit, Deferred);

    // The bytes of one message or stream: System Exclusive when they begin with F0, F7
    // or a data byte, otherwise whole groups of three as events.
    void OnMIDIData(const unsigned char* bytes, long count, unsigned long long timestamp);
};

// Pairs of controller number and value; the crossfader comes as a high and a low part.
class SolvaneInputOSX : public ClassCompliantInput {
public:
    explicit SolvaneInputOSX(HaldmereDevice* unit);
    ~SolvaneInputOSX() override;
    void OnData(const unsigned char* data, long length, const unsigned long long& timestamp) override;

private:
    int crossfaderHigh = 0;
};

// A plain MIDI byte stream without packet headers.
class HeliotraxInputOSX : public ClassCompliantInput {
public:
    explicit HeliotraxInputOSX(HaldmereDevice* unit);
    ~HeliotraxInputOSX() override;
    void OnData(const unsigned char* data, long length, const unsigned long long& timestamp) override;
};
