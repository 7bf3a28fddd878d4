/*
 * Speaks the keyboard's sysex protocol and holds what the keyboard models share: template
 * settings, pad calibration, the online handshake, transport mode and the common controllers.
 * Setters send a write, and most then request the value back; the reply passes through OnSysex as
 * an event and reaches the map through ApplyKeyboardState. During the handshake, replies are
 * polled for directly instead, and unrelated messages are handled afterwards. Pads and the
 * glintrell flag are guarded by settingsLock, while the transport state is kept by the two event
 * hooks.
 */
#include "server/devices/SolvaneKeyboardTypeDevice.h"

#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "platform/core/HostTime.h"
#include "server/devices/IDeviceClass.h"
#include "server/maps/Mapping.h"

#include <algorithm>
#include <cmath>

namespace {

// F0 <maker> 03 05 10 05 00 00 starts every message to the hardware; replies start with
// F0 <maker> 03 05 and carry the reply command at byte 10, its kind at byte 11, the
// address's low byte at byte 13 and the first value at byte 16.
constexpr std::uint8_t kMessageFamily[] = {0x03, 0x05, 0x10, 0x05, 0x00, 0x00};
constexpr std::uint8_t kReplyFamily[] = {0x03, 0x05};
constexpr std::uint8_t kReply = 0x69;
constexpr std::uint8_t kTemplateReply = 0x04;
constexpr std::uint8_t kGlobalReply = 0x05;
constexpr std::size_t kReplyCommandAt = 10;
constexpr std::size_t kReplyKindAt = 11;
constexpr std::size_t kReplyAddressAt = 13;
constexpr std::size_t kReplyValueAt = 16;
// A pad reply holds eight sensitivities at bytes 16 to 23, then eight thresholds at 24 to 31.
constexpr std::size_t kPadThresholdsAt = kReplyValueAt + SolvaneKeyboardTypeDevice::PADS;

constexpr std::uint8_t kSaveGlobalsToFlash[2] = {0x6A, 0x00};
constexpr std::uint8_t kRefreshPlaymode[2] = {0x6A, 0x02};
constexpr std::uint8_t kAftertouchOn = 0;
constexpr std::uint8_t kAftertouchOff = 4;
// Transposition travels as an unsigned data byte: -12 is sent as 52, and OnSysex turns 52 back
// into -12.
constexpr int kTransposeBias = 64;

// Codes the hardware shows its state with.
constexpr int kModeLED = 78;
constexpr int kOnlineLED = 103;

// What the transport-area buttons 0 to 5 stand for in transport mode: the transport, and
// the code of its LED.
struct TransportButton {
    _Transport transport;
    std::int32_t code;
};
// In the order of the buttons, which need not be the order of the codes; LED lookups therefore go
// through the code, not the button index.
constexpr TransportButton kTransportButtons[SolvaneKeyboardTypeDevice::TRANSPORT_LEDS] = {
    {TRANSPORT_PLAY, QUORVEL_PLAY},       {TRANSPORT_STOP, QUORVEL_STOP},        {TRANSPORT_RECORD, QUORVEL_RECORD},
    {TRANSPORT_REWIND, QUORVEL_REWIND},   {TRANSPORT_FORWARD, QUORVEL_FORWARD}, {TRANSPORT_LOOP, QUORVEL_LOOP}};

std::uint8_t DataByte(int value)
{
    // Sysex data bytes must keep bit 7 clear, so out-of-range values are pinned to 0 or 127.
    return std::uint8_t(std::clamp(value, 0, 127));
}

// The first six bytes of DEVICE_HEADER, a reply command, and a value at byte 16: the F7
// that ends a shorter message is no value.
bool IsDeviceReply(const MIDI::Sysex& message)
{
    const auto& b = message.bytes;
    // The size test comes first because the later terms index up to byte 10. It demands 18 bytes
    // at least: a value at 16 and the F7 behind it.
    return b.size() > kReplyValueAt + 1 && b[0] == 0xF0 && HasMakerHeader(message) && b[4] == kReplyFamily[0] &&
           b[5] == kReplyFamily[1] && b[kReplyCommandAt] == kReply;
}

} // namespace

SolvaneKeyboardTypeDevice::SolvaneKeyboardTypeDevice(std::unique_ptr<MIDIControlTable> table,
                                                     const DeviceInstance& instance, QuorvelServer& server,
                                                     ViewWindow& window, int firstPad)
    : QuorvelDevice(std::move(table), instance, server, window), firstPad(firstPad)
{
}

// Messages ------------------------------------------------------------------------------

void SolvaneKeyboardTypeDevice::SendSysex(const MIDI::Sysex& message)
{
    QuorvelDevice::SendSysex(message);
    // Flushed at once because callers such as the handshake and the octave setter start waiting
    // right after sending.
    if (MIDI::Output* output = instance.GetQuorvelOutput())
        output->Flush();
}

void SolvaneKeyboardTypeDevice::SendMessage(const std::uint8_t (&command)[2], const std::vector<std::uint8_t>& body)
{
    // The header and family fill bytes 0 to 9 and the command 10 and 11, so a four-byte address
    // lies at 12 to 15 and a value at 16, the same places the reply offsets use. The body is not
    // clamped here; callers must pass seven-bit data.
    MIDI::Sysex message;
    AppendMakerHeader(message);
    for (const std::uint8_t b : kMessageFamily)
        message.Append(b);
    message.Append(command[0]);
    message.Append(command[1]);
    for (const std::uint8_t b : body)
        message.Append(b);
    message.Append(0xF7);
    SendSysex(message);
}

void SolvaneKeyboardTypeDevice::SendMessage(const std::uint8_t (&command)[2], std::initializer_list<std::uint8_t> body)
{
    // Naming the vector selects the other overload; passing the list on as it is would call this
    // one again.
    SendMessage(command, std::vector<std::uint8_t>(body));
}

void SolvaneKeyboardTypeDevice::TemplateWrite(const Address& address, int value)
{
    SendMessage(TEMPLATE_WRITE, {address[0], address[1], address[2], address[3], DataByte(value)});
}

void SolvaneKeyboardTypeDevice::TemplateRequest(const Address& address)
{
    SendMessage(TEMPLATE_REQUEST, {address[0], address[1], address[2], address[3]});
}

void SolvaneKeyboardTypeDevice::GlobalRequest(const Address& address)
{
    SendMessage(GLOBAL_REQUEST, {address[0], address[1], address[2], address[3]});
}

void SolvaneKeyboardTypeDevice::SendControlWrite(int n, std::uint8_t a, std::uint8_t b)
{
    SendMessage(CONTROL_WRITE, {DataByte(n), 0x12, 0x00, 0x02, a, b});
}

void SolvaneKeyboardTypeDevice::RequestTemplateSetting(int which)
{
    // Called by the control table when the hardware itself asks, with the number it sent. Numbers
    // other than 0 to 2 are ignored.
    switch (which) {
    case 0: TemplateRequest(CHANNEL_OFFSETLENGTH); break;
    case 1: TemplateRequest(TRANSP_OFFSETLENGTH); break;
    case 2: TemplateRequest(OCTAVE_OFFSETLENGTH); break;
    default: break;
    }
}

void SolvaneKeyboardTypeDevice::WriteToFlash()
{
    SendMessage(kSaveGlobalsToFlash, {});
}

void SolvaneKeyboardTypeDevice::SetPad(Pad pad, int index)
{
    if (index < 0 || index >= PADS)
        return;
    // The hardware takes the pads as one block, so changing a single pad resends all sixteen
    // values: first the sensitivities, then the thresholds.
    std::vector<std::uint8_t> body(DRUMS_OFFSETLENGTH.begin(), DRUMS_OFFSETLENGTH.end());
    {
        // The lock covers the change and the copy into body, so the message holds one consistent
        // set. It is released before sending, which keeps readers from waiting on MIDI output.
        std::lock_guard<std::mutex> hold(settingsLock);
        pads[std::size_t(index)] = pad;
        for (const Pad& p : pads)
            body.push_back(DataByte(p.sensitivity));
        for (const Pad& p : pads)
            body.push_back(DataByte(p.threshold));
    }
    SendMessage(GLOBAL_WRITE, body);
}

void SolvaneKeyboardTypeDevice::EnableGlintrell(bool on)
{
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        glintrell = on;
    }
    const Address& a = GLINTRELL_OFFSETLENGTH;
    SendMessage(GLOBAL_WRITE, {a[0], a[1], a[2], a[3], std::uint8_t(on ? 1 : 0)});
}

std::vector<Pad> SolvaneKeyboardTypeDevice::GetPads() const
{
    // Returns a copy made under the lock, so the caller can read it while SetPad or the handshake
    // changes the original.
    std::lock_guard<std::mutex> hold(settingsLock);
    return pads;
}

bool SolvaneKeyboardTypeDevice::IsGlintrellOn() const
{
    std::lock_guard<std::mutex> hold(settingsLock);
    return glintrell;
}

void SolvaneKeyboardTypeDevice::ExposePads(bool toTemplate)
{
    // With a first pad of 22 this sends one message each for controls 22 to 29.
    for (int pad = 0; pad < PADS; ++pad)
        ExposeControl(firstPad + pad, toTemplate);
}

int SolvaneKeyboardTypeDevice::PadOf(const QuorvelEvent& event) const
{
    return event.code >= firstPad && event.code < firstPad + PADS ? event.code - firstPad : -1;
}

// Keyboard settings -----------------------------------------------------------------------

void SolvaneKeyboardTypeDevice::SetKeyboardChannel(int channel)
{
    // The write is followed by a request, so the map learns the channel from the hardware's answer
    // and not from this call. Transpose, aftertouch and curve work the same way.
    TemplateWrite(CHANNEL_OFFSETLENGTH, channel);
    TemplateRequest(CHANNEL_OFFSETLENGTH);
}

void SolvaneKeyboardTypeDevice::SetKeyboardOctave(int octave)
{
    TemplateWrite(OCTAVE_OFFSETLENGTH, octave);
    // The hardware takes the new octave into play mode only when told to.
    SendMessage(kRefreshPlaymode, {});
    // Blocks the calling thread while the hardware settles. Unlike the other setters, this one
    // requests no value back.
    Platform::SleepMs(OCTAVE_SETTLE_MS);
}

void SolvaneKeyboardTypeDevice::SetKeyboardTranspose(int transpose)
{
    // Only -64 to 63 survive unchanged; DataByte pins anything beyond to the ends of the range.
    TemplateWrite(TRANSP_OFFSETLENGTH, transpose + kTransposeBias);
    TemplateRequest(TRANSP_OFFSETLENGTH);
}

void SolvaneKeyboardTypeDevice::SetKeyboardAftertouch(bool on)
{
    TemplateWrite(AFTERATTR_OFFSETLENGTH, on ? kAftertouchOn : kAftertouchOff);
    TemplateRequest(AFTERATTR_OFFSETLENGTH);
}

void SolvaneKeyboardTypeDevice::SetKeyboardCurve(int curve)
{
    TemplateWrite(VELOCITY_OFFSETLENGTH, curve);
    TemplateRequest(VELOCITY_OFFSETLENGTH);
}

void SolvaneKeyboardTypeDevice::RequestKeyboardState()
{
    // Only sends the five requests. The answers come in later as separate replies, each turned
    // into its own event by OnSysex.
    for (const Address& address : {CHANNEL_OFFSETLENGTH, TRANSP_OFFSETLENGTH, OCTAVE_OFFSETLENGTH,
                                   VELOCITY_OFFSETLENGTH, AFTERATTR_OFFSETLENGTH})
        TemplateRequest(address);
}

int SolvaneKeyboardTypeDevice::EncoderLEDValue(float value) const
{
    // Maps a value to a ring step: negative gives 0, exactly 0 gives 1, values between 0 and 1
    // give 2 to 10, and 1 or more gives 11. For 0.5, int(4.5) is 4, plus 2 makes 6.
    if (value < 0.0f)
        return 0;
    if (value >= 1.0f)
        return 11;
    if (value == 0.0f)
        return 1;
    return std::min(int(9.0f * value), 8) + 2;
}

void SolvaneKeyboardTypeDevice::NotifyControlAssigned(int control, bool assigned)
{
    // An assigned control reports to the server, a free one goes back to the template, hence the
    // negation.
    ExposeControl(control, !assigned);
}

// Transport mode --------------------------------------------------------------------------

bool SolvaneKeyboardTypeDevice::InputHook(const QuorvelEvent& event)
{
    // Only watches the mode button; returning false leaves the event unclaimed.
    if (event.code == TRANSPORT_MODE_CODE)
        TransportChanged(event.value != 0.0f);
    return false;
}

bool SolvaneKeyboardTypeDevice::OutputHook(const QuorvelEvent& event)
{
    // A transport and a transport-area control share one LED: each is remembered, and
    // only the one the mode shows reaches the hardware, so neither overwrites the other.
    if (event.code >= QUORVEL_REWIND && event.code <= QUORVEL_RECORD) {
        // Indexing by distance from QUORVEL_REWIND relies on the transport codes being
        // consecutive, with rewind lowest and record highest. The state is stored even when not
        // shown, so that a mode change can restore it.
        transportLEDs[std::size_t(event.code - QUORVEL_REWIND)] = event.value != 0.0f;
        if (transportMode)
            WriteOutputEvent(event);
        return true;
    }
    if (event.code >= FIRST_TRANSPORT_CONTROL && event.code < FIRST_TRANSPORT_CONTROL + TRANSPORT_LEDS) {
        controlLEDs[std::size_t(event.code - FIRST_TRANSPORT_CONTROL)] = event.value != 0.0f;
        if (!transportMode)
            WriteOutputEvent(event);
        // True in either mode: the event is dealt with here, whether or not it was written.
        return true;
    }
    return false;
}

void SolvaneKeyboardTypeDevice::TransportChanged(bool on)
{
    // The LEDs are rewritten on each report from the mode button, but the window is refreshed only
    // when the mode really changes.
    const bool changed = on != transportMode;
    transportMode = on;
    for (int i = 0; i < TRANSPORT_LEDS; ++i) {
        // In transport mode a button's LED shows the transport the button stands for
        // (IsTransportControl), whose LED it shares.
        const bool lit = on ? transportLEDs[std::size_t(kTransportButtons[i].code - QUORVEL_REWIND)]
                            : controlLEDs[std::size_t(i)];
        // Written directly, past OutputHook, which would otherwise store the shown transport state
        // as the control's own and lose it for the return to normal mode.
        WriteOutputEvent({FIRST_TRANSPORT_CONTROL + i, lit ? 127.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
    }
    if (changed)
        ViewWindowRefresh();
}

bool SolvaneKeyboardTypeDevice::IsTransportControl(int index, _Transport& transport) const
{
    // When the result is false, transport is left untouched, so callers must test the result
    // first.
    if (!transportMode || index < 0 || index >= TRANSPORT_LEDS)
        return false;
    transport = kTransportButtons[index].transport;
    return true;
}

// Online ----------------------------------------------------------------------------------

void SolvaneKeyboardTypeDevice::SendOnlineMessage(bool on)
{
    SendQJOnlineMessage(*this, on);
    Platform::SleepMs(HANDSHAKE_PAUSE_MS);
    WriteOutputEvent({kModeLED, 0.0f, QuorvelEvent::ABSOLUTE, 0});
    Platform::SleepMs(HANDSHAKE_PAUSE_MS);
    // Going offline ends here; only a keyboard coming online is asked for its settings.
    if (!on)
        return;

    MIDI::Sysex reply;
    std::vector<MIDI::Sysex> others;
    GlobalRequest(GLINTRELL_OFFSETLENGTH);
    // Needs 18 bytes, value and F7 included. Without an answer in time the flag keeps its former
    // value, and the same holds for the pads below.
    if (AwaitGlobalReply(GLINTRELL_OFFSETLENGTH, kReplyValueAt + 2, reply, others)) {
        std::lock_guard<std::mutex> hold(settingsLock);
        glintrell = reply.bytes[kReplyValueAt] != 0;
    }
    GlobalRequest(DRUMS_OFFSETLENGTH);
    // A pad reply must hold all sixteen values before its F7: a shorter one is not read.
    if (AwaitGlobalReply(DRUMS_OFFSETLENGTH, kPadThresholdsAt + PADS + 1, reply, others)) {
        std::lock_guard<std::mutex> hold(settingsLock);
        // Pad 3, for example, takes its sensitivity from byte 19 and its threshold from byte 27.
        for (std::size_t i = 0; i < pads.size(); ++i)
            pads[i] = {reply.bytes[kReplyValueAt + i], reply.bytes[kPadThresholdsAt + i]};
    }
    // What arrived meanwhile (the hardware's online or offline reply among it) is read
    // as if it had come after the handshake.
    for (const MIDI::Sysex& message : others)
        HandleEvent(OnSysex(message));
}

bool SolvaneKeyboardTypeDevice::AwaitGlobalReply(const Address& address, std::size_t minimumSize, MIDI::Sysex& reply,
                                                 std::vector<MIDI::Sysex>& others)
{
    MIDI::Input* input = instance.GetQuorvelInput();
    if (!input)
        return false;
    // Takes at most one message per round and sleeps after each miss, so the wait is bounded by
    // REPLY_POLLS rounds.
    for (int poll = 0; poll < REPLY_POLLS; ++poll) {
        if (input->PollSysex()) {
            // The output parameter is overwritten by messages that don't match too, so its content
            // counts only when the result is true.
            reply = input->PopSysex();
            const auto& b = reply.bytes;
            if (IsDeviceReply(reply) && b.size() >= minimumSize && b[kReplyKindAt] == kGlobalReply &&
                b[kReplyAddressAt] == address[1])
                return true;
            // Kept in order of arrival, so the caller can handle them later without losing any.
            others.push_back(reply);
        }
        Platform::SleepMs(REPLY_POLL_MS);
    }
    return false;
}

void SolvaneKeyboardTypeDevice::OnGoingOnline()
{
    WriteOutputEvent({kOnlineLED, 1.0f, QuorvelEvent::ABSOLUTE, 0});
    // The answer is not awaited; OnSysex stores it as the keyboard size when it arrives.
    GlobalRequest(KBD_SIZEOFFSETLENGTH);
}

QuorvelEvent SolvaneKeyboardTypeDevice::OnSysex(const MIDI::Sysex& message)
{
    // The base class reads the message first, and its result stands for anything that is not a
    // recognised template reply.
    QuorvelEvent result = QuorvelDevice::OnSysex(message);
    if (!IsDeviceReply(message))
        return result;
    const auto& b = message.bytes;
    const int value = b[kReplyValueAt];
    // Of the global replies only the keyboard size is kept here. Pad and glintrell values are read
    // by the handshake alone.
    if (b[kReplyKindAt] == kGlobalReply) {
        if (b[kReplyAddressAt] == KBD_SIZEOFFSETLENGTH[1])
            keyboardSize = value;
        return result;
    }
    if (b[kReplyKindAt] != kTemplateReply)
        return result;
    const auto event = [](std::int32_t code, int v) { return QuorvelEvent{code, float(v), QuorvelEvent::ABSOLUTE, 0}; };
    // The low address byte tells which setting the reply answers. The event carries the value as
    // stored by the hardware, except for transpose, whose bias is removed.
    switch (b[kReplyAddressAt]) {
    case TRANSP_OFFSETLENGTH[1]: return event(QUORVEL_KEYBOARD_TRANSPOSE, value - kTransposeBias);
    case CHANNEL_OFFSETLENGTH[1]: return event(QUORVEL_KEYBOARD_CHANNEL, value);
    case VELOCITY_OFFSETLENGTH[1]: return event(QUORVEL_KEYBOARD_CURVE, value);
    case OCTAVE_OFFSETLENGTH[1]: return event(QUORVEL_KEYBOARD_OCTAVE, value);
    case AFTERATTR_OFFSETLENGTH[1]: return event(QUORVEL_KEYBOARD_AFTERTOUCH, value);
    default: return result;
    }
}

// Interfaces ------------------------------------------------------------------------------

bool SolvaneKeyboardTypeDevice::ApplyKeyboardState(Mapping& mapping, const QuorvelEvent& event)
{
    // Returns true when the event was a keyboard setting and has been passed to the map, so the
    // caller can stop there.
    const int value = int(event.value);
    switch (event.code) {
    case QUORVEL_KEYBOARD_CHANNEL: mapping.NotifyChannel(value); return true;
    case QUORVEL_KEYBOARD_OCTAVE: mapping.NotifyOctave(value); return true;
    case QUORVEL_KEYBOARD_TRANSPOSE: mapping.NotifyTranspose(value); return true;
    case QUORVEL_KEYBOARD_CURVE: mapping.NotifyCurve(value); return true;
    // The hardware stores 0 for aftertouch on.
    case QUORVEL_KEYBOARD_AFTERTOUCH: mapping.NotifyAftertouchEnable(event.value == 0.0f); return true;
    default: return false;
    }
}

void SolvaneKeyboardTypeDevice::ShowPageLEDs(int page, int pages)
{
    PostOutputEvent({QUORVEL_PAGE_UP, float(page), QuorvelEvent::ABSOLUTE, 0});
    // Pages count from 0: with three pages, page 1 lights page-down and page 2, the last, leaves
    // it dark.
    PostOutputEvent({QUORVEL_PAGE_DOWN, page < pages - 1 ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

// Firmware ----------------------------------------------------------------------------------

bool SolvaneKeyboardTypeDevice::SendOSStart()
{
    // Nothing is sent without an OS output; the result is false either way.
    if (MIDI::Output* output = instance.GetOSOutput())
        output->Write(QJUpdateCommand(OS_UPDATE_UNIT));
    return false;
}

std::string SolvaneKeyboardTypeDevice::UpdateReadyMessage() const
{
    return ClickUpdateMessage(instance.GetClass().GetName());
}

std::string SolvaneKeyboardTypeDevice::ClickUpdateMessage(const std::string& className)
{
    const std::string indent(47, ' ');
    return "\n" + indent + "The operating system on your " + className + "\n" + indent + "needs to be updated.\n\n" +
           indent + "Please click \"Update OS\" to upgrade it.";
}

// Table -------------------------------------------------------------------------------------

namespace {

constexpr int kControlChange = 0xB0;
constexpr int kFirstEncoderCC = 120;
constexpr int kDialCC = 102;
constexpr int kDialTouchCC = 101;
constexpr int kTemplateRequestCC = 92;
constexpr int kEncoderTouchCC = 108;
constexpr int kFirstTransportCC = 72;
constexpr int kFirstRingCC = 112;
constexpr int kFirstTransportLEDCC = 48;
constexpr int kFirstRingModeCC = 120;
constexpr int kEncoders = 8;
// The transport buttons send below 64 and, shifted, learn, view and the four groups.
constexpr std::int32_t kTransports[6] = {QUORVEL_REWIND, QUORVEL_FORWARD, QUORVEL_STOP,
                                         QUORVEL_PLAY,   QUORVEL_RECORD,  QUORVEL_LOOP};
constexpr std::int32_t kShifted[6] = {QUORVEL_LEARN,     QUORVEL_VIEW,     QUORVEL_GROUP_USER,
                                      QUORVEL_GROUP_FX,  QUORVEL_GROUP_INST, QUORVEL_GROUP_MIXER};

} // namespace

QuorvelEvent KeyboardTypeControlTable::Touched(std::int32_t code, int v, const MIDI::Event& event)
{
    // Bit 6 of the value tells touch from release; the low six bits are left to the caller to name
    // the control.
    return {code, v >= 64 ? 1.0f : 0.0f, QuorvelEvent::TOUCH, event.time};
}

QuorvelEvent KeyboardTypeControlTable::OtherTouched(int v, const MIDI::Event& event)
{
    if (!IsOtherTouchValue(v))
        return Unused(event);
    // Taking the remainder gives touch and release the same code: 65 is a touch of code offset 1,
    // and 1 is its release.
    return Touched(QUORVEL_SCROLL_WHEEL + v % 64, v, event);
}

bool KeyboardTypeControlTable::TranslateShared(const MIDI::Event& event, QuorvelEvent& result) const
{
    // Masking the channel accepts controllers from any channel. A false result leaves the event to
    // the model's own table, with result not filled in.
    if ((event.status & 0xF0) != kControlChange)
        return false;
    const int cc = event.data1;
    const int v = event.data2;
    // Controller 123 is encoder 3. Controller 74 with value 1 is stop, while with value 65 it is
    // the user group with value 1, as the shift offset of 64 is taken off.
    if (cc >= kFirstEncoderCC && cc < kFirstEncoderCC + kEncoders)
        result = {cc - kFirstEncoderCC, EncoderValue(v), QuorvelEvent::ABSOLUTE, event.time};
    else if (cc == kDialCC)
        result = {QUORVEL_DIAL, EncoderValue(v), QuorvelEvent::ABSOLUTE, event.time};
    else if (cc == kDialTouchCC)
        result = Raw(QUORVEL_DIAL_TOUCH, v, event);
    else if (cc >= kFirstTransportCC && cc < kFirstTransportCC + 6)
        result = v < 64 ? Raw(kTransports[cc - kFirstTransportCC], v, event)
                        : Raw(kShifted[cc - kFirstTransportCC], v - 64, event);
    else if (cc == kEncoderTouchCC)
        result = Touched(v % 64, v, event);
    else if (cc == kTemplateRequestCC) {
        // A request from the hardware, answered here at once. The null event with a true result
        // keeps the model's table from reporting controller 92 as a control.
        device->RequestTemplateSetting(v);
        result = QuorvelEvent::Null();
    } else
        return false;
    return true;
}

int KeyboardTypeControlTable::ValueByte(float value)
{
    // Written as a negated comparison so that NaN also gives 0. The upper limit is 255, not 127,
    // because ring-mode values need bit 7.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : int(value);
}

MIDI::Event KeyboardTypeControlTable::Controller(int cc, int valueByte)
{
    // The last cut to MIDI range: a value byte of 200 leaves as 127.
    return {std::uint32_t(kControlChange), cc & 0x7F, std::clamp(valueByte, 0, 127), 0};
}

bool KeyboardTypeControlTable::TranslateShared(std::int32_t code, int valueByte, MIDI::Event& result)
{
    if (code >= 0 && code < kEncoders) {
        // Values with bit 7 set choose the ring's mode, the others light the ring.
        result = valueByte & 0x80 ? Controller(kFirstRingModeCC + code, valueByte & 0x7F)
                                  : Controller(kFirstRingCC + code, valueByte);
        return true;
    }
    for (int i = 0; i < 6; ++i) {
        if (code == kTransports[i]) {
            // The LED follows the code's distance from rewind, not the button index i. This gives
            // controllers 48 to 53, the LEDs the transport-area buttons use as well, which is why
            // OutputHook lets only one of the two through.
            result = Controller(kFirstTransportLEDCC + (code - QUORVEL_REWIND), valueByte);
            return true;
        }
        if (code == kShifted[i]) {
            // The shifted functions do follow the button index: learn lights controller 72, view
            // 73.
            result = Controller(kFirstTransportCC + i, valueByte);
            return true;
        }
    }
    return false;
}
