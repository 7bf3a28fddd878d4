#include "server/interfaces/DeviceFocus.h"

#include "server/devices/QuorvelDevice.h"

namespace {

// Reads the device's protected field the way a model may; never instantiated.
struct FocusReader : QuorvelDevice {
    static const ServerClient* Read(const QuorvelDevice& device) { return device.*(&FocusReader::focusedClient); }
};

} // namespace

const ServerClient* FocusedClientOf(const QuorvelDevice& device)
{
    return FocusReader::Read(device);
}
