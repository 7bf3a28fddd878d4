#pragma once
// One detected unit: its class, its ports and its alias. A value: copying takes a
// reference on every port and destroying releases them (the keyboard input first, the
// Quorvel-port input last); the last reference closes a port.
//
// Thread contract: made and used on the server thread.
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/RefCounted.h"

#include <string>

class IDeviceClass;

class DeviceInstance {
public:
    // Takes a reference on output; the other ports start empty and the version at 0.
    DeviceInstance(const IDeviceClass& deviceClass, MIDI::Output* output, const std::string& alias);

    const IDeviceClass& GetClass() const { return *deviceClass; }
    const std::string& GetAlias() const { return alias; }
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
