/*
 * Bridges a host's controller protocol and a client connection over a pair of virtual MIDI ports.
 * Update drains the input: channel messages become parameter and transport changes, while sysex
 * messages carry identity, online state, names and texts. The peer's online command makes the
 * connection and its offline command ends it; while offline, only identity requests and online
 * commands are acted on. In the other direction, SetParamValue, SetCurrentPreset and OnTransport
 * encode the server's wishes as channel messages. m_Buttons, set by the online command, decides on
 * both paths which parameters act as switches.
 */
#include "SysexClient.h"

#include "SDK/include/Connection.h"
#include "SysexProtocol.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/StringUtils.h"
#include "midi/coremidi/MidiVirtualPorts.h"

#include <algorithm>
#include <cstring>

using namespace SysexProtocol;

namespace {

constexpr char kInstanceGUID[] = "{25BF13C4-DFC1-46B5-9393-15A03006A560}";
// The Reason mixer's port: its navigation hints differ from Logic's.
constexpr char kReasonMixerPort[] = "Quorvel Propellerhead Mixer";
constexpr int kBankUp = 512, kBankDown = 513, kTrackUp = 514, kTrackDown = 515;
constexpr float kMaxTempo = 16383.0f;  // two data bytes
constexpr std::size_t kPresetNameBuffer = 512;
constexpr std::size_t kValueTextMax = 32;

bool IsParam(int index)
{
    return index >= 0 && index < kNumParams;
}

} // namespace

// reply must point to kIdentityReplySize bytes. The port name also serves as the first document
// name and save name, until the peer sends a document name.
SysexClient::SysexClient(const std::string& portName, const std::string& type, const std::uint8_t* reply, bool mixer,
                         const Quorvel::GUID& typeGUID, bool logic)
    : m_PortName(portName),
      m_DocumentName(portName),
      m_IdentityReply(reply, kIdentityReplySize),
      m_Output(RefPtr<MIDI::Output>::Adopt(MIDI::OpenVirtualOutput(portName))),
      m_Input(RefPtr<MIDI::Input>::Adopt(MIDI::OpenVirtualInput(portName))),
      m_ValueTexts(kNumParams),
      m_Names(kNumParams),
      m_Type(type),
      m_SaveName(portName),
      m_TypeGUID(typeGUID),
      m_Mixer(mixer),
      m_Logic(logic)
{
    if (mixer) {
        m_Names[kBankUp] = "Bank Up";
        m_Names[kBankDown] = "Bank Down";
        m_Names[kTrackUp] = "Track Up";
        m_Names[kTrackDown] = "Track Down";
        m_Names[kMaster] = "Master";
    } else {
        // Without a mixer, the two bank indices step tracks instead, and GetParamControlHint gives
        // them the hints that a Logic mixer has on its track indices.
        m_Names[kBankUp] = "Track Up";
        m_Names[kBankDown] = "Track Down";
    }
}

SysexClient::~SysexClient()
{
    // Done here, while the ports and texts still exist: once the base class destructor runs, this
    // class's members are gone and its overrides can no longer be reached.
    Disconnect();
}

void SysexClient::GetName(char* buffer) const
{
    CopyText(m_DocumentName, buffer, kMaxInstanceName);
}

void SysexClient::GetMfr(char* buffer) const
{
    CopyText(m_Mfr, buffer, kMaxInstanceName);
}

void SysexClient::GetType(char* buffer) const
{
    CopyText(m_Type, buffer, kMaxInstanceName);
}

void SysexClient::GetSaveName(char* buffer) const
{
    CopyText(m_SaveName, buffer, kMaxInstanceName);
}

Quorvel::GUID SysexClient::InstanceGUID() const
{
    // The same for every SysexClient; the type GUID given to the constructor is what tells them
    // apart.
    return Quorvel::GUID(kInstanceGUID);
}

bool SysexClient::IsButton(int index) const
{
    // The answer depends on m_Buttons, so the same index can be a switch in one session and
    // continuous in the next.
    return index >= 0 && index < kHostParams && IsOddBlock(index) && m_Buttons;
}

bool SysexClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    if (!IsParam(index))
        return true;
    info.SetName(m_Names[index].c_str());
    info.min = 0;
    if (IsButton(index)) {
        info.max = 1;
        info.step = 1;
    } else if (index < kHostParams || index == kMaster) {
        info.max = 127;
    } else {
        info.max = 1;
        info.step = 0;
    }
    return true;
}

float SysexClient::GetParamValue(int index, char* text)
{
    if (!IsParam(index))
        return 0.0f;
    // The text is what the peer last sent through HandleValueEvent, not one formatted from the
    // value. The remaining indices show a single space.
    if (text)
        CopyText(index < kHostParams || index == kMaster ? m_ValueTexts[index] : " ", text, kValueTextMax);
    return float(m_Values[index] / 127.0);
}

void SysexClient::SetParamValue(int index, float value)
{
    if (index < 0 || index > kNumParams)
        return;
    const std::uint64_t time = LastEventTime();
    MIDI::Output* output = m_Output.get();
    if (index < kHostParams) {
        // A button sends just 1 or 0 and leaves m_Values as it was; a continuous parameter stores
        // its new value as well as sending it.
        int data = value > 0.0f ? 1 : 0;
        if (!IsButton(index)) {
            data = ToDataValue(value);
            m_Values[index] = data;
        }
        const int host = QuorvelIdxToHostIdx(index);
        // The host index is split into a channel and a 7-bit controller number: host index 300
        // goes out on channel nibble 2 as controller 44.
        Send(output, 0xB0 | ((host >> 7) & 0x0F), host & 0x7F, data, time);
    } else if (index == kMaster) {
        m_Values[index] = ToDataValue(value);
        // Status 0x80 is also what OnTransport sends for play; the note number kMasterNote marks
        // this one as the master value.
        Send(output, 0x80, kMasterNote, m_Values[index], time);
    } else {
        // Navigation parameters go out as notes counted from kHostParams, the same offset that
        // HandleMidiEvent adds back for an incoming 0x90.
        Send(output, 0x90, index - kHostParams, value > 0.0f ? 1 : 0, time);
    }
    output->Flush();
}

int SysexClient::GetCurrentPreset(char* name) const
{
    if (name)
        CopyText(m_PresetName, name, kPresetNameBuffer - 1);
    const int changed = m_PresetChanged ? 1 : 0;
    // Reading takes the flag, even when name is null: the result is 1 once after a change of name
    // and 0 until the next one. It is a change flag, not a preset number.
    m_PresetChanged = false;
    return changed;
}

void SysexClient::SetCurrentPreset(int preset)
{
    // The magnitude's low four bits, and 16 for a step back.
    const std::uint32_t magnitude = preset < 0 ? 0u - std::uint32_t(preset) : std::uint32_t(preset);
    // A step of 3 sends 3 and a step of -3 sends 3 + 16 = 19. The magnitude is negated as
    // unsigned, because negating the lowest int would overflow.
    Send(m_Output.get(), 0xC0, int(magnitude & 0x0F) + (preset < 0 ? 16 : 0), 0);
}

bool SysexClient::SupportsTransport(_Transport transport) const
{
    return transport >= TRANSPORT_PLAY && transport <= TRANSPORT_TEMPO;
}

void SysexClient::OnTransport(_Transport transport, float value)
{
    MIDI::Output* output = m_Output.get();
    // The low four bits of the status name the transport function, so they must agree with what
    // the peer expects. Forward and rewind also send their release as 0, while stop sends nothing
    // for a value of 0.
    switch (transport) {
    case TRANSPORT_PLAY:
        Send(output, 0x80, 0, 1);
        break;
    case TRANSPORT_STOP:
        if (value > 0.0f)
            Send(output, 0x81, 0, 1);
        break;
    case TRANSPORT_RECORD:
        Send(output, 0x85, 0, 1);
        break;
    case TRANSPORT_LOOP:
        Send(output, 0x84, 0, 1);
        break;
    case TRANSPORT_FORWARD:
        Send(output, 0x82, 0, value > 0.0f ? 1 : 0);
        break;
    case TRANSPORT_REWIND:
        Send(output, 0x83, 0, value > 0.0f ? 1 : 0);
        break;
    case TRANSPORT_TEMPO: {
        // Two data bytes: a tempo outside them (or not a number) is held at their ends.
        const unsigned tempo = value > 0.0f ? unsigned(std::min(value, kMaxTempo)) : 0u;
        // High seven bits first: a tempo of 300 goes out as 2 and 44, since 2 * 128 + 44 = 300.
        Send(output, 0x86, int(tempo >> 7), int(tempo & 0x7F));
        break;
    }
    default:
        break;
    }
}

int SysexClient::GetParamControlHint(int index) const
{
    // Track steps for every mixer but Reason's.
    const bool logicMixer = m_Mixer && m_PortName != kReasonMixerPort;
    if (index >= 0 && index < kHostParams)
        return IsOddBlock(index) && m_Buttons ? 2 : 1;
    switch (index) {
    case kBankUp:
        // The Logic mixer and the Reason mixer take hints 3 and 4 in opposite order for the same
        // two indices.
        return !m_Mixer ? 6 : m_Logic ? 4 : 3;
    case kBankDown:
        return !m_Mixer ? 5 : m_Logic ? 3 : 4;
    case kTrackUp:
        return logicMixer ? 6 : 0;
    case kTrackDown:
        return logicMixer ? 5 : 0;
    case kMaster:
        return m_Mixer ? 7 : 0;
    case kTrackFeedback:
        return m_Mixer ? 8 : 0;
    default:
        return IsParam(index) ? (m_Buttons ? 2 : 1) : 0;
    }
}

void SysexClient::Update()
{
    if (IsOnline())
        BaseClient::Update();
    // The queue is emptied even while offline, so that old messages do not pile up and replay
    // after the next connection.
    while (m_Input->Poll()) {
        const MIDI::Event event = m_Input->Pop();
        if (IsOnline())
            HandleMidiEvent(event);
    }
    // Read without an online test, because the command that brings the client online arrives here.
    while (m_Input->PollSysex())
        HandleMidiEvent(m_Input->PopSysex());
    // OnTransport and SetCurrentPreset do not flush what they send; this call does it for them.
    m_Output->Flush();
}

void SysexClient::HandleMidiEvent(const MIDI::Event& event)
{
    if (!IsOnline())
        return;
    const int channel = int(event.status & 0x0F);
    const int a = event.data1;
    const int b = event.data2;
    switch (event.status & 0xF0) {
    case 0x80:
        TransportRecieved(event);
        break;
    case 0x90:
        // The peer sends switches as 0 or 1; times 127, a 1 becomes full scale, which
        // GetParamValue reads as 1.0.
        ParamRecieved(kHostParams + a, b * 127);
        break;
    case 0xA0:
    case 0xB0:
    case 0xC0:
    case 0xD0:
    case 0xE0:
        // Channels 1 and 2 carry continuous parameters; the others are buttons while the
        // peer asks for them.
        ParamRecieved(HostIdxToQuorvelIdx(0, channel, a), channel <= 1 || !m_Buttons ? b : b * 127);
        break;
    default:
        break;
    }
}

void SysexClient::TransportRecieved(const MIDI::Event& event)
{
    const int note = event.data1;
    const int velocity = event.data2;
    // The note number is judged before the channel: the master and track notes are taken first,
    // and just the remaining notes are read as transport, chosen by the status byte's low bits.
    if (note == kMasterNote) {
        ParamRecieved(kMaster, velocity);
    } else if (note >= kFirstTrackNote && note <= kLastTrackNote) {
        // Velocity 0 is ignored. The factor 127 cancels the division in GetParamValue, so the
        // fourth track note, offset 3, becomes 381 and reads back as 3.0.
        if (velocity >= 1)
            ParamRecieved(kTrackFeedback, (note - kFirstTrackNote) * 127);
    } else if (const int transport = TransportForChannel(int(event.status & 0x0F)); transport >= 0 && m_Connection) {
        m_Connection->SendTransport(_Transport(transport), float(velocity));
    }
}

void SysexClient::HandleMidiEvent(const MIDI::Sysex& sysex)
{
    // Answered whether or not a connection exists, and flushed at once instead of waiting for the
    // end of Update.
    if (IsIdentityRequest(sysex)) {
        m_Output->Write(m_IdentityReply);
        m_Output->Flush();
        return;
    }
    if (!IsMakerCommand(sysex))
        return;
    const int command = sysex.bytes[4];
    const int a = sysex.bytes[5];
    const int b = sysex.bytes[6];
    const std::string text = ReadStringFromSysex(sysex);
    // Must come before the online test below: while offline, this is the command that can make the
    // connection.
    if (command == CMD_ONLINE) {
        HandleOnlineEvent(a, b, text);
        return;
    }
    if (!IsOnline())
        return;
    switch (command) {
    case CMD_VALUE_TEXT:
        HandleValueEvent(HostIdxToQuorvelIdx(0, a, b), text);
        break;
    case CMD_PARAM_NAME:
        HandleNameEvent(HostIdxToQuorvelIdx(1, a, b), text);
        break;
    case CMD_NAV_TEXT:
        HandleValueEvent(HostIdxToQuorvelIdx(2, a, b), text);
        break;
    case CMD_PRESET_NAME:
        HandlePresetChange(text);
        break;
    case CMD_DOCUMENT_NAME:
    case CMD_INSTANCE_NAME:
    case CMD_TYPE:
        HandleDocumentEvent(command, text);
        break;
    default:
        break;
    }
}

void SysexClient::HandleOnlineEvent(int online, int buttons, const std::string& text)
{
    if (online == 1) {
        // The flag is inverted on the wire: 0 asks for buttons. It is set before Connect so that
        // parameter queries made from then on see the right kind.
        m_Buttons = buttons == 0;
        m_Mfr = text;
        Connect();
        if (m_Connection)
            for (int index = kHostParams; index < kNumParams; ++index)
                m_Connection->ParamInfoChanged(index);
    } else if (online == 0) {
        Disconnect();
        // A new registration then shows the save name.
        m_DocumentName.clear();
    }
}

void SysexClient::HandleValueEvent(int index, const std::string& text)
{
    // Unchanged text sends no event. HandleMidiEvent calls this after its online test, and the use
    // of m_Connection below rests on that.
    if (!IsParam(index) || m_ValueTexts[index] == text)
        return;
    m_ValueTexts[index] = text;
    m_Connection->SendEvent(index, false);
}

void SysexClient::HandleNameEvent(int index, const std::string& text)
{
    // Limited to the host's parameters, so the peer cannot rename the navigation and master
    // entries named in the constructor.
    if (index < 0 || index >= kHostParams || m_Names[index] == text)
        return;
    m_Names[index] = text;
    m_Connection->ParamInfoChanged(index);
}

void SysexClient::HandlePresetChange(const std::string& text)
{
    if (m_PresetName == text)
        return;
    m_PresetName = text;
    // Stays set until GetCurrentPreset reads it; several changes before that count as one, with
    // the latest name.
    m_PresetChanged = true;
}

void SysexClient::HandleDocumentEvent(int command, const std::string& text)
{
    const std::string trimmed = Trim(text);
    if (command == CMD_DOCUMENT_NAME) {
        if (trimmed.empty() || trimmed == m_DocumentName)
            return;
        // The save name follows the document, and it is set before the connection is told, so a
        // query made in answer sees the new name. Default mappings are reloaded after that.
        m_DocumentName = m_SaveName = trimmed;
        m_Connection->ClientInfoChanged();
        m_Connection->ReloadAllDefaultMappings();
        m_Connection->SetAutoFocus();
    } else if (command == CMD_INSTANCE_NAME) {
        // Compared by its first kMaxInstanceName characters, so a longer name sent again matches a
        // stored name that was cut to that length.
        if (trimmed.empty() || trimmed.substr(0, kMaxInstanceName) == m_InstanceName)
            return;
        SaveInstanceName(trimmed.c_str());
        m_Connection->InstanceNameChanged();
    } else if (command == CMD_TYPE) {
        // Unlike the two names, an empty or repeated type is accepted and reported.
        m_Type = trimmed;
        m_Connection->ClientInfoChanged();
    }
}
