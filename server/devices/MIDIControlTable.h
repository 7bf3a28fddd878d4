#pragma once
// The translation between one model's MIDI and the model-independent QuorvelEvent:
// every controller model owns one table, handed to its device, which owns it.
//
// Thread contract: both Translate operations run on the server thread only, so a table
// may keep state of its own (a held modifier, the last touch of an encoder) although
// they are const. The static helpers are pure, apart from EncoderValue(int), which
// reads the acceleration setting (any thread).
#include "midi/MIDIEvent.h"
#include "server/devices/QuorvelEvent.h"

#include <cstdint>

class MIDIControlTable {
public:
    // An outgoing event (LED value, transport state, message request) as the model's MIDI.
    virtual MIDI::Event Translate(const QuorvelEvent& event) const = 0;
    // An incoming MIDI event as a control event; the null event (with the message's time)
    // for anything the model does not use.
    virtual QuorvelEvent Translate(const MIDI::Event& event) const = 0;
    virtual ~MIDIControlTable() = default;

    // The signed step count of one relative-encoder byte in sign-and-magnitude form,
    // under the user's acceleration setting.
    static float EncoderValue(int v);
    // The same under the given setting: 0 every message is one step; 1 halves magnitudes
    // above 1; anything else takes the magnitude as it is.
    static float EncoderValue(int v, int acceleration);
    // A value as a MIDI data byte: truncated toward 0 and kept within 0..127.
    static int DataByte(float value);

protected:
    // Builders for the conventions every table follows.
    // Nothing: the null event carrying the message's time.
    static QuorvelEvent Unused(const MIDI::Event& event);
    // An absolute control: data / fullScale, kind 2.
    static QuorvelEvent Absolute(std::int32_t code, int data, const MIDI::Event& event, float fullScale = 127.0f);
    // A button or number passed undivided (0 to 127), kind 2.
    static QuorvelEvent Raw(std::int32_t code, int data, const MIDI::Event& event);
    // An endless encoder through EncoderValue, kind 1.
    static QuorvelEvent Relative(std::int32_t code, int data, const MIDI::Event& event);
    // A touch sensor: the raw value, kind 0.
    static QuorvelEvent Touch(std::int32_t code, int data, const MIDI::Event& event);
    // A message for the outgoing direction whose second data byte is the event's value.
    static MIDI::Event Message(std::uint32_t status, int data1, float value);
};
