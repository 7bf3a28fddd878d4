#pragma once
// One detected unit: its class, its ports, its alias and its firmware version. A value:
// copying takes a reference on every port and destroying releases them (the keyboard
// input first, the Quorvel-port input last); the last reference closes a port.
//
// Thread contract: made and used on the server thread. A device's copy may be read from
// the main thread (its alias and class) while the device lives.
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/RefCounted.h"

#include <functional>
#include <string>

class IDeviceClass;
class QuorvelDevice;
class QuorvelServer;
class ViewWindow;

class DeviceInstance {
public:
    // What orders and identifies an instance, read once: units of models without a
    // standalone mode first, then by the Quorvel-port output's device handle, a closed
    // output before an open one.
    struct Key {
        bool standalone = false;
        int deviceHandle = 0;
        bool open = false;

        bool operator<(const Key& other) const;
        bool operator==(const Key& other) const = default;
    };

    // Takes a reference on output; the other ports start empty and the version at 0.
    DeviceInstance(const IDeviceClass& deviceClass, MIDI::Output* output, const std::string& alias);

    const IDeviceClass& GetClass() const { return *deviceClass; }
    const std::string& GetAlias() const { return alias; }
    // A unit that names itself (the phone app): server thread, on the device's own copy.
    void SetAlias(const std::string& name) { alias = name; }
    int GetFirmwareVersion() const { return firmwareVersion; }
    void SetFirmwareVersion(int version) { firmwareVersion = version; }

    // Any port may be null except the Quorvel-port output. The setters take a reference
    // on the new port and release the old one.
    MIDI::Input* GetQuorvelInput() const { return quorvelInput.get(); }
    MIDI::Output* GetQuorvelOutput() const { return quorvelOutput.get(); }
    MIDI::Input* GetTempoInput() const { return tempoInput.get(); }
    MIDI::Output* GetOSOutput() const { return osOutput.get(); }
    MIDI::Input* GetKeyboardInput() const { return keyboardInput.get(); }
    void SetQuorvelInput(MIDI::Input* input) { quorvelInput = RefPtr<MIDI::Input>(input); }
    void SetTempoInput(MIDI::Input* input) { tempoInput = RefPtr<MIDI::Input>(input); }
    void SetOSOutput(MIDI::Output* output) { osOutput = RefPtr<MIDI::Output>(output); }
    void SetKeyboardInput(MIDI::Input* input) { keyboardInput = RefPtr<MIDI::Input>(input); }

    // The order and identity read from the ports now.
    Key GetKey() const;
    bool operator<(const DeviceInstance& other) const { return GetKey() < other.GetKey(); }
    // The same class, and equal device handles and open states of the Quorvel-port outputs.
    bool operator==(const DeviceInstance& other) const;

    // The alias without "(Encoders)" and "(Faders)": both ports of a two-port keyboard
    // give the unit's name. Notifications, menus and views name devices by it.
    std::string GetPhysicalName() const;
    // The alias as one safe path component, for the folders named after a unit (flag
    // files, instance maps): never empty, ".", ".." or holding a "/".
    std::string GetFolderName() const;
    // No firmware file for the class, or the class finds the version current.
    bool IsOSUpToDate() const;
    // The class's device for this unit, opened; the caller owns it. Null while the model
    // has no driver. beforeOpen, when given, runs once the device exists and before it
    // opens (the device list announces the device there). A device whose opening throws
    // is closed, without sending, and deleted.
    QuorvelDevice* CreateDevice(QuorvelServer& server, ViewWindow& window,
                                const std::function<void()>& beforeOpen = nullptr) const;

private:
    const IDeviceClass* deviceClass;
    // Released in the reverse order.
    RefPtr<MIDI::Input> quorvelInput;
    RefPtr<MIDI::Output> quorvelOutput;
    RefPtr<MIDI::Input> tempoInput;
    RefPtr<MIDI::Output> osOutput;
    RefPtr<MIDI::Input> keyboardInput;
    std::string alias;
    int firmwareVersion = 0;
};
