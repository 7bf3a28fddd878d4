/*
 * Turns each read of a unit into calls of HandleEvent and HandleSysex. The base class cuts the
 * read into packets and gives each one's MIDI bytes to OnMIDIData; the Heliotrax gives it the
 * whole read, and the Solvane builds its events itself. A System Exclusive message gathers in
 * sysex across packets and reads until Append reports it complete.
 */
#include "midi/usb/ClassCompliantInput.h"

namespace {

// Bytes of MIDI in a USB-MIDI event packet by its code index number.
constexpr int kCodeIndexSize[16] = {0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1};

constexpr unsigned char kCrossfaderHigh = 0x48;
constexpr unsigned char kCrossfaderLow = 0x49;

} // namespace

ClassCompliantInput::ClassCompliantInput(HaldmereDevice* unit) : HaldmereDeviceEntity(unit, false)
{
    Register();
}

ClassCompliantInput::ClassCompliantInput(HaldmereDevice* unit, Deferred) : HaldmereDeviceEntity(unit, false) {}

ClassCompliantInput::~ClassCompliantInput()
{
    Unregister();
}

void ClassCompliantInput::OnData(const unsigned char* data, long length, const unsigned long long& timestamp)
{
    // One to three bytes left over at the end are ignored: a length of 10 gives the packets at 0
    // and 4.
    for (long at = 0; data && at + 4 <= length; at += 4) {
        const int codeIndex = data[at] & 0x0F;
        if (codeIndex == 0 || codeIndex == 1)
            continue;
        OnMIDIData(data + at + 1, kCodeIndexSize[codeIndex], timestamp);
    }
}

void ClassCompliantInput::OnMIDIData(const unsigned char* bytes, long count, unsigned long long timestamp)
{
    if (!bytes || count <= 0)
        return;
    const unsigned char first = bytes[0];
    if (first == 0xF0 || first == 0xF7 || first < 0x80) {
        for (long i = 0; i < count; ++i) {
            if (sysex.Append(bytes[i])) {
                HandleSysex(sysex);
                return;
            }
        }
        return;
    }
    for (long i = 0; i + 3 <= count; i += 3)
        HandleEvent(MIDI::Event{bytes[i], bytes[i + 1], bytes[i + 2], timestamp});
}

SolvaneInputOSX::SolvaneInputOSX(HaldmereDevice* unit) : ClassCompliantInput(unit, Deferred{})
{
    // Registering here, not in the base constructor, keeps a read from arriving before
    // crossfaderHigh is set and this OnData is in force.
    Register();
}

SolvaneInputOSX::~SolvaneInputOSX()
{
    // Once this body ends, a read would reach the base OnData; the base destructor's own call then
    // finds nothing to do.
    Unregister();
}

void SolvaneInputOSX::OnData(const unsigned char* data, long length, const unsigned long long& timestamp)
{
    long at = 0;
    while (data && at < length) {
        const unsigned char control = data[at];
        if (control == 0xB0) {
            ++at;
            continue;
        }
        if (at + 1 >= length)
            break;
        const int value = data[at + 1];
        // The high part is only stored; the low part completes the value with its bit 6. High 0x40
        // and low 0x40 give 128 + 1 = 129.
        if (control == kCrossfaderHigh)
            crossfaderHigh = 2 * value;
        else if (control == kCrossfaderLow)
            HandleEvent(MIDI::Event{0xB0, kCrossfaderHigh, crossfaderHigh + (value >> 6), timestamp});
        else
            HandleEvent(MIDI::Event{0xB0, control, value, timestamp});
        at += 2;
    }
}

HeliotraxInputOSX::HeliotraxInputOSX(HaldmereDevice* unit) : ClassCompliantInput(unit, Deferred{})
{
    Register();
}

HeliotraxInputOSX::~HeliotraxInputOSX()
{
    Unregister();
}

void HeliotraxInputOSX::OnData(const unsigned char* data, long length, const unsigned long long& timestamp)
{
    OnMIDIData(data, length, timestamp);
}
