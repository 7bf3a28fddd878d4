#pragma once
// The program as a HUI control surface on the virtual port pair "Quorvel HUI": towards
// the server a client of 43 parameters (eight strips of V-pot, mute, volume, record arm
// and solo, and three banking controls); towards the host the switch, fader and V-pot
// messages of a surface, and the host's LED, fader, V-pot ring and name feedback.
// Registered with the server only while the host pings (or the heartbeat is ignored).
//
// Thread contract: the program's main thread only (BaseClient). The virtual input's
// queues are filled on the MIDI service's read thread.
#include "BaseClient.h"
#include "midi/MIDISysex.h"
#include "midi/RefCounted.h"

#include <string>

namespace MIDI {
class Input;
class Output;
} // namespace MIDI

class HUIClient : public BaseClient<43> {
public:
    static constexpr const char* kPortName = "Quorvel HUI";
    static constexpr int kStrips = 8;
    static constexpr int kMute = 8, kVolume = 16, kArm = 24, kSolo = 32;
    static constexpr int kBank = 40, kBankLeft = 41, kBankRight = 42;
    static constexpr int kNumPresets = 7;
    // Without a ping for longer than this the host no longer talks HUI.
    static constexpr std::uint64_t kHeartbeatNanos = 5000000000ull;

    // Opens both virtual ports; throws GeneralError when one cannot be made.
    HUIClient();
    ~HUIClient() override;

    void GetName(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override;
    void GetSaveName(char* buffer) const override;
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    int GetNumPresets() const override { return kNumPresets; }
    int GetCurrentPreset(char* name) const override;
    void SetCurrentPreset(int preset) override;
    bool SupportsTransport(_Transport transport) const override;
    void OnTransport(_Transport transport, float value) override;
    void TouchParam(int index, bool begin) override;
    int GetParamControlHint(int index) const override;

    // Heartbeat, the server's requests, the host's feedback, then the output flushed.
    void Update() override;
    // Feedback from the host (channel 1).
    void HandleMidiEvent(const MIDI::Event& event) override;
    // Scribble-strip names from the host.
    void HandleMidiEvent(const MIDI::Sysex& sysex);
    Quorvel::GUID InstanceGUID() const override;

    void SetIgnoreHeartbeat(bool ignore) { m_IgnoreHeartbeat = ignore; }
    void BankLeft();
    void BankRight();
    // Store the host's V-pot feedback of a strip; a change is reported to the server.
    void PanReceived(int strip, int position);
    void SendReceived(int strip, int level);
    // Renames a strip (trimmed); the server re-reads its five parameters.
    void SetChannelName(int strip, const char* text);
    void NameParameter(Quorvel::ParamInfo& info, int index, int first, const char* suffix) const;
    // The V-pot's value, and its text when text is not null.
    float GetPanValue(int strip, char* text) const;
    float GetSendValue(int strip, char* text) const;

    MIDI::Output* Output() const { return m_Output.get(); }
    MIDI::Input* Input() const { return m_Input.get(); }

private:
    // Press and release of a port in a zone, as a surface sends a button.
    void PressAndRelease(int zone, int port, std::uint64_t time);
    void Press(int zone, int port, bool down, std::uint64_t time);
    void HandleLed(int value);

    RefPtr<MIDI::Output> m_Output;
    RefPtr<MIDI::Input> m_Input;
    std::int32_t m_Pan[kStrips];
    std::int32_t m_Send[kStrips];
    std::string m_Names[kStrips];
    std::int32_t m_Zone = -1;
    std::int32_t m_Assignment = 0;
    std::uint64_t m_LastPing = 0;
    bool m_IgnoreHeartbeat = false;
};
