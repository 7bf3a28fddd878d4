#pragma once
// The maker's controllers driven directly over USB, as the MIDI layer sees them: one
// process-wide list of opened units, numbered after the system's MIDI endpoints.
// The USB transport itself is not built yet: the list that Open makes holds no units,
// so the MIDI layer lists none, and every unit index is unknown.
//
// Thread contract: Open, Close and the list belong to the server thread.
#include <string>

namespace MIDI {
class Input;
class Output;
} // namespace MIDI

class HaldmereDeviceList {
public:
    virtual ~HaldmereDeviceList() = default;
    // Open units.
    virtual int NumDevices() const = 0;
    // The type name and the alias of unit i; GeneralError for an unknown index.
    virtual std::string DeviceType(int index) const = 0;
    virtual std::string DeviceName(int index) const = 0;
    // New port objects for unit i; the caller receives one reference.
    virtual MIDI::Output* CreateOutput(int index) const = 0;
    virtual MIDI::Input* CreateInput(int index) const = 0;

    // Makes and installs the process-wide list (names files live in supportDir).
    static HaldmereDeviceList* Open(const std::string& supportDir);
    // Destroys it; nothing when none is open.
    static void Close();
    // The process-wide list; null while none is open.
    static HaldmereDeviceList* Get();

    static HaldmereDeviceList* g_Impl;
};
