#pragma once
// The MIDI client program's virtual endpoints: named sources and destinations that this
// process publishes beside the hardware ports, so that hosts can talk to it. Each one
// carries a unique id that depends only on its name and direction, so hosts find the
// same port again in every run.
//
// The ports themselves are MidiOutput and MidiInput made from a name; the functions
// below are the MIDI client program's own additions to the layer.
//
// Thread contract: the program's main thread makes and releases the ports. What other
// programs send to a virtual input is parsed on the MIDI service's read thread into the
// input's queues (midi/coremidi/MidiInput.h).
#include "platform/midi/MidiSession.h"

#include <cstdint>
#include <string>

namespace MIDI {

class Input;
class Output;

// A new virtual output (a source that hosts list as an input) holding one reference,
// which belongs to the caller. Throws GeneralError "cannot create virtual output".
Output* OpenVirtualOutput(const std::string& name);
// A new virtual input (a destination that hosts list as an output) holding one
// reference. Throws GeneralError "Cannot create virtual MIDI input".
Input* OpenVirtualInput(const std::string& name);

// Whether input i is one of this program's own virtual inputs: never, as the MIDI layer
// lists only other programs' endpoints.
bool IsVirtualInput(int index);

// The unique id of a virtual endpoint: 345698723 for a source or 234986239 for a
// destination, plus the bytes of the name each taken as a signed 8-bit number.
inline std::int32_t VirtualEndpointID(const std::string& name, bool isInput)
{
    // Summed wide and wrapped once, so that no name overflows the sum.
    std::int64_t id = isInput ? 234986239 : 345698723;
    for (char c : name)
        id += static_cast<std::int8_t>(c);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id));
}

// Publishes that id on an endpoint of the session; the result is not checked.
inline void AssignEndpointID(Platform::MidiSession& session, Platform::MidiObjectRef endpoint,
                             const std::string& name, bool isInput)
{
    session.SetInteger(endpoint, Platform::MidiProperty::UniqueID, VirtualEndpointID(name, isInput));
}

} // namespace MIDI
