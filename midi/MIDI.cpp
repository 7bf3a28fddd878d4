/*
 * Decides which ports are hidden and which share a device, using the type names, counts and
 * handles that the layer's other port functions return. It keeps no state of its own.
 */
#include "midi/MIDI.h"

#include "midi/Errors.h"
#include "midi/MIDIOutput.h"
#include "platform/core/HostTime.h"

namespace MIDI {
namespace {

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A device handle of 0 is a port without a device (a virtual endpoint): never the same
// device as another port.
template <class Handle>
bool SameDevice(Handle handleOfPort, int index, Output* output)
{
    if (!output)
        return false;
    try {
        const int handle = handleOfPort(index);
        return handle != 0 && handle == output->GetDeviceHandle();
    } catch (const GeneralError&) {
        return false;
    }
}

} // namespace

bool IsHiddenPort(const std::string& name)
{
    // Names match by substring, case included, and the digit may stand anywhere: "Trovex 25" is
    // hidden for its 2, while "Trovex 1" passes this test.
    if ((Contains(name, "Trovex") || Contains(name, "MkII")) && (Contains(name, "2") || Contains(name, "3")))
        return true;
    if (Contains(name, "Kestrum") || Contains(name, "Solvane") || Contains(name, "Heliotrax"))
        return true;
    // The bare name is hidden, but "Glimtrove Mini" and the other two listed variants stay
    // visible.
    if (Contains(name, "Glimtrove") && !Contains(name, "Glimtrove Pro") && !Contains(name, "Glimtrove MK2") &&
        !Contains(name, "Glimtrove Mini"))
        return true;
    return Contains(name, "Quorvel");
}

bool IsHiddenOutput(int index)
{
    // With 4 system outputs, index 4 and above are hidden whatever their names, and the count test
    // spares them the name lookup. The name includes the port part, so a match there hides the
    // port too.
    return index >= GetNumRawMIDIOutputs() || IsHiddenPort(GetOutputTypeName(index, true));
}

bool IsHiddenInput(int index)
{
    return index >= GetNumRawMIDIInputs() || IsHiddenPort(GetInputTypeName(index, true));
}

bool IsInputSameDevice(int input, Output* output)
{
    return SameDevice(GetInputDeviceHandle, input, output);
}

bool IsOutputSameDevice(int output, Output* other)
{
    return SameDevice(GetOutputDeviceHandle, output, other);
}

std::uint64_t GetTimestamp()
{
    return Platform::HostTimeNanos();
}

} // namespace MIDI
