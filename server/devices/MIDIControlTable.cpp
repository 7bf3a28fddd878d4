/*
 * Turns incoming MIDI data into control events and event values back into MIDI bytes, for the
 * model tables that derive from this class. Each builder for incoming messages copies the
 * message's time into its event, so timing survives the translation. Message goes the other way
 * and keeps both data bytes within 0 to 127.
 */
#include "server/devices/MIDIControlTable.h"

#include "server/app/QuorvelApp.h"

#include <algorithm>

float MIDIControlTable::EncoderValue(int v)
{
    return EncoderValue(v, QuorvelApp::Get()->GetAccel());
}

float MIDIControlTable::EncoderValue(int v, int acceleration)
{
    // Bit 6 is the sign and the low six bits are the magnitude: 0x43 is -3, and acceleration 1
    // makes it -1 because 3 / 2 truncates.
    const float sign = (v & 0x40) ? -1.0f : 1.0f;
    const int n = v & 0x3F;
    int magnitude = n;
    if (acceleration == 0)
        magnitude = 1;
    else if (acceleration == 1 && n > 1)
        magnitude = n / 2;
    return sign * float(magnitude);
}

int MIDIControlTable::DataByte(float value)
{
    // NaN and values beyond int both end at a bound instead of an undefined conversion.
    if (!(value > 0.0f))
        return 0;
    return value >= 127.0f ? 127 : int(value);
}

QuorvelEvent MIDIControlTable::Unused(const MIDI::Event& event)
{
    QuorvelEvent e = QuorvelEvent::Null();
    e.time = event.time;
    return e;
}

QuorvelEvent MIDIControlTable::Absolute(std::int32_t code, int data, const MIDI::Event& event, float fullScale)
{
    return {code, float(data) / fullScale, QuorvelEvent::ABSOLUTE, event.time};
}

QuorvelEvent MIDIControlTable::Raw(std::int32_t code, int data, const MIDI::Event& event)
{
    return {code, float(data), QuorvelEvent::ABSOLUTE, event.time};
}

QuorvelEvent MIDIControlTable::Relative(std::int32_t code, int data, const MIDI::Event& event)
{
    return {code, EncoderValue(data), QuorvelEvent::RELATIVE, event.time};
}

QuorvelEvent MIDIControlTable::Touch(std::int32_t code, int data, const MIDI::Event& event)
{
    return {code, float(data), QuorvelEvent::TOUCH, event.time};
}

MIDI::Event MIDIControlTable::Message(std::uint32_t status, int data1, float value)
{
    return {status, std::clamp(data1, 0, 127), DataByte(value), 0};
}
