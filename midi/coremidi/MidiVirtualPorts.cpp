#include "midi/coremidi/MidiVirtualPorts.h"

#include "midi/coremidi/MidiInput.h"
#include "midi/coremidi/MidiOutput.h"

namespace MIDI {

Output* OpenVirtualOutput(const std::string& name)
{
    return new MidiOutput(name);
}

Input* OpenVirtualInput(const std::string& name)
{
    return new MidiInput(name);
}

bool IsVirtualInput(int)
{
    return false;
}

} // namespace MIDI
