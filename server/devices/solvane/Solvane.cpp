/*
 * Translates between the hardware's controllers and device events, and supplies the ring values
 * and default layout. Incoming encoder and dial steps pass through one filter whose slots, like
 * the dial's touch state, live in the control table and change even in its const methods, so
 * messages must be translated once each and in order of arrival. Outgoing events take the reverse
 * path, with exceptions for ring modes and lit buttons.
 */
#include "server/devices/solvane/Solvane.h"

#include "server/app/QuorvelApp.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/clients/ServerClient.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/solvane/SolvaneBrowserInterface.h"
#include "server/devices/solvane/SolvaneDefaultInterface.h"
#include "server/devices/solvane/SolvaneInterface.h"
#include "server/maps/Control.h"
#include "server/maps/Mapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::uint32_t CONTROL_1 = 0xB0;
constexpr int NO_CONTROLLER = -1;
constexpr int FIRST_ENCODER = 64;
constexpr int CROSSFADER = 72;
constexpr int DIAL = 74;
constexpr int DIAL_TOUCH = 81;
constexpr int SCROLL_WHEEL = 82;
constexpr int CROSSFADER_TOUCH = 83;
constexpr int FIRST_ENCODER_TOUCH = 96;
constexpr int FIRST_BUTTON = 112;
// Outgoing only: the same numbers mean other controls on input, where 72 is the crossfader and 74
// the dial.
constexpr int FIRST_RING_MODE = 72;
constexpr std::int32_t CROSSFADER_CODE = 16;
constexpr std::int32_t FIRST_BUTTON_CODE = 8;
constexpr int CONTROLS = 8;

// The lit function buttons, the same in both directions.
constexpr std::array<std::pair<int, std::int32_t>, 8> kButtons{{
    {120, QUORVEL_LEARN},
    {121, QUORVEL_VIEW},
    {122, QUORVEL_PAGE_UP},
    {123, QUORVEL_PAGE_DOWN},
    {124, QUORVEL_GROUP_USER},
    {125, QUORVEL_GROUP_FX},
    {126, QUORVEL_GROUP_INST},
    {127, QUORVEL_GROUP_MIXER},
}};
// Codes that only go out.
constexpr std::array<std::pair<int, std::int32_t>, 3> kOutgoing{
    {{80, QUORVEL_DIAL}, {SCROLL_WHEEL, QUORVEL_SCROLL_WHEEL}, {0, QUORVEL_CLOSING}}};

// A relative control's byte as a step: 65 to 127 are -63 to -1.
int Step(int v)
{
    // 64 is still a forward step; 65 gives 65 - 128 = -63.
    return v < 65 ? v : v - 128;
}

bool In(int n, int first, int count)
{
    return n >= first && n < first + count;
}

// The control hints of the default layout.
constexpr int CONTINUOUS_HINT = 1, FADER_HINT = 7, FIRST_BUTTON_HINT = 2, LAST_BUTTON_HINT = 6;

} // namespace

// Table --------------------------------------------------------------------------------

int SolvaneControlTable::HandleEncoder(int slot, int step, std::uint64_t timestamp) const
{
    // The setting is read for each message, so a change applies from the next step on.
    return filter.HandleEncoder(slot, step, timestamp, QuorvelApp::Get()->GetAccel());
}

QuorvelEvent SolvaneControlTable::Translate(const MIDI::Event& event) const
{
    const int d1 = event.data1;
    const int v = event.data2;
    const std::uint64_t ts = event.time;
    const auto make = [&](std::int32_t code, float value, std::int32_t kind) {
        return QuorvelEvent{code, value, kind, ts};
    };
    // Slot 0 belongs to the dial, hence the + 1: controller 66 with value 127 is code 2, filter
    // slot 3, step -1 before the filter.
    if (In(d1, FIRST_ENCODER, CONTROLS))
        return make(d1 - FIRST_ENCODER, float(HandleEncoder(d1 - FIRST_ENCODER + 1, Step(v), ts)),
                    QuorvelEvent::RELATIVE);
    if (d1 == CROSSFADER)
        return make(CROSSFADER_CODE, float(v) / 255.0f, QuorvelEvent::RELATIVE);
    if (d1 == DIAL) {
        // While the dial is touched, steps 1, 1, 1, 1 become 0, 1, 0, 1. An untouched movement
        // resets the toggle, so the next touched one starts with a dropped step. Dropped steps
        // still reach the filter as 0 and renew the slot's time, so the next interval counts from
        // them.
        int step = Step(v);
        if (!dialTouched) {
            halfSpeedToggle = false;
        } else {
            // Touched: every second message moves.
            if (!halfSpeedToggle)
                step = 0;
            halfSpeedToggle = !halfSpeedToggle;
        }
        return make(QUORVEL_DIAL, float(HandleEncoder(0, step, ts)), QuorvelEvent::RELATIVE);
    }
    if (d1 == DIAL_TOUCH) {
        // The dial's own release ends half speed too, not only the scroll-wheel button.
        dialTouched = v > 0;
        return make(QUORVEL_DIAL_TOUCH, float(v), QuorvelEvent::RELATIVE);
    }
    if (d1 == SCROLL_WHEEL) {
        // Only the release matters here; a press leaves the touch state as it is.
        if (v == 0)
            dialTouched = false;
        return make(QUORVEL_SCROLL_WHEEL, float(v), QuorvelEvent::RELATIVE);
    }
    if (d1 == CROSSFADER_TOUCH)
        return make(CROSSFADER_CODE, float(v), QuorvelEvent::TOUCH);
    // Touches share codes 0 to 7 with the encoders' movements; the TOUCH kind alone tells them
    // apart.
    if (In(d1, FIRST_ENCODER_TOUCH, CONTROLS))
        return make(d1 - FIRST_ENCODER_TOUCH, float(v), QuorvelEvent::TOUCH);
    if (In(d1, FIRST_BUTTON, CONTROLS))
        return make(d1 - FIRST_BUTTON + FIRST_BUTTON_CODE, float(v) / 127.0f, QuorvelEvent::ABSOLUTE);
    for (const auto& [cc, code] : kButtons)
        if (cc == d1)
            return make(code, float(v), QuorvelEvent::RELATIVE);
    // An unknown controller still yields an event, with code -1, which no control here uses.
    return make(-1, float(v) / 127.0f, QuorvelEvent::ABSOLUTE);
}

MIDI::Event SolvaneControlTable::Translate(const QuorvelEvent& event) const
{
    // NaN and values beyond int end at a bound instead of an undefined conversion.
    const int value = std::isnan(event.value) ? 0 : int(std::clamp(event.value, -1.0e6f, 1.0e6f));
    const std::int32_t code = event.code;
    // Stays -1 unless one of the ranges or tables below knows the code.
    int d1 = NO_CONTROLLER;
    if (In(code, 0, CONTROLS))
        d1 = FIRST_ENCODER + code;
    else if (In(code, FIRST_BUTTON_CODE, CONTROLS))
        d1 = FIRST_BUTTON + code - FIRST_BUTTON_CODE;
    for (const auto& [cc, known] : kButtons)
        if (known == code)
            d1 = cc;
    for (const auto& [cc, known] : kOutgoing)
        if (known == code)
            d1 = cc;
    MIDI::Event message{CONTROL_1, d1, value, 0};
    // Bit 7 marks a ring mode: value 130 for code 3 goes out as value 2 on controller 75. The sign
    // check is needed because negative numbers such as -1 have that bit set too.
    if (In(d1, FIRST_ENCODER, CONTROLS) && value >= 0 && (value & 0x80)) {
        // A ring mode setting.
        message.data1 = code + FIRST_RING_MODE;
        message.data2 = value & 0x7F;
    } else if (In(d1, FIRST_BUTTON, 16) && value != 0) {
        message.data2 = 127;
    }
    return message;
}

// Device -------------------------------------------------------------------------------

SolvaneQuorvelDevice::SolvaneQuorvelDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window)
    : QuorvelDevice(std::make_unique<SolvaneControlTable>(), instance, server, window)
{
}

SolvaneQuorvelDevice::~SolvaneQuorvelDevice() = default;

int SolvaneQuorvelDevice::EncoderLEDValue(float x) const
{
    // NaN must be caught before the conversion to int below. Exactly 0 gets a ring value of its
    // own, different from that of negative input.
    if (std::isnan(x) || x < 0.0f)
        return 0;
    if (x >= 1.0f)
        return 127;
    if (x == 0.0f)
        return 12;
    // Nine equal segments between 0 and 1, both ends excluded: 0.5 gives 4.5, so entry 4, which is
    // 67.
    const float scaled = 9.0f * x;
    return LED_TABLE[std::min(std::max(int(scaled), 0), 8)];
}

// Mirrors the three groups within each half block and keeps the place within a group: i = 50 has k
// = 2, group 0, so 16 + 2 = 18, plus 48 is 66. Over a full block no parameter comes up twice.
int SolvaneQuorvelDevice::MixerParameter(int i)
{
    // Within each block of 48 the groups of eight go 3, 2, 1, 6, 5, 4.
    const int k = i % MIXER_BLOCK;
    const int half = k / 24;
    const int group = (k % 24) / 8;
    const int reordered = half * 24 + (2 - group) * 8 + k % 8;
    return reordered + MIXER_BLOCK * (i / MIXER_BLOCK);
}

void SolvaneQuorvelDevice::SetMappingToClientDefault(Mapping& mapping) const
{
    ServerClient& client = mapping.GetClient();
    if (!ContainsNoCase(client.GetTypeName(), "mixer")) {
        QuorvelDevice::SetMappingToClientDefault(mapping);
        return;
    }
    const IDeviceClass& deviceClass = instance.GetClass();
    // Encoder-like and button-like parameters advance separate positions, and only when a control
    // is placed, so skipped parameters leave no holes in the layout.
    int continuous = deviceClass.GetFirstPosition(true);
    int button = deviceClass.GetFirstPosition(false);
    const int count = client.GetNumParameters();
    for (int i = 0; i < count; ++i) {
        const int p = MixerParameter(i);
        // Past the count the description is blank: nothing to lay out.
        if (p >= count)
            continue;
        const ParamState param = client.GetParameter(p);
        const Control control(param.info, mapping, p);
        // Hints 1 and 7 take a continuous position, 2 to 6 a button; parameters with other hints
        // stay unmapped.
        if (param.hint == CONTINUOUS_HINT || param.hint == FADER_HINT) {
            mapping.QuorvelControl(control, continuous, p, false, false);
            continuous = deviceClass.GetNextPosition(continuous, true, true);
        } else if (param.hint >= FIRST_BUTTON_HINT && param.hint <= LAST_BUTTON_HINT) {
            mapping.QuorvelControl(control, button, p, false, true);
            button = deviceClass.GetNextPosition(button, false, true);
        }
    }
}

MappingInterface* SolvaneQuorvelDevice::CreateMappingInterface(Mapping& mapping)
{
    return new SolvaneInterface(*this, mapping);
}

DeviceInterface* SolvaneQuorvelDevice::CreateDefaultInterface()
{
    return new SolvaneDefaultInterface(*this);
}

BrowserInterface* SolvaneQuorvelDevice::CreateBrowserInterface()
{
    return new SolvaneBrowserInterface(*this, server);
}
