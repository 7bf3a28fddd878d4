#pragma once
// The Solvane: eight touch-sensitive endless encoders with LED rings, eight lit
// buttons, a touch-sensitive crossfader and a dial, page, learn, view and group
// buttons; no display. It is reached over USB only, as a stream of controllers: data 1
// names the control, data 2 carries its value (the crossfader's 0 to 255).
//
// Thread contract: server thread only, as every device (QuorvelDevice).
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QuorvelDevice.h"
#include "server/devices/solvane/EncoderStepFilter.h"

class SolvaneControlTable : public MIDIControlTable {
public:
    // Encoder steps filtered and accelerated; while the dial is touched only every
    // second dial message moves.
    QuorvelEvent Translate(const MIDI::Event& event) const override;
    // A controller of channel 1; ring mode settings (values of 128 and above) go to
    // their own controllers, lit buttons to 127. Codes without a controller get -1,
    // which nothing sends.
    MIDI::Event Translate(const QuorvelEvent& event) const override;
    // The filtered step of slot (0 the dial, 1 to 8 the encoders) under the user's
    // acceleration setting.
    int HandleEncoder(int slot, int step, std::uint64_t timestamp) const;

private:
    mutable EncoderStepFilter filter;
    mutable bool dialTouched = false;
    mutable bool halfSpeedToggle = false;
};

class SolvaneQuorvelDevice : public QuorvelDevice {
public:
    // The ring values of the nine ring segments.
    static constexpr int LED_TABLE[9] = {23, 34, 45, 56, 67, 78, 89, 100, 111};
    static constexpr int MIXER_BLOCK = 48;

    SolvaneQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window);
    ~SolvaneQuorvelDevice() override;

    // A mixer's groups of eight in the order 3, 2, 1, 6, 5, 4 of every 48 parameters;
    // other clients get the base layout.
    void SetMappingToClientDefault(Mapping& mapping) const override;
    MappingInterface* CreateMappingInterface(Mapping& mapping) override;
    // The ring value of a normalised parameter value.
    int EncoderLEDValue(float value) const override;
    DeviceInterface* CreateDefaultInterface() override;
    BrowserInterface* CreateBrowserInterface() override;

    // The parameter laid out at i of a mixer's default layout.
    static int MixerParameter(int i);
};
