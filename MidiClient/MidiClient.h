#pragma once
// One MIDI channel as a client with 257 parameters: the 128 controllers, pitch bend and
// the 128 notes. What the server sets goes out as channel messages on the manager's
// current output; channel messages that arrive for this channel update the parameters
// and are reported to the server as changes made in the host.
//
// Thread contract: the program's main thread only (BaseClient).
#include "BaseClient.h"

namespace MIDI {
class Output;
}

// What a channel client needs of its owner: the output it sends on.
class IMidiClientOwner {
public:
    virtual ~IMidiClientOwner() = default;
    // The current output, or null when none is selected; owned by the owner.
    virtual MIDI::Output* CurrentOutput() const = 0;
};

class MidiClient : public BaseClient<257> {
public:
    static constexpr int kPitchBend = 128;
    static constexpr int kFirstNote = 129;
    static constexpr int kLastParam = 256;

    // channel: 0 to 15 (MIDI channel 1 to 16). Named "Chan. <channel number>".
    MidiClient(int channel, IMidiClientOwner& owner);

    void GetName(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override;
    void GetSaveName(char* buffer) const override;
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    int GetNumPresets() const override { return 128; }
    int GetCurrentPreset(char* name) const override;
    void SetCurrentPreset(int preset) override;
    int GetParamControlHint(int index) const override;

    void HandleMidiEvent(const MIDI::Event& event) override;
    Quorvel::GUID InstanceGUID() const override;

    int Channel() const { return m_Channel; }

private:
    std::int32_t m_Channel;
    IMidiClientOwner& m_Owner;
    std::int32_t m_CurrentPreset = 0;
};
