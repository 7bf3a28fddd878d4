#pragma once
// The offline pages of a Kestrum keyboard's fader port, shown while its faders are in
// MIDI/Ableton mode: the help text says to press the Mixer button when a mixer client
// runs, else to set up the software.
//
// Thread contract: server thread only.
#include "server/devices/kestrum/VekOfflineInterface.h"

class Vek25FaderOfflineInterface : public VekOfflineInterface {
public:
    static constexpr const char* NOTICE = "Faders are in MIDI/Ableton mode...";

    explicit Vek25FaderOfflineInterface(QuorvelDevice& device) : Vek25FaderOfflineInterface(device, 25) {}

    std::string HelpText() const override;

protected:
    Vek25FaderOfflineInterface(QuorvelDevice& device, int keys)
        : VekOfflineInterface(device, keys, NOTICE, VekFaderSection)
    {
    }
};

class Vek49FaderOfflineInterface : public Vek25FaderOfflineInterface {
public:
    explicit Vek49FaderOfflineInterface(QuorvelDevice& device) : Vek25FaderOfflineInterface(device, 49) {}
};

class Vek61FaderOfflineInterface : public Vek25FaderOfflineInterface {
public:
    explicit Vek61FaderOfflineInterface(QuorvelDevice& device) : Vek25FaderOfflineInterface(device, 61) {}
};
