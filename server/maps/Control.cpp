/*
 * Turns hardware positions, encoder steps and button presses into normalised 0..1 values for the
 * client proxy, or into keystrokes when the control holds some. Limits and step stay in parameter
 * units and pass through Normalise on the way out. SetValue is the common exit, except for
 * relative controls, which leave through SendRaw. Parameter changes come back through
 * UpdateCatchValue, which stores the value that a position must cross before pick-up lets it send
 * again. Range setters clamp the limits before they notify, so listeners see high and low inside
 * the range.
 */
#include "server/maps/Control.h"

#include "platform/core/HostTime.h"
#include "server/app/QuorvelApp.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/maps/Mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// A result this close past a limit is the limit: float steps do not add up exactly.
constexpr float kSnap = 0.000001f;
// Under this an encoder step counts as none.
constexpr float kNoStep = 0.00001f;
constexpr std::size_t kMaxName = Quorvel::ParamInfo::kMaxNameLength;

} // namespace

int Control::Truncate(float value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // float(INT_MAX) rounds up to 2147483648, one past the largest int, so the test must be >= to
    // keep that value out of the cast.
    if (value >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// info is declared before high, low and step in the class, so its defaults are already in place
// when they are read here. Reordering the members would break this.
Control::Control(Mapping& mapping)
    : high(float(info.max)), low(float(info.min)), step(float(info.step)), client(&mapping.GetClient())
{
}

Control::Control(const Quorvel::ParamInfo& description, Mapping& mapping, int index)
    : paramIndex(index), client(&mapping.GetClient())
{
    info.SetName(description.name);
    info.min = description.min;
    info.max = description.max;
    info.step = description.step;
    // Copied from info, not from description, so the two names start equal and SetOriginalName
    // treats the name as not yet typed by the user.
    originalName = info.name;
    high = float(info.max);
    low = float(info.min);
    step = float(info.step);
}

void Control::TellListeners()
{
    DeviceList::NotifyListener(client, this);
}

// Binding and names ---------------------------------------------------------------------

void Control::SetParamIndex(int index, bool keepInfo)
{
    // Cleared before the early return, so binding to the index already held still turns a
    // keystroke control back into a parameter control.
    keystrokes.clear();
    if (index == paramIndex)
        return;
    paramIndex = index;
    if (!keepInfo) {
        if (index < 0) {
            std::memset(info.name, 0, sizeof info.name);
            originalName.clear();
        } else {
            const Quorvel::ParamInfo description = client->GetParameter(index).info;
            SetRange(float(description.max), float(description.min), false);
            StoreStep(float(description.step));
            RestrictRange();
            TellListeners();
            // SetOriginalName may keep a typed name; the SetName after it replaces that too, so a
            // new binding starts with the parameter's own name.
            SetOriginalName(description.name);
            SetName(description.name);
        }
    }
    TellListeners();
}

void Control::SetName(const char* text)
{
    if (!text)
        return;
    info.SetName(text);
    TellListeners();
}

void Control::SetOriginalName(const char* text)
{
    if (!text)
        return;
    // Must be read before originalName changes: it tells whether the shown name still follows the
    // client's. A typed name is kept unless it is empty or the new original is "-".
    const bool nameWasOriginal = originalName == info.name;
    originalName = text;
    if (nameWasOriginal || info.name[0] == '\0' || originalName == "-")
        SetName(text);
}

void Control::SetKeystroke(const std::vector<KeyEvent>& keys)
{
    keystrokes = keys;
    // Keys and a parameter exclude each other, so a non-empty list unbinds the control. An empty
    // list just removes the keys and leaves binding and name alone.
    if (!keystrokes.empty()) {
        paramIndex = -1;
        std::string text;
        // The length is tested before each append, so the last key added may carry the text past
        // kMaxName.
        for (const KeyEvent& key : keystrokes)
            if (text.size() < kMaxName)
                text += key.GetString() + " ";
        SetOriginalName(text.c_str());
    }
    TellListeners();
}

void Control::RequestNameFromClient()
{
    if (paramIndex >= 0)
        client->RequestParameterInfo(paramIndex);
}

// The stored flag counts just while the control is named and in use; after unbinding or clearing
// the name, client ranges and row defaults apply again.
bool Control::RangeOverridden() const
{
    return rangeOverridden && (paramIndex >= 0 || !keystrokes.empty()) && info.name[0] != '\0';
}

// Range and limits ----------------------------------------------------------------------

void Control::StoreStep(float value)
{
    step = value;
    info.step = Truncate(value);
}

void Control::SetRange(float max, float min, bool overridden)
{
    // A range from the client must not replace one the user edited; another user edit may.
    if (RangeOverridden() && !overridden)
        return;
    info.max = Truncate(max);
    info.min = Truncate(min);
    rangeOverridden = overridden;
    RestrictRange();
    TellListeners();
}

void Control::SetLimits(float newHigh, float newLow, float newStep)
{
    high = newHigh;
    low = newLow;
    StoreStep(newStep);
    RestrictRange();
    TellListeners();
}

void Control::SetStep(float value)
{
    StoreStep(value);
    RestrictRange();
    TellListeners();
}

void Control::SetMin(float min)
{
    info.min = Truncate(min);
    RestrictRange();
    TellListeners();
}

void Control::SetMax(float max)
{
    info.max = Truncate(max);
    RestrictRange();
    TellListeners();
}

void Control::SetLow(float value)
{
    low = value;
    RestrictRange();
    TellListeners();
}

void Control::SetHigh(float value)
{
    high = value;
    RestrictRange();
    TellListeners();
}

// The range may be inverted (min above max), and std::clamp needs ordered bounds, hence the
// sorting. high and low are clamped separately and may stay in reverse order. Callers notify the
// listeners themselves.
void Control::RestrictRange()
{
    const float bottom = float(std::min(info.min, info.max));
    const float top = float(std::max(info.min, info.max));
    high = std::clamp(high, bottom, top);
    low = std::clamp(low, bottom, top);
}

// Defaults ------------------------------------------------------------------------------

void Control::SetPotDefault()
{
    if (!RangeOverridden()) {
        high = GetMax();
        low = GetMin();
    }
    // 127 steps across the limits: 0..127 gives 1, while 0..1000 gives about 7.87 with info.step
    // 7.
    StoreStep(std::fabs(high - low) / 127.0f);
    RestrictRange();
    TellListeners();
}

void Control::SetEncoderDefault()
{
    if (RangeOverridden()) {
        // Both are tested because a fractional step such as 0.5 also has info.step 0 and must be
        // kept.
        if (info.step == 0 && std::fabs(step) < kNoStep)
            FixEncoderStep();
        return;
    }
    high = GetMax();
    low = GetMin();
    FixEncoderStep();
}

// A 0..127 range gets 1/127 of the span between the limits whatever its step was. Other ranges
// keep a step that divides the span into 2 to 99 parts, else get a hundredth of it: span 1000
// keeps step 20 (50 parts) but turns step 1 into 10.
void Control::FixEncoderStep()
{
    const float span = std::fabs(high - low);
    if (info.max == 127 && info.min == 0) {
        StoreStep(span / 127.0f);
    } else {
        // Fewer than 2 or more than 99 steps between the limits (or none at all) are
        // too coarse or too fine for an encoder.
        const bool usable = step != 0.0f && [&] {
            // Truncation makes 99.9 parts count as 99. A negative step gives a negative d and is
            // replaced.
            const int d = Truncate(span / step) - 2;
            return d >= 0 && d <= 97;
        }();
        if (!usable)
            StoreStep(span / 100.0f);
    }
    TellListeners();
}

// Picks the button's behaviour through the step. A parameter 0..3 with a step gets step 1, so
// presses cycle through its values; 0..127 with a step gets 127, the whole span, which IsToggle
// recognises. A narrow range without a step gets 0 and acts while held.
void Control::SetButtonDefault()
{
    if (RangeOverridden())
        return;
    high = GetMax();
    low = GetMin();
    const int span = std::abs(info.max - info.min);
    if (span <= 10)
        StoreStep(info.step != 0 ? 1.0f : 0.0f);
    else if (info.step != 0)
        StoreStep(GetMax() - GetMin());
    TellListeners();
}

// Normalised values ---------------------------------------------------------------------

float Control::Normalise(float value) const
{
    // A parameter without a range has one value: dividing by its zero span would put
    // NaN or infinity on the wire.
    if (info.max == info.min)
        return 0.0f;
    // Also right for an inverted range: with min 100 and max 0, 25 gives -75 / -100 = 0.75.
    const float normalised = (value - GetMin()) / (GetMax() - GetMin());
    // An inverted range gives -0 at its minimum: send a plain 0.
    return normalised == 0.0f ? 0.0f : normalised;
}

// Either the limits or the range may be inverted, so the smaller normalised limit can come from
// high.
float Control::Lo() const
{
    return std::min(LowN(), HighN());
}

float Control::Hi() const
{
    return std::max(LowN(), HighN());
}

bool Control::IsToggle() const
{
    return step != 0.0f && keystrokes.empty() && std::fabs(high - low) == std::fabs(step);
}

// The tolerance is half a step in normalised units: step 1 on 0..127 allows about 0.0039 either
// way.
bool Control::IsEqualWithinStepSize(float a, float b) const
{
    const float tolerance = info.max == info.min ? 0.0f : std::fabs(step / (2.0f * (GetMax() - GetMin())));
    return b - tolerance <= a && a <= b + tolerance;
}

// Hardware input ------------------------------------------------------------------------

bool Control::UpdateValueFromController(float x, std::uint64_t t, bool force)
{
    const float v = Normalise(low + (high - low) * x);
    const float previous = hardwareValue;
    // Stored even when pick-up holds the value back, since the next movement needs it as previous.
    // With catchValue 0.4, going from 0.3 to 0.5 crosses and catches; going from 0.5 to 0.6 does
    // not.
    hardwareValue = v;
    if (!force && !caught) {
        const float c = catchValue;
        // The first movement after a reset only records where the control stands.
        const bool crossed = previous >= 0.0f && ((previous <= c && c <= v) || (previous >= c && c >= v));
        if (!crossed) {
            if (QuorvelApp::Get()->DoPickup())
                return false;
            SetValue(v, t);
            return true;
        }
    }
    caught = true;
    SetValue(v, t);
    return true;
}

// Clearing caught makes the control pick up again once its page is shown; the stored position lets
// the first movement there already count as a crossing.
void Control::UpdateValueFromControllerOffline(float x)
{
    caught = false;
    hardwareValue = Normalise(low + (high - low) * x);
}

float Control::Increment(int n) const
{
    const float current = GetValue();
    if (step == 0.0f || info.max == info.min)
        return current;
    // The step in normalised units, signed so that positive n moves from low towards high: range
    // 0..100, step 5 and n 2 move 0.5 to 0.6.
    float s = step / (GetMax() - GetMin());
    if (low > high)
        s = -s;
    const float result = current + float(n) * s;
    const float lo = Lo(), hi = Hi();
    if (result < lo && lo - result < kSnap)
        return lo;
    if (result > hi && result - hi < kSnap)
        return hi;
    return result;
}

// Relative controls send an offset around 128, so n = -3 sends 125. Others clamp to the limits and
// send nothing when already at the end they are moving to.
void Control::Increment(int n, std::uint64_t t)
{
    if (IsRelative()) {
        SendRaw(RELATIVE_BASE + float(n), t);
        return;
    }
    const float current = GetValue();
    const float next = Increment(n);
    bool up = n > 0;
    // The sign of this product matches the sign of the step in the const overload, so up means
    // rising normalised values even with inverted limits or range.
    if ((high - low) * (GetMax() - GetMin()) * step < 0.0f)
        up = !up;
    const float lo = Lo(), hi = Hi();
    if ((up && current == hi) || (!up && current == lo))
        return;
    SetValue(std::min(hi, std::max(lo, next)), t);
}

void Control::ButtonPress(bool pressed, std::uint64_t t)
{
    // A release matters just to controls that act while held or hold keystrokes; toggles, stepped
    // and single-value buttons act on the press.
    if (!pressed && ((step != 0.0f && keystrokes.empty()) || high == low))
        return;
    // Tested first because a relative control also has high equal to low.
    if (IsRelative()) {
        SendRaw(RELATIVE_BASE, t);
    } else if (high == low) {
        SetValue(HighN(), t);
    } else if (step == 0.0f || !keystrokes.empty()) {
        SetValue(pressed ? HighN() : LowN(), t);
    } else if (IsToggle()) {
        SetValue(GetValue() == HighN() ? LowN() : HighN(), t);
    } else {
        // Steps past one end and wraps to the other: on 0..4 with step 1, a press at 1.0 computes
        // 1.25 and sends 0.
        float next = Increment(1);
        if (next > Hi())
            next = Lo();
        else if (next < Lo())
            next = Hi();
        SetValue(next, t);
    }
}

void Control::Touch(bool isTouched, std::uint64_t t, bool raw)
{
    touched = isTouched;
    if (client)
        client->TouchParameter(paramIndex, isTouched, t, raw);
}

void Control::SendRaw(float value, std::uint64_t t)
{
    if (paramIndex >= 0)
        client->SetParameterValue(paramIndex, value, t, true);
}

void Control::SetValue(float v, std::uint64_t t)
{
    // Recorded for unbound and keystroke controls too; UpdateCatchValue measures from it.
    lastTouchTime = t;
    if (keystrokes.empty()) {
        // An unbound control has no parameter to set: a request for index -1 would
        // reach the plug-in as a parameter that does not exist.
        if (paramIndex >= 0)
            client->SetParameterValue(paramIndex, v, t, false);
        TellListeners();
        return;
    }
    // Keys are typed for values above zero, so a release that yields 0 types nothing.
    if (v <= 0.0f)
        return;
    for (const KeyEvent& key : keystrokes) {
        key.Send(true);
        key.Send(false);
    }
}

// Parameter feedback --------------------------------------------------------------------

void Control::UpdateCatchValue(bool fromServer)
{
    const float value = GetValue();
    if (!fromServer) {
        const std::uint64_t now = Platform::HostTimeNanos();
        // The event stamp may lie ahead of now, and the unsigned subtraction would then wrap to a
        // huge gap.
        const std::uint64_t since = now > lastTouchTime ? now - lastTouchTime : lastTouchTime - now;
        // The host moved the parameter well after the hardware last did: the control
        // must catch the new value before it sends again.
        if (now != 0 && lastTouchTime != 0 && since >= RECATCH_NANOS)
            caught = IsEqualWithinStepSize(value, hardwareValue);
    }
    catchValue = value;
    TellListeners();
}

// -1 lies outside 0..1 and marks the position as unknown, so the next movement cannot count as a
// crossing.
void Control::InvalidateCatchValue()
{
    caught = false;
    hardwareValue = -1.0f;
}

float Control::GetValue() const
{
    return client->GetParameterValue(paramIndex);
}

// Display -------------------------------------------------------------------------------

std::string Control::GetValueString() const
{
    char text[ParamState::kMaxText + 1];
    const bool cached = client->GetParameterValueString(paramIndex, text);
    if (info.name[0] == '\0' || !cached)
        return {};
    if (text[0] != '\0')
        return text;
    // With no text from the client the value is shown in parameter units: 0.5 on 0..127 gives
    // "63.500".
    const float lower = float(std::min(info.min, info.max));
    const float span = std::fabs(GetMax() - GetMin());
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.3f", double(lower + GetValue() * span));
    return formatted;
}

bool Control::IsCentreBased() const
{
    if (info.min < 0 && 0 < info.max)
        return true;
    if ((GetMax() - GetMin()) * (high - low) * step < 0.0f && info.min > 0 && 0 > info.max)
        return true;
    return IsRelative();
}

bool Control::IsButtonLit(float value) const
{
    if (IsRelative())
        return value > 0.0f;
    // On/off style buttons light at their high value; stepped ones light anywhere but at low, so
    // on 0..3 with step 1 the value 0.333 is lit.
    if (IsToggle() || step == 0.0f || high == low)
        return IsEqualWithinStepSize(value, HighN());
    return !IsEqualWithinStepSize(value, LowN());
}

// Counts positions, not intervals: 0..4 with step 1 has 5. DivsToStep turns 5 back into 1, and 0
// stands for no step in both directions.
int Control::StepToDivs(float step, float min, float max)
{
    if (step == 0.0f)
        return 0;
    return Truncate(std::fabs((max - min) / step)) + 1;
}

float Control::DivsToStep(float divs, float min, float max)
{
    if (divs <= 1.0f)
        return 0.0f;
    return std::fabs(max - min) / (divs - 1.0f);
}
