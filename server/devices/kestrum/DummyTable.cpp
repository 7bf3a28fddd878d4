#include "server/devices/kestrum/DummyTable.h"

MIDI::Event DummyTable::Translate(const QuorvelEvent&) const
{
    return {0, 0, 0, 0};
}

QuorvelEvent DummyTable::Translate(const MIDI::Event& event) const
{
    return Unused(event);
}
