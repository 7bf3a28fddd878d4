// The device as the server's client: the 772 parameters over the host's controls.
#include "HWRemoteQJ.h"

#include "platform/plist/BundleInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A block is 48 parameters: six rows of 8, with one row per entry of kParamRows and one column per
// channel.
constexpr int kBlock = 48;
constexpr int kBlockRow = 8;

// Rows of a block: the name suffix, whether the row is a switch, the range when named.
struct ParamRow {
    const char* suffix;
    int minimum;
    int maximum;
};
constexpr ParamRow kParamRows[6] = {{" Send", 0, 100},  {" Pan", -100, 100},   {" Vol", 0, 100},
                                    {" Solo", 0, 1},    {" Record", 0, 1},     {" Mute", 0, 1}};

// Rows 3 to 5 of kParamRows (Solo, Record, Mute), which are offsets 24 to 47 within a block;
// reordering the table means changing this test too.
bool IsSwitchRow(int index)
{
    return (index % kBlock) / kBlockRow >= 3;
}

// There is no length limit, so the caller's buffer must hold the whole text and its terminator.
void CopyText(const char* text, char* buffer)
{
    std::strcpy(buffer, text);
}

} // namespace

// Looks for "nuendo" in the lowercased bundle identifier of the running program. Without an
// identifier the string is empty and the answer is false, so the device presents itself as Cubase.
bool HWRemoteQJ::IsNuendo()
{
    std::string identifier =
        Platform::BundleInfoString(Platform::MainBundlePath(), "CFBundleIdentifier").value_or(std::string());
    std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return identifier.find("nuendo") != std::string::npos;
}

void HWRemoteQJ::GetName(char* buffer) const
{
    CopyText(IsNuendo() ? "Nuendo" : "Cubase", buffer);
}

void HWRemoteQJ::GetMfr(char* buffer) const
{
    CopyText("Steinberg Media Technologies", buffer);
}

void HWRemoteQJ::GetType(char* buffer) const
{
    CopyText("Mixer", buffer);
}

Quorvel::GUID HWRemoteQJ::GetGUID() const
{
    return Quorvel::GUID(IsNuendo() ? "{6624F110-44A5-426B-BCEC-4FDB74A7CC5B}" : "{998FF5D5-5A19-453D-8ACE-7E3E7875CBA5}");
}

// Gives -1 when no control belongs to the index; callers must test for it before using the result.
int HWRemoteQJ::ControlOfParam(int index)
{
    if (index == kMasterParam)
        return kMasterFader;
    return index >= 0 && index < kChannelParams ? index + kFirstChannelControl : -1;
}

bool HWRemoteQJ::GetParamInfo(int index, Quorvel::ParamInfo& info)
{
    switch (index) {
    case kMasterParam: info.SetName("Master Fader"); return true;
    case kNextTrackParam: info.SetName("Track +"); return true;
    case kPreviousTrackParam: info.SetName("Track -"); return true;
    // No control and no name cell: a name of its own.
    case kCurrentTrackParam: info.SetName("Current Track"); return true;
    default: break;
    }
    if (index < 0 || index >= kChannelParams)
        return false;
    // Index 77 lies in block 1 with k = 29: row 3 (Solo), channel 8 + 5 = 13.
    const int k = index % kBlock;
    const int channel = 8 * (index / kBlock) + k % kBlockRow;
    // The extra zeroed byte terminates the name, since the copy takes exactly kCellWidth bytes
    // from the display.
    char name[kCellWidth + 1] = {};
    std::memcpy(name, m_Display + kCellWidth * channel, kCellWidth);
    const bool blank = std::all_of(name, name + std::strlen(name), [](char c) { return c == ' '; });
    if (blank) {
        info.SetName("");
        return true;
    }
    const ParamRow& row = kParamRows[k / kBlockRow];
    info.SetName((std::string(name) + row.suffix).c_str());
    // Sends and volumes keep the caller's range.
    if (row.minimum != 0 || row.maximum != 100) {
        info.min = row.minimum;
        info.max = row.maximum;
    }
    return true;
}

// The current track comes from GetCurrentTrack rather than from a control, leaves text unwritten,
// and reads 0 when the track is negative.
float HWRemoteQJ::GetParamValue(int index, char* text)
{
    if (index == kCurrentTrackParam) {
        const int track = GetCurrentTrack();
        return track >= 0 ? float(track) : 0.0f;
    }
    const int control = ControlOfParam(index);
    return control < 0 ? 0.0f : PullCtrlValue(control, text);
}

// Scales 0..1 to whole thousandths, cutting off the fraction: 0.5 becomes 500. A switch at 0
// becomes 1000, while a volume at 0 stays 0.
int HWRemoteQJ::HostValue(int index, float x)
{
    int value = int(x * 1000.0f);
    // The host toggles solo, record and mute on any change: "off" is sent as a change too.
    if (index < kChannelParams && IsSwitchRow(index) && x == 0.0f)
        value = 1000;
    if (value == 496)
        value = 501;
    else if (value == 787)
        value = 789;
    return value;
}

void HWRemoteQJ::SetParamValue(int index, float value)
{
    // The track buttons act on each call, whatever the value.
    if (index == kNextTrackParam) {
        ChangeTrack(1);
        return;
    }
    if (index == kPreviousTrackParam) {
        ChangeTrack(-1);
        return;
    }
    const int control = ControlOfParam(index);
    // Values above 1 or below 0 are dropped, not clamped, so nothing is sent for them.
    if (control < 0 || value > 1.0f || value < 0.0f)
        return;
    changeValue(control, HostValue(index, value));
}

int HWRemoteQJ::GetParamControlHint(int index) const
{
    switch (index) {
    case kMasterParam: return 7;
    case kNextTrackParam: return 5;
    case kPreviousTrackParam: return 6;
    case kCurrentTrackParam: return 8;
    default: return index >= 0 && IsSwitchRow(index) ? 2 : 1;
    }
}

int HWRemoteQJ::GetCurrentPreset(char* name) const
{
    // The preset number counts from 0 and its name from 1: layer 0 is "Mixer Send 1". A null name
    // asks for the number alone.
    if (name != nullptr)
        std::sprintf(name, "Mixer Send %d", m_SendLayer + 1);
    return m_SendLayer;
}

void HWRemoteQJ::SetCurrentPreset(int preset)
{
    m_SendLayer = preset;
    UpdateSends();
}

bool HWRemoteQJ::SupportsTransport(_Transport transport) const
{
    return transport != TRANSPORT_TEMPO;
}

void HWRemoteQJ::OnTransport(_Transport transport, float value)
{
    // The fraction is cut off, so 0.5 counts as 0. Record and loop ignore this number and send 1
    // on each call.
    const int v = int(value);
    switch (transport) {
    case TRANSPORT_PLAY: changeValue(3, v); break;
    case TRANSPORT_STOP: changeValue(2, v); break;
    case TRANSPORT_RECORD: changeValue(5, 1); break;
    case TRANSPORT_LOOP: changeValue(4, 1); break;
    case TRANSPORT_FORWARD: changeValue(1, v); break;
    case TRANSPORT_REWIND: changeValue(0, v); break;
    default: break;
    }
}
