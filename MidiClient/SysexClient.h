#pragma once
// A mixer client: a DAW-side peer exposes a mixer, or a set of host parameters, on one
// virtual port pair with the mixer System Exclusive protocol (SysexProtocol.h), and this
// client shows them to the server as 522 parameters. Offline until the peer announces
// itself: it then answers identity requests and takes the online message only. Online
// it is registered with the server like a plug-in.
//
// Thread contract: the program's main thread only (BaseClient). The virtual input's
// queues are filled on the MIDI service's read thread.
#include "BaseClient.h"
#include "midi/MIDISysex.h"
#include "midi/RefCounted.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MIDI {
class Input;
class Output;
} // namespace MIDI

class SysexClient : public BaseClient<522> {
public:
    // Opens both virtual ports named after the port; throws GeneralError when one cannot
    // be made. reply: the 15-byte identity reply.
    SysexClient(const std::string& portName, const std::string& type, const std::uint8_t* reply, bool mixer,
                const Quorvel::GUID& typeGUID, bool logic);
    ~SysexClient() override;

    void GetName(char* buffer) const override;
    void GetMfr(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override { return m_TypeGUID; }
    void GetSaveName(char* buffer) const override;
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    // -67: the client reports its preset moves itself.
    int GetNumPresets() const override { return -67; }
    // The last preset name; 1 once after each new name, else 0.
    int GetCurrentPreset(char* name) const override;
    void SetCurrentPreset(int preset) override;
    bool SupportsTransport(_Transport transport) const override;
    void OnTransport(_Transport transport, float value) override;
    int GetParamControlHint(int index) const override;

    // The server's requests while online, then the peer's messages, then the output flushed.
    void Update() override;
    // A channel message of the peer (taken only while online).
    void HandleMidiEvent(const MIDI::Event& event) override;
    // A System Exclusive message of the peer.
    virtual void HandleMidiEvent(const MIDI::Sysex& sysex);
    Quorvel::GUID InstanceGUID() const override;

    bool IsOnline() const { return IsConnected(); }
    const std::string& PortName() const { return m_PortName; }
    MIDI::Output* Output() const { return m_Output.get(); }
    MIDI::Input* Input() const { return m_Input.get(); }

private:
    void HandleOnlineEvent(int online, int buttons, const std::string& text);
    void HandleValueEvent(int index, const std::string& text);
    void HandleNameEvent(int index, const std::string& text);
    void HandlePresetChange(const std::string& text);
    void HandleDocumentEvent(int command, const std::string& text);
    void TransportRecieved(const MIDI::Event& event);
    bool IsButton(int index) const;

    std::string m_PortName;
    std::string m_DocumentName;
    MIDI::Sysex m_IdentityReply;
    RefPtr<MIDI::Output> m_Output;
    RefPtr<MIDI::Input> m_Input;
    std::vector<std::string> m_ValueTexts;
    std::vector<std::string> m_Names;
    std::string m_Type;
    std::string m_Mfr = "Haldmere";
    std::string m_SaveName;
    Quorvel::GUID m_TypeGUID;
    // GetCurrentPreset hands each new name to the library once, from a const call.
    mutable bool m_PresetChanged = false;
    std::string m_PresetName;
    bool m_Buttons = true;
    const bool m_Mixer;
    const bool m_Logic;
};
