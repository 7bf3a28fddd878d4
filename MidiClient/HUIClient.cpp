/*
 * Translates between the server's 43 parameters and the controller messages of a HUI surface.
 * Update drives both directions on each tick: it decides from the host's pings whether to stay
 * connected, lets the connection apply the server's requests, which go out through methods such as
 * SetParamValue and OnTransport, then reads the host's feedback and flushes the output. Feedback
 * fills the values, pan positions, send levels and names that the server reads back. Switches are
 * addressed in two steps, a zone and then a port, so the last received zone is kept in m_Zone
 * until the next one.
 */
#include "HUIClient.h"

#include "SDK/include/Connection.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/StringUtils.h"
#include "midi/coremidi/MidiVirtualPorts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kTypeGUID[] = "{7D9DCD74-562A-491C-A248-C9C8C83BD31B}";
constexpr char kInstanceGUID[] = "{09342682-351C-4E80-87C3-D5667919CD73}";

// The V-pot assignments: name and the port of the assignment zone that selects it.
struct Assignment {
    const char* name;
    int port;
};
// The position in this table is the preset number. GetParamValue treats the first two as pan and
// the rest as sends, so a new pan entry must stay in front and change that test.
constexpr Assignment kAssignments[HUIClient::kNumPresets] = {
    {"Pan", 2}, {"Pan R", 2}, {"Send A", 7}, {"Send B", 6}, {"Send C", 5}, {"Send D", 4}, {"Send E", 3}};
constexpr const char* kPanTexts[11] = {"<100", "<80", "<60", "<40", "<20", "<0>",
                                       "20>",  "40>", "60>", "80>", "100>"};

// Controllers of the protocol, every message on channel 1.
constexpr std::uint32_t kControl = 0xB0;
constexpr int kZoneOut = 0x0F, kPortOut = 0x2F, kZoneIn = 0x0C, kLedIn = 0x2C;
constexpr int kVPotOut = 0x40, kVPotRingIn = 0x10, kFaderLow = 0x20;
// Added to a port number for a press: 0x42 is port 2 going down, 0x02 the same port released.
constexpr int kPortDown = 0x40;
// Zones besides the strips (0 to 7), and their ports.
constexpr int kBankZone = 0x0A, kBankLeftPort = 1, kBankRightPort = 3;
constexpr int kAssignZone = 0x0B;
constexpr int kTransportZone = 0x0E;
constexpr int kMutePort = 2, kSoloPort = 3, kArmPort = 7, kTouchPort = 0;
constexpr int kRewindPort = 1, kForwardPort = 2, kStopPort = 3, kPlayPort = 4, kRecordPort = 5;
// Sends arrive as these V-pot ring values; every other value is a pan position + 1.
constexpr int kFirstSendRing = 0x21, kLastSendRing = 0x2A;

constexpr std::uint8_t kNameHeader[7] = {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10};
constexpr std::size_t kNameEntry = 5;  // strip and four characters
// Header 7, one entry 5 and the closing byte 1 make 13.
constexpr std::size_t kMinNameMessage = 13;

// Counts the terminator, so value texts are cut at 32 characters and the caller's buffer must hold
// 33 bytes.
constexpr std::size_t kValueTextBuffer = 33;
constexpr std::size_t kPresetNameBuffer = 512;

bool IsStrip(int strip)
{
    return strip >= 0 && strip < HUIClient::kStrips;
}

// Rejects the constructor's filler as well as the -1 that a ring value with a zero low nibble
// gives, so kPanTexts is indexed with 0 to 10.
bool KnownPan(int position)
{
    return position >= 0 && position <= 10;
}

const char* AssignmentName(int assignment)
{
    return assignment >= 0 && assignment < HUIClient::kNumPresets ? kAssignments[assignment].name : "";
}

void WriteText(char* text, const char* value)
{
    if (text)
        std::snprintf(text, kValueTextBuffer, "%s", value);
}

void WriteNumber(char* text, int value)
{
    if (text)
        std::snprintf(text, kValueTextBuffer, "%d", value);
}

} // namespace

HUIClient::HUIClient()
    : m_Output(RefPtr<MIDI::Output>::Adopt(MIDI::OpenVirtualOutput(kPortName))),
      m_Input(RefPtr<MIDI::Input>::Adopt(MIDI::OpenVirtualInput(kPortName)))
{
    // Every byte 0x43: a position that is not known yet.
    std::memset(m_Pan, 0x43, sizeof m_Pan);
    std::fill(std::begin(m_Send), std::end(m_Send), -1);
    SaveInstanceName("HUI");
    // Strips are called 1 to 8 until the host sends names. No connection exists yet, so the server
    // is not notified.
    for (int strip = 0; strip < kStrips; ++strip)
        SetChannelName(strip, std::to_string(strip + 1).c_str());
}

HUIClient::~HUIClient()
{
    // Done here while the object is still a whole HUIClient with its ports open; the base
    // destructor's own call then finds no connection and returns.
    Disconnect();
}

void HUIClient::GetName(char* buffer) const
{
    CopyText("HUI", buffer, kMaxInstanceName);
}

void HUIClient::GetType(char* buffer) const
{
    CopyText("HUI Mixer", buffer, kMaxInstanceName);
}

Quorvel::GUID HUIClient::GetGUID() const
{
    return Quorvel::GUID(kTypeGUID);
}

void HUIClient::GetSaveName(char* buffer) const
{
    CopyText("HUIClient", buffer, kMaxInstanceName);
}

Quorvel::GUID HUIClient::InstanceGUID() const
{
    return Quorvel::GUID(kInstanceGUID);
}

void HUIClient::NameParameter(Quorvel::ParamInfo& info, int index, int first, const char* suffix) const
{
    const int strip = index - first;
    // A strip without a name gets an empty parameter name and no suffix. Index 18 with first 16 is
    // strip 2, named "3 Vol" by default.
    if (!IsStrip(strip) || m_Names[strip].empty()) {
        info.SetName("");
        return;
    }
    info.SetName((m_Names[strip] + " " + (suffix ? suffix : "")).c_str());
}

bool HUIClient::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    const auto range = [&info](int min, int max, int step) {
        info.min = min;
        info.max = max;
        info.step = step;
    };
    // Indices outside the table also return true, with info left as the caller filled it.
    if (index < 0 || index > kBankRight)
        return true;
    // Each branch tests just its upper bound and relies on the ones before it, so the order must
    // follow the parameter groups.
    if (index < kMute) {
        NameParameter(info, index, 0, AssignmentName(m_Assignment));
        range(0, 0, 0);
    } else if (index < kVolume) {
        NameParameter(info, index, kMute, "Mute");
        range(0, 0, 0);
    } else if (index < kArm) {
        NameParameter(info, index, kVolume, "Vol");
    } else if (index < kSolo) {
        NameParameter(info, index, kArm, "Arm");
        range(0, 0, 0);
    } else if (index < kBank) {
        NameParameter(info, index, kSolo, "Solo");
        range(0, 0, 0);
    } else if (index == kBank) {
        info.SetName("Bank +/-");
        info.min = -1;
        info.max = 1;
    } else {
        info.SetName(index == kBankLeft ? "Bank Left" : "Bank Right");
        info.max = 1;
        info.step = 0;
    }
    return true;
}

float HUIClient::GetPanValue(int strip, char* text) const
{
    if (!IsStrip(strip))
        return 0.0f;
    const int position = m_Pan[strip];
    if (!KnownPan(position)) {
        WriteText(text, ">0<");
        return 0.5f;
    }
    WriteText(text, kPanTexts[position]);
    return float(position / 10.0);
}

float HUIClient::GetSendValue(int strip, char* text) const
{
    if (!IsStrip(strip))
        return 0.0f;
    // Levels run from 0 to 9, so 9 reads as 1.0 and 3 as about 0.33. Once a level has arrived, pan
    // positions no longer show here.
    if (m_Send[strip] >= 0) {
        WriteNumber(text, m_Send[strip]);
        return float(m_Send[strip] / 9.0);
    }
    // No level yet: the strip shows its pan position.
    const int position = m_Pan[strip];
    if (!KnownPan(position)) {
        WriteText(text, "0");
        return 0.0f;
    }
    WriteNumber(text, position);
    return float(position / 10.0);
}

float HUIClient::GetParamValue(int index, char* text)
{
    if (index < 0 || index > kBankRight)
        return 0.0f;
    if (index < kMute)
        return m_Assignment <= 1 ? GetPanValue(index, text) : GetSendValue(index, text);
    const int value = m_Values[index];
    if (index >= kBank) {
        WriteText(text, value > 0 ? "Bank" : "-");
        return 0.5f;
    }
    if (index < kVolume)
        WriteText(text, value > 0 ? "Mute" : "-");
    else if (index < kArm)
        WriteNumber(text, value);
    else if (index < kSolo)
        WriteText(text, value > 0 ? "Armed" : "-");
    else
        WriteText(text, value > 0 ? "Solo" : "-");
    return float(value / 127.0);
}

void HUIClient::Press(int zone, int port, bool down, std::uint64_t time)
{
    // The zone must go first, because the port message carries no zone of its own. Pressing mute
    // on strip 3 is 0x0F with 3, then 0x2F with 0x42.
    Send(m_Output.get(), kControl, kZoneOut, zone, time);
    Send(m_Output.get(), kControl, kPortOut, (down ? kPortDown : 0) | port, time);
}

void HUIClient::PressAndRelease(int zone, int port, std::uint64_t time)
{
    Press(zone, port, true, time);
    Press(zone, port, false, time);
}

void HUIClient::BankLeft()
{
    PressAndRelease(kBankZone, kBankLeftPort, 0);
}

void HUIClient::BankRight()
{
    PressAndRelease(kBankZone, kBankRightPort, 0);
}

void HUIClient::SetParamValue(int index, float value)
{
    const std::uint64_t time = LastEventTime();
    if (index >= 0 && index < kMute) {
        // Only a relative step turns a V-pot: sign and magnitude, 64 meaning clockwise.
        if (value > 1.0f) {
            // 130 is a step of 2 and sends 66; 126 is a step of -2 and sends 2.
            const int step = RelativeStep(value);
            Send(m_Output.get(), kControl, kVPotOut + index, step > 0 ? 64 + step : -step, time);
        }
    } else if (index >= kMute && index < kVolume) {
        // A click whatever the value. The stored state is left alone until the host's LED message
        // reports the result through HandleLed.
        PressAndRelease(index - kMute, kMutePort, time);
    } else if (index >= kVolume && index < kArm) {
        const int strip = index - kVolume;
        // Faders are stored at once, unlike the switches. The data value goes out as the high part
        // and the low part is 0: 0.5 sends 64 and then 0.
        m_Values[index] = ToDataValue(value);
        Send(m_Output.get(), kControl, strip, m_Values[index], time);
        Send(m_Output.get(), kControl, kFaderLow + strip, 0, time);
    } else if (index >= kArm && index < kSolo) {
        Press(index - kArm, kArmPort, true, time);
    } else if (index >= kSolo && index < kBank) {
        PressAndRelease(index - kSolo, kSoloPort, time);
    } else if (index == kBank) {
        if (value == 0.0f) {
            BankLeft();
        } else if (value == 1.0f) {
            BankRight();
        } else if (!std::isnan(value)) {
            // Other values are steps around 128: 129 pages right and 127 left, by one bank
            // whatever the size of the step. A fraction such as 0.5 becomes -128, below -62, and
            // does nothing.
            const int step = int(std::trunc(std::clamp(value, -1000.0f, 1000.0f))) - 128;
            if (step > 0)
                BankRight();
            else if (step >= -62)
                BankLeft();
        }
    } else if (index == kBankLeft && value > 0.0f) {
        BankLeft();
    } else if (index == kBankRight && value > 0.0f) {
        BankRight();
    }
    m_Output->Flush();
}

int HUIClient::GetCurrentPreset(char* name) const
{
    if (name && m_Assignment >= 0 && m_Assignment < kNumPresets)
        std::snprintf(name, kPresetNameBuffer, "%s", kAssignments[m_Assignment].name);
    return m_Assignment;
}

void HUIClient::SetCurrentPreset(int preset)
{
    // Kept even when outside the table: no button is sent then, and the V-pots get an empty
    // suffix.
    m_Assignment = preset;
    if (preset >= 0 && preset < kNumPresets)
        PressAndRelease(kAssignZone, kAssignments[preset].port, 0);
    if (m_Connection)
        for (int strip = 0; strip < kStrips; ++strip)
            m_Connection->ParamInfoChanged(strip);
}

bool HUIClient::SupportsTransport(_Transport transport) const
{
    switch (transport) {
    case TRANSPORT_PLAY:
    case TRANSPORT_STOP:
    case TRANSPORT_RECORD:
    case TRANSPORT_FORWARD:
    case TRANSPORT_REWIND:
        return true;
    default:
        return false;
    }
}

void HUIClient::OnTransport(_Transport transport, float value)
{
    if (!SupportsTransport(transport))
        return;
    MIDI::Output* output = m_Output.get();
    Send(output, kControl, kZoneOut, kTransportZone);
    switch (transport) {
    case TRANSPORT_PLAY:
        // Play and record send a full click whatever the value, while stop, forward and rewind
        // follow it and can be held down.
        Send(output, kControl, kPortOut, kPortDown | kPlayPort);
        Press(kTransportZone, kPlayPort, false, 0);
        break;
    case TRANSPORT_STOP:
        Send(output, kControl, kPortOut, (value != 0.0f ? kPortDown : 0) | kStopPort);
        break;
    case TRANSPORT_RECORD:
        Send(output, kControl, kPortOut, kPortDown | kRecordPort);
        Press(kTransportZone, kRecordPort, false, 0);
        break;
    case TRANSPORT_FORWARD:
        Send(output, kControl, kPortOut, (value > 0.0f ? kPortDown : 0) | kForwardPort);
        break;
    case TRANSPORT_REWIND:
        Send(output, kControl, kPortOut, (value > 0.0f ? kPortDown : 0) | kRewindPort);
        break;
    default:
        break;
    }
}

void HUIClient::TouchParam(int index, bool begin)
{
    if (index >= kVolume && index < kArm)
        Press(index - kVolume, kTouchPort, begin, LastEventTime());
}

int HUIClient::GetParamControlHint(int index) const
{
    if (index < 0 || index > kBankRight)
        return 0;
    if (index < kMute || (index >= kVolume && index < kArm) || index == kBank)
        return 1;
    if (index == kBankLeft)
        return 4;
    if (index == kBankRight)
        return 3;
    return 2;
}

void HUIClient::Update()
{
    // With the heartbeat ignored the client connects on the next tick and stays connected.
    // Otherwise a ping connects it in HandleMidiEvent, and more than five seconds without one
    // disconnects it here.
    if (!m_Connection && m_IgnoreHeartbeat)
        Connect();
    else if (m_Connection && !m_IgnoreHeartbeat && MIDI::GetTimestamp() - m_LastPing > kHeartbeatNanos)
        Disconnect();
    BaseClient::Update();
    while (m_Input->Poll()) {
        // Channel 1 has a low nibble of 0; filtering here lets HandleMidiEvent compare whole
        // status bytes.
        const MIDI::Event event = m_Input->Pop();
        if ((event.status & 0x0F) == 0)
            HandleMidiEvent(event);
    }
    while (m_Input->PollSysex())
        HandleMidiEvent(m_Input->PopSysex());
    m_Output->Flush();
}

void HUIClient::HandleMidiEvent(const MIDI::Event& event)
{
    const int a = event.data1;
    const int b = event.data2;
    if (event.status == 0x90) {
        // A note-on with both data bytes 0 is the ping. The time is taken on each one, and the
        // answer, with 0x7F, goes out even when already connected.
        if (a == 0 && b == 0) {
            m_LastPing = MIDI::GetTimestamp();
            Connect();
            Send(m_Output.get(), 0x90, 0x00, 0x7F);
        }
        return;
    }
    if (event.status != kControl)
        return;
    if (a >= 0 && a < kStrips) {
        ParamRecieved(kVolume + a, b);
    } else if (a >= kVPotRingIn && a < kVPotRingIn + kStrips) {
        // 0x24 is send level 3. Outside the send range the low nibble counts from 1: 0x06 is pan
        // position 5, the centre, and a nibble of 0 gives -1, unknown.
        const int strip = a - kVPotRingIn;
        if (b >= kFirstSendRing && b <= kLastSendRing)
            SendReceived(strip, b - kFirstSendRing);
        else
            PanReceived(strip, (b & 0x0F) - 1);
    } else if (a == kZoneIn) {
        m_Zone = b;
    } else if (a == kLedIn) {
        HandleLed(b);
    }
}

void HUIClient::HandleLed(int value)
{
    // 0x42 splits into on and port 2, which in a strip zone is mute.
    const bool on = (value & kPortDown) != 0;
    const int port = value & ~kPortDown;
    const int level = on ? 127 : 0;
    if (IsStrip(m_Zone)) {
        if (port == kMutePort)
            ParamRecieved(kMute + m_Zone, level);
        else if (port == kSoloPort)
            ParamRecieved(kSolo + m_Zone, level);
        else if (port == kArmPort)
            ParamRecieved(kArm + m_Zone, level);
    } else if (m_Zone == kTransportZone && m_Connection) {
        if (port == kPlayPort)
            m_Connection->SendTransport(TRANSPORT_PLAY, on ? 1.0f : 0.0f);
        else if (port == kRecordPort)
            m_Connection->SendTransport(TRANSPORT_RECORD, on ? 1.0f : 0.0f);
    }
}

void HUIClient::HandleMidiEvent(const MIDI::Sysex& sysex)
{
    const auto& bytes = sysex.bytes;
    if (bytes.size() < kMinNameMessage || !std::equal(std::begin(kNameHeader), std::end(kNameHeader), bytes.begin()))
        return;
    // Entries of a strip number and four characters, each ending before the closing byte.
    for (std::size_t at = sizeof kNameHeader; at + kNameEntry - 1 < bytes.size() - 1; at += kNameEntry) {
        char text[kNameEntry] = {};
        std::copy(bytes.begin() + at + 1, bytes.begin() + at + kNameEntry, text);
        SetChannelName(bytes[at], text);
    }
}

void HUIClient::PanReceived(int strip, int position)
{
    // Repeated positions are not reported. The V-pot of a strip has the strip's number as its
    // parameter index.
    if (!IsStrip(strip) || m_Pan[strip] == position)
        return;
    m_Pan[strip] = position;
    if (m_Connection)
        m_Connection->SendEvent(strip, false);
}

void HUIClient::SendReceived(int strip, int level)
{
    // The same filter as for pan; m_Send starts at -1, so a first level of 0 still counts as a
    // change.
    if (!IsStrip(strip) || m_Send[strip] == level)
        return;
    m_Send[strip] = level;
    if (m_Connection)
        m_Connection->SendEvent(strip, false);
}

void HUIClient::SetChannelName(int strip, const char* text)
{
    if (!IsStrip(strip))
        return;
    m_Names[strip] = Trim(text ? text : "");
    // Strip 2 renames parameters 2, 10, 18, 26 and 34.
    if (m_Connection)
        for (int first : {0, kMute, kVolume, kArm, kSolo})
            m_Connection->ParamInfoChanged(strip + first);
}
