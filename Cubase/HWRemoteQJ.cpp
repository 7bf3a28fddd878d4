/*
 * Declares the mixer layout to the host and relays changes between host and server. init adds the
 * controls in a fixed order, and that order is what makes the address constants true; open then
 * selects the layers and connects, onIdle keeps the connection running, and close gives it back.
 * Apart from transport, host changes are announced to the server by parameter number alone, and
 * PullCtrlValue reads the current value from the host. Before open and after close m_Connection is
 * null, and incoming values and texts are dropped.
 */
#include "HWRemoteQJ.h"

#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/include/Connection.h"

#include <cstdio>
#include <cstring>

using HWRemote::HWRemoteControl;
using HWRemote::HWValueProperties;
using HWRemote::IHWRemoteBank;
using HWRemote::IHWRemoteGroup;

namespace {

constexpr char kLayer[] = "Mixer";
constexpr Steinberg::int32 kControlFlags = 3;

// Packs four characters with the first in the top byte: "midi" becomes 0x6D696469. The casts
// through uint8_t keep a negative char from spreading its sign bits.
constexpr Steinberg::int32 FourChar(const char (&code)[5])
{
    return Steinberg::int32((std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
                            (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3])));
}

struct TransportControl {
    const char* name;
    const char* command;
    Steinberg::int32 flags;
    _Transport transport;  // what the host's change of the control reports
};
// The row's index is the control's address: init adds these controls first and in this order, and
// sendController looks an address up here directly.
constexpr TransportControl kTransport[HWRemoteQJ::kTransportControls] = {
    {"Rewind", "rewind", 0x200, TRANSPORT_REWIND}, {"Forward", "forward", 0x200, TRANSPORT_FORWARD},
    {"Stop", "stop", 0x201, TRANSPORT_STOP},       {"Play", "start", 0x201, TRANSPORT_PLAY},
    {"Loop", "cycle", 0x301, TRANSPORT_LOOP},      {"Record", "record", 0x301, TRANSPORT_RECORD},
};

// The six rows of a block of eight channels, in the order they are declared.
struct StripRow {
    const char* format;
    const char* function;
};
// The row order fixes the addresses. "Solo 10" is row 3, second strip of block 1: 6 + 48 + 8 * 3 +
// 1 = 79, hence server parameter 73.
constexpr StripRow kStripRows[6] = {{"Send %d", "dial"}, {"Pan %d", "dial"},          {"Slider %d", "fader"},
                                    {"Solo %d", "solo"}, {"Record %d", "recordEnable"}, {"Mute %d", "mute"}};

HWRemoteControl Control(const char* name, Steinberg::uint8 status, Steinberg::uint16 number, Steinberg::int32 maximum,
                        Steinberg::int32 flags)
{
    return HWRemoteControl{name, status, 0, number, maximum, flags};
}

} // namespace

// The cast goes by way of IHWRemote to give the same pointer that queryInterface hands out. The
// caller owns the one reference.
Steinberg::FUnknown* HWRemoteQJ::createInstance(void*)
{
    return static_cast<HWRemote::IHWRemote*>(new HWRemoteQJ());
}

HWRemoteQJ::~HWRemoteQJ()
{
    // A host that releases an open device still gets its connection given back.
    if (m_Connection != nullptr)
        Quorvel::Disconnect(m_Connection);
}

bool HWRemoteQJ::init(HWRemote::IHWRemoteStandard* standard)
{
    if (!HWRemoteBase::init(standard) || standard == nullptr)
        return false;
    if (!setRemoteProperty(FourChar("midi"), 0) || !setRemoteProperty(FourChar("ftch"), 0) ||
        !setRemoteProperty(FourChar("wrng"), 24))
        return false;
    for (const TransportControl& t : kTransport) {
        const HWRemoteControl control = Control(t.name, 0xB0, 0, 1, 35);
        if (addRemoteControl(&control) < 0)
            return false;
    }
    IHWRemoteBank* bank = createBank("Bank");
    if (bank == nullptr || !bank->addLayer(kLayer))
        return false;
    if (addTextDisplay(kDisplaySize, 1, kCellWidth, 0, true, -1) < 0)
        return false;
    if (!DeclareTransport(*bank))
        return false;
    // The groups have to exist before DeclareChannels, which maps into all three; the pan and send
    // pointers are also needed later to switch layers.
    m_PanGroup = bank->createGroup("Encoder", "Pan Group", kChannels, -1, nullptr);
    m_FaderGroup = bank->createGroup("Fader", "Fader Group", kChannels, 0, nullptr);
    m_SendGroup = bank->createGroup("Encoder", "Send Group", kChannels, -1, nullptr);
    if (m_PanGroup == nullptr || m_FaderGroup == nullptr || m_SendGroup == nullptr)
        return false;
    // The order gives the address ranges: channels from 6, name cells from 774, the master at 902
    // and selects from 903. The chain stops at the first failure.
    return DeclareChannels() && DeclareNameCells() && DeclareMaster(*bank) && DeclareSelects();
}

bool HWRemoteQJ::DeclareTransport(IHWRemoteBank& bank)
{
    for (const TransportControl& t : kTransport)
        if (!bank.addCommand(kLayer, t.name, "Transport", -1, t.command, t.flags))
            return false;
    return true;
}

bool HWRemoteQJ::AddMapped(IHWRemoteGroup* group, const HWRemoteControl& control, int channel, const char* function)
{
    if (addRemoteControl(&control) < 0)
        return false;
    char mapping[64];
    std::snprintf(mapping, sizeof mapping, "%d:%s", channel, function);
    return group->addMapping(kLayer, control.name, mapping);
}

bool HWRemoteQJ::DeclareChannels()
{
    IHWRemoteGroup* const groups[6] = {m_SendGroup, m_PanGroup, m_FaderGroup, m_FaderGroup, m_FaderGroup, m_FaderGroup};
    char name[32];
    for (int block = 0; block < kChannels / 8; ++block)
        for (int row = 0; row < 6; ++row)
            for (int n = 8 * block + 1; n <= 8 * block + 8; ++n) {
                std::snprintf(name, sizeof name, kStripRows[row].format, n);
                if (!AddMapped(groups[row], Control(name, 0xB0, 0, 1000, kControlFlags), n, kStripRows[row].function))
                    return false;
            }
    return true;
}

bool HWRemoteQJ::DeclareNameCells()
{
    char name[32];
    for (int cell = 0; cell < kChannels; ++cell) {
        std::snprintf(name, sizeof name, "PanDispCell%d", cell);
        // The cell number is 0-based and the mapped channel 1-based: cell 0 carries the name of
        // channel 1.
        if (!AddMapped(m_FaderGroup, Control(name, 4, Steinberg::uint16(cell), 65535, 2), cell + 1, "name"))
            return false;
    }
    return true;
}

bool HWRemoteQJ::DeclareMaster(IHWRemoteBank& bank)
{
    HWRemote::IHWRemoteChannelMap* output = bank.getChannelMap("Output", "Master");
    IHWRemoteGroup* master = bank.createGroup("Fader", "Master Fader", 1, -1, output);
    if (master == nullptr)
        return false;
    return AddMapped(master, Control("Fader Master", 0xB0, 0, 1000, kControlFlags), 1, "fader");
}

bool HWRemoteQJ::DeclareSelects()
{
    char name[32];
    for (int n = 1; n <= kTracks; ++n) {
        std::snprintf(name, sizeof name, "Select %d", n);
        if (!AddMapped(m_FaderGroup, Control(name, 0xB0, 0, 1000, kControlFlags), n, "select"))
            return false;
    }
    return true;
}

bool HWRemoteQJ::term()
{
    return HWRemoteBase::term();
}

void HWRemoteQJ::SelectLayer(IHWRemoteGroup* group, const char* layer)
{
    if (group != nullptr)
        group->setLayer(layer);
}

void HWRemoteQJ::UpdateSends()
{
    char layer[32];
    // m_SendLayer is 0-based while the layer names start at 1: 0 selects "FX Send1".
    std::snprintf(layer, sizeof layer, "FX Send%d", m_SendLayer + 1);
    SelectLayer(m_SendGroup, layer);
}

bool HWRemoteQJ::open()
{
    if (!HWRemoteBase::open())
        return false;
    SelectLayer(m_PanGroup, "Pan");
    UpdateSends();
    m_Connection = Quorvel::Connect(static_cast<Quorvel::Client*>(this), nullptr);
    if (!m_Connection->Initialize())
        return false;
    m_Connection->SetAutoFocus();
    return true;
}

bool HWRemoteQJ::close()
{
    Quorvel::Disconnect(m_Connection);
    // Cleared so that the destructor doesn't disconnect again and later host calls find no
    // connection.
    m_Connection = nullptr;
    return HWRemoteBase::close();
}

void HWRemoteQJ::onIdle()
{
    if (m_Connection != nullptr)
        m_Connection->Update();
    HWRemoteBase::onIdle();
}

void HWRemoteQJ::sendController(const HWRemoteControl*, Steinberg::int32 address, Steinberg::int32 value)
{
    if (m_Connection == nullptr)
        return;
    // Transport is sent with its value at once, since these controls have no server parameter
    // through which it could be read back.
    if (address >= 0 && address < kTransportControls) {
        m_Connection->SendTransport(kTransport[address].transport, float(value));
    } else if (address >= kFirstChannelControl && address < kFirstNameCell) {
        // 500 is the middle a pan or send rests at while the host only re-centres it.
        if (value != 500)
            m_Connection->SendEvent(address - kFirstChannelControl, false);
    } else if (address == kMasterFader) {
        m_Connection->SendEvent(kMasterParam, false);
    } else if (address >= kFirstSelect && address < kNumControls) {
        // The select controls all report the same parameter, whichever track changed; nothing is
        // sent while no track is selected.
        if (GetCurrentTrack() >= 0)
            m_Connection->SendEvent(kCurrentTrackParam, false);
    }
}

void HWRemoteQJ::sendText(const char* text, Steinberg::int32 offset, Steinberg::int32 flag)
{
    if (m_Connection == nullptr || flag != 0 || text == nullptr || offset < 0 || offset >= kDisplaySize)
        return;
    // Only what fits in the display is stored, and so announced.
    const int length = int(strnlen(text, std::size_t(kDisplaySize - offset)));
    if (length == 0)
        return;
    std::memcpy(m_Display + offset, text, std::size_t(length));
    // The terminator ends the text's last cell; a text that ends on a cell boundary
    // leaves the next channel's name alone.
    const int end = offset + length;
    // With offset 250 and 5 characters, end is 255 and the terminator lands inside cell 10. A text
    // that runs to the end of the display stops at 3200, a cell boundary, so nothing is written
    // there.
    if (end % kCellWidth != 0)
        m_Display[end] = '\0';
    // A name belongs to all six strip parameters of its channel, 8 apart: channel 10 gives 50, 58,
    // 66, 74, 82 and 90. Using end - 1 keeps a text that fills its cell from announcing the next
    // channel.
    for (int channel = offset / kCellWidth; channel <= (end - 1) / kCellWidth; ++channel)
        for (int k = 0; k < 48; k += 8)
            m_Connection->ParamInfoChanged(48 * (channel / 8) + channel % 8 + k);
}

float HWRemoteQJ::PullCtrlValue(int address, char* text)
{
    if (text != nullptr) {
        // Cleared, so that whatever follows a replaced sign is a terminator, not stale bytes.
        char value[10] = {};
        if (getValueText(address, value, sizeof value)) {
            value[sizeof value - 1] = '\0';
            // The infinity sign of the host's character set: minus infinity reads "-oo".
            for (int i = 0; i < 8; ++i)
                if (std::uint8_t(value[i]) == 0xB0) {
                    value[i] = 'o';
                    value[i + 1] = 'o';
                }
            if (std::strcmp(value, "Off") == 0)
                std::strcpy(value, "-");
            std::memcpy(text, value, 8);
            text[8] = '\0';
        }
    }
    HWValueProperties properties{};
    if (!getValueProperties(address, &properties) || (properties.flags & HWValueProperties::kHasValue) == 0)
        return kNoValue;
    const bool floats = (properties.flags & HWValueProperties::kFloatValues) != 0;
    const auto read = [floats](const HWValueProperties::Number& n) { return floats ? n.f : float(n.i); };
    const float value = read(properties.value), minimum = read(properties.minimum), maximum = read(properties.maximum);
    // Scales to 0..1: 250 in a range of 0 to 1000 gives 0.25. An empty range gives 0 rather than a
    // division by zero.
    return maximum == minimum ? 0.0f : (value - minimum) / (maximum - minimum);
}

int HWRemoteQJ::GetCurrentTrack()
{
    // kNoValue is negative, so a control without a value counts as not selected. If several are
    // selected, the lowest track wins.
    for (int track = 0; track < kTracks; ++track)
        if (PullCtrlValue(kFirstSelect + track, nullptr) > 0.0f)
            return track;
    return -1;
}

void HWRemoteQJ::ChangeTrack(int delta)
{
    // With no track selected the start is -1: a delta of 1 selects track 0, while -1 gives -2,
    // which SetCurrentTrack ignores.
    SetCurrentTrack(GetCurrentTrack() + delta);
}

void HWRemoteQJ::SetCurrentTrack(int track)
{
    // A track out of range is ignored rather than clamped or wrapped, so stepping past either end
    // changes nothing. 1000 is the maximum the select controls were declared with.
    if (track >= 0 && track < kTracks)
        changeValue(kFirstSelect + track, 1000);
}
