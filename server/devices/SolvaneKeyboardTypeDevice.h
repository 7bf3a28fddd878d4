#pragma once
// The device base of the maker's keyboard controllers that keep their settings in a
// template memory (the Solvane Keyboard, the QJ MkII and the Vuno MkII). It reads and
// writes template and global settings through System Exclusive messages (keyboard MIDI
// channel, octave, transpose, velocity curve, aftertouch, drum-pad calibration, LED-show
// mode), reads the LED-show flag and the pad calibration back when the hardware goes
// online, learns the keyboard size, turns template replies into keyboard-state events,
// follows the transport-mode button and its LEDs, and lets each model expose controls to
// its template or to the server. It has no display of its own.
//
// Thread contract: the server thread, as every device; the setup page too makes its
// calls (SetPad, EnableGlintrell, WriteToFlash, ExposePads, the pads and the flag) there,
// so that its writes never interleave with the device's own. The pads and the flag keep a
// lock of their own for readers elsewhere. The online handshake sleeps on the server
// thread (Platform::SleepMs) for up to about 2.2 s.
#include "server/devices/MIDIControlTable.h"
#include "server/devices/QuorvelDevice.h"
#include "SDK/include/Transport.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The calibration of one drum pad, 0 to 127 each.
struct Pad {
    std::uint8_t sensitivity = 0;
    std::uint8_t threshold = 0;

    bool operator==(const Pad&) const = default;
};

class SolvaneKeyboardTypeDevice : public QuorvelDevice {
public:
    // A setting's place in the template or global memory: two bytes of offset, two of
    // length, sent as they stand.
    using Address = std::array<std::uint8_t, 4>;
    static constexpr Address DRUMS_OFFSETLENGTH{0x00, 0x4A, 0x00, 0x10};     // 8 sensitivities, 8 thresholds
    static constexpr Address GLINTRELL_OFFSETLENGTH{0x03, 0x59, 0x00, 0x01}; // LED-show mode
    static constexpr Address CHANNEL_OFFSETLENGTH{0x00, 0x56, 0x00, 0x01};
    static constexpr Address TRANSP_OFFSETLENGTH{0x01, 0x29, 0x00, 0x01};    // stored as value + 64
    static constexpr Address OCTAVE_OFFSETLENGTH{0x00, 0x5D, 0x00, 0x01};
    static constexpr Address VELOCITY_OFFSETLENGTH{0x00, 0x5C, 0x00, 0x01};
    static constexpr Address AFTERATTR_OFFSETLENGTH{0x00, 0x5E, 0x00, 0x01}; // 0 on, 4 off
    static constexpr Address KBD_SIZEOFFSETLENGTH{0x07, 0x75, 0x00, 0x01};   // only read

    // Commands after MESSAGE_HEADER (F0 <maker> 03 05 10 05 00 00).
    static constexpr std::uint8_t CONTROL_WRITE[2] = {0x68, 0x00};
    static constexpr std::uint8_t TEMPLATE_WRITE[2] = {0x68, 0x01};
    static constexpr std::uint8_t GLOBAL_WRITE[2] = {0x68, 0x02};
    static constexpr std::uint8_t TEMPLATE_REQUEST[2] = {0x68, 0x04};
    static constexpr std::uint8_t GLOBAL_REQUEST[2] = {0x68, 0x05};
    // The unit byte of the command that starts the firmware update (QJUpdateCommand).
    static constexpr std::uint8_t OS_UPDATE_UNIT = 0x02;

    static constexpr int PADS = 8;
    static constexpr int TRANSPORT_LEDS = 6;
    // The transport-mode button, and the six controls that are transport buttons in it.
    static constexpr int TRANSPORT_MODE_CODE = 79;
    static constexpr int FIRST_TRANSPORT_CONTROL = 16;
    // The handshake: the pause around the mode message, and the polls for each reply.
    static constexpr int HANDSHAKE_PAUSE_MS = 100;
    static constexpr int REPLY_POLLS = 10;
    static constexpr int REPLY_POLL_MS = 100;
    static constexpr int OCTAVE_SETTLE_MS = 20;

    // Sends at once: the base's SendSysex, then a flush of the Quorvel-port output.
    void SendSysex(const MIDI::Sysex& message) override;
    bool HasDeviceSetupView() override { return true; }
    // The LED ring: 0 below the range, 1 at its bottom, 2 to 10 inside it, 11 at the top.
    int EncoderLEDValue(float value) const override;
    void SetKeyboardChannel(int channel) override;
    void SetKeyboardOctave(int octave) override;
    void SetKeyboardTranspose(int transpose) override;
    void SetKeyboardAftertouch(bool on) override;
    void SetKeyboardCurve(int curve) override;
    // -1 until the hardware reported it.
    int GetKeyboardSize() const override { return keyboardSize; }
    // Asks for channel, transpose, octave, velocity curve and aftertouch; the replies come
    // back as keyboard-state events (OnSysex).
    void RequestKeyboardState() override;
    // An assigned control reports to the server, an unassigned one to the template.
    void NotifyControlAssigned(int control, bool assigned) override;
    // The transport-mode button; never swallows the event.
    bool InputHook(const QuorvelEvent& event) override;
    // Remembers the transport and transport-area LEDs and sends each only while the
    // mode shows it (they share the hardware's LEDs); other events pass.
    bool OutputHook(const QuorvelEvent& event) override;
    // The mode message, then, going online, the LED-show flag and the pads read back.
    void SendOnlineMessage(bool on) override;
    // Lights the hardware's online state and asks for the keyboard size.
    void OnGoingOnline() override;
    // The online reply (base), the keyboard size, and template replies as keyboard-state
    // events (0x101D to 0x1021).
    QuorvelEvent OnSysex(const MIDI::Sysex& message) override;
    // Puts the hardware into its update mode; the firmware then follows on the same port.
    bool SendOSStart() override;
    std::string UpdateReadyMessage() const override;
    int PreUpdateStep() const override { return 5; }
    bool StartUpdateImages() const override { return false; }

    // Transport mode on or off: the six transport-control LEDs show the transport states
    // (on) or the controls' states (off); the view is refreshed when the mode changed.
    virtual void TransportChanged(bool on);
    // Makes a control report to the template (toTemplate) or to the server.
    virtual void ExposeControl(int control, bool toTemplate) = 0;

    void TemplateWrite(const Address& address, int value);
    void TemplateRequest(const Address& address);
    // Asks for the setting that a template-request button names: 0 the MIDI channel, 1
    // the transpose, 2 the octave; any other value asks nothing.
    void RequestTemplateSetting(int which);
    void WriteToFlash();
    // Stores the pad at index (0 to 7) and sends the whole pad block.
    void SetPad(Pad pad, int index);
    void EnableGlintrell(bool on);
    // While transport mode is on, which transport control index (0 to 5) stands for.
    bool IsTransportControl(int index, _Transport& transport) const;

    // What the setup page shows and edits.
    std::vector<Pad> GetPads() const;
    bool IsGlintrellOn() const;
    bool IsTransportMode() const { return transportMode; }
    // The setup page makes the drum pads report to the server while it is open (false)
    // and gives them back to the template when it closes (true).
    void ExposePads(bool toTemplate);
    // The pad (0 to 7) whose hit an event is, or -1.
    int PadOf(const QuorvelEvent& event) const;

    // The mapping interfaces' share: a keyboard-state event (0x101D to 0x1021) applied to
    // the map; false for any other event.
    static bool ApplyKeyboardState(Mapping& mapping, const QuorvelEvent& event);
    // The page LEDs: page-up carries the page number, page-down lights while a page lies
    // after it.
    void ShowPageLEDs(int page, int pages);

    // The firmware page's text for a model that only needs the "Update OS" click.
    static std::string ClickUpdateMessage(const std::string& className);

protected:
    // firstPad: the control index of the model's first drum pad.
    SolvaneKeyboardTypeDevice(std::unique_ptr<MIDIControlTable> table, const DeviceInstance& instance,
                              QuorvelServer& server, ViewWindow& window, int firstPad);

    // MESSAGE_HEADER, command, body and F7, sent at once.
    void SendMessage(const std::uint8_t (&command)[2], std::initializer_list<std::uint8_t> body);
    void SendMessage(const std::uint8_t (&command)[2], const std::vector<std::uint8_t>& body);
    void GlobalRequest(const Address& address);
    // CONTROL_WRITE n 12 00 02 a b F7: the exposure message of hardware control n.
    void SendControlWrite(int n, std::uint8_t a, std::uint8_t b);

    bool transportMode = false;
    std::array<bool, TRANSPORT_LEDS> transportLEDs{};
    std::array<bool, TRANSPORT_LEDS> controlLEDs{};

private:
    // Polls the Quorvel-port input for the global reply of address, keeping any other
    // message in others; false when none came within the polls.
    bool AwaitGlobalReply(const Address& address, std::size_t minimumSize, MIDI::Sysex& reply,
                          std::vector<MIDI::Sysex>& others);

    mutable std::mutex settingsLock;  // pads and glintrell
    bool glintrell = true;
    std::vector<Pad> pads = std::vector<Pad>(PADS);
    int keyboardSize = -1;
    int firstPad;
};

// What the keyboard-type tables share: the transport and menu buttons, the template
// requests, the touch sensors, the encoders and their LED rings.
class KeyboardTypeControlTable : public MIDIControlTable {
protected:
    explicit KeyboardTypeControlTable(SolvaneKeyboardTypeDevice* device) : device(device) {}

    // The incoming controllers both models read alike; false for any other controller.
    bool TranslateShared(const MIDI::Event& event, QuorvelEvent& result) const;
    // A touch (kind 0) of code: on when v is 64 or more.
    static QuorvelEvent Touched(std::int32_t code, int v, const MIDI::Event& event);
    // The other touch sensors (controller 111): 0 and 64 release and touch the scroll
    // wheel, 1 and 65 the sensor after it. Any other value names no sensor and is
    // ignored rather than read as some other special code.
    static QuorvelEvent OtherTouched(int v, const MIDI::Event& event);
    // Whether v is one of the values the other touch sensors send.
    static bool IsOtherTouchValue(int v) { return v == 0 || v == 1 || v == 64 || v == 65; }
    // The event's value truncated toward 0, within 0 to 255.
    static int ValueByte(float value);
    // The outgoing codes both models send alike; false for any other code.
    static bool TranslateShared(std::int32_t code, int valueByte, MIDI::Event& result);
    // A controller on channel 1.
    static MIDI::Event Controller(int cc, int valueByte);

private:
    SolvaneKeyboardTypeDevice* device;  // not owned; the device owns the table
};
