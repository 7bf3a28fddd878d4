#pragma once
// The control map of one client on one device. Not built yet: devices make no maps, so
// what is declared here is only what the device base asks of a map.
//
// Thread contract: server thread only.
#include "server/interfaces/DeviceObject.h"

class QuorvelDevice;

enum eMappingType : int {
    MAPPING_USER = 0,
    MAPPING_FX = 1,
    MAPPING_INST = 2,
    MAPPING_MIXER = 3,
};

// The keyboard settings stored with a map; -1 means not set.
struct Keyboard {
    int channel = -1;
    int octave = -1;
    int transpose = -1;
    int aftertouch = -1;
    int curve = -1;

    // Sends the settings to the device.
    void OnActivate(QuorvelDevice& device) const;
};

class Mapping : public DeviceObject {
public:
    // The type the client's type name suggests.
    eMappingType GetDefaultType() const;
    Keyboard& GetKeyboard() { return keyboard; }

private:
    Keyboard keyboard;
};
