#pragma once
// A supported controller model as the rest of the server sees it. Only what the device
// base asks of its class is declared so far; discovery, creation, the model's constants
// and its rows come with the device classes.
//
// Thread contract: a class carries no per-unit state; every operation is const.

class IDeviceClass {
public:
    virtual ~IDeviceClass() = default;
    // Control maps carry keyboard settings that are sent when a map becomes active.
    virtual bool HasEditableKeyboard() const = 0;
};
