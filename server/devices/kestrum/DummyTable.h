#pragma once
// The table of a port that is driven by nothing (the keyboard's bootloader): every
// message means nothing, and every event goes out as an empty message.
//
// Thread contract: as MIDIControlTable; it keeps no state.
#include "server/devices/MIDIControlTable.h"

class DummyTable : public MIDIControlTable {
public:
    // Status, data and time all 0.
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // The null event with the message's time.
    QuorvelEvent Translate(const MIDI::Event& event) const override;
};
