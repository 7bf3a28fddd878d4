#pragma once
// The listener of the MIDI layer's device changes.

namespace MIDI {

class IDeviceChangeNotify {
public:
    virtual ~IDeviceChangeNotify() = default;
    // The set of ports may have changed. On the thread that opened the MIDI layer.
    virtual void OnDeviceChangeMessage() = 0;
    // Only the network peers changed: no port has to settle before the rescan. Taken as
    // any device change unless the listener tells them apart.
    virtual void OnPeerChangeMessage() { OnDeviceChangeMessage(); }
};

} // namespace MIDI
