#pragma once
// The listener of the MIDI layer's device changes.

namespace MIDI {

class IDeviceChangeNotify {
public:
    virtual ~IDeviceChangeNotify() = default;
    // The set of ports may have changed. On the thread that opened the MIDI layer.
    virtual void OnDeviceChangeMessage() = 0;
};

} // namespace MIDI
