// The keyboard-type device base on the Solvane Keyboard (the online handshake and its
// replies, the template and global messages, the keyboard-state replies, the transport
// mode), and the Solvane Keyboard's own table, exposure messages, mapping interface,
// home screen and browser.
#include "server/devices/tests/ModelTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/SolvaneKeyboard.h"
#include "server/devices/SolvaneKeyboardBrowserInterface.h"
#include "server/devices/SolvaneKeyboardInterface.h"
#include "server/devices/UsbModelClasses.h"
#include "server/interfaces/ControlRow.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ModelTest;

namespace {

using Device = SolvaneKeyboardQuorvelDevice;

// A read of the single byte at address 03 59. Command 05 asks for a global setting, 02 writes one,
// and the template settings use 04 and 01 in the same way.
const std::string kGlintrellRequest = KeyboardMessage("68 05 03 59 00 01");
const std::string kPadsRequest = KeyboardMessage("68 05 00 4A 00 10");

Bytes GlintrellReply(std::uint8_t value)
{
    // The echoed address and the length of 1 come before the value. The device checks them, so a
    // reply with another command byte in front does not count as the flag.
    return KeyboardReply({0x05, 0x03, 0x59, 0x00, 0x01, value});
}

// Sensitivities 10 to 17, thresholds 20 to 27; shortened by cut bytes.
Bytes PadsReply(std::size_t cut = 0)
{
    Bytes body{0x05, 0x00, 0x4A, 0x00, 0x10};
    for (std::uint8_t i = 0; i < 8; ++i)
        body.push_back(std::uint8_t(10 + i));
    for (std::uint8_t i = 0; i < 8; ++i)
        body.push_back(std::uint8_t(20 + i));
    // Cutting shortens the values but leaves the length byte at 0x10. With cut = 1 the body has 20
    // bytes instead of 21, so fifteen values arrive where sixteen are announced, and the closing
    // F7 stands where the last threshold would be.
    body.resize(body.size() - cut);
    return KeyboardReply(body);
}

// What the device should hold after a full PadsReply: pad 0 is 10 and 20, pad 7 is 17 and 27. The
// reply lists the two halves one after the other, while the device keeps them in pairs.
std::vector<Pad> CalibratedPads()
{
    std::vector<Pad> pads;
    for (std::uint8_t i = 0; i < 8; ++i)
        pads.push_back({std::uint8_t(10 + i), std::uint8_t(20 + i)});
    return pads;
}

struct KeyboardRig : Rig {
    // Without answers the unit stays silent: the handshake waits out its polls, the pads stay at
    // zero and the LED show flag stays on. Tests that expect zeros in a pad block depend on this.
    explicit KeyboardRig(Answers answers = nullptr) : Rig(Rig::Of<SolvaneKeyboardClass>, answers) {}
    Device& Keyboard() const { return As<Device>(); }
};

SolvaneKeyboardInterface& InterfaceOf(const Rig& rig, const Client& client)
{
    // The casts and pointers are unchecked, so the client must already have a mapping on the
    // device. The tests create the client before the rig for this reason.
    return static_cast<SolvaneKeyboardInterface&>(*rig.device->GetMapping(client.get())->GetInterface());
}

} // namespace

// Handshake ---------------------------------------------------------------------------

TEST(KeyboardTypeHandshake, ReadsTheLEDShowFlagAndThePadsBackWhenGoingOnline)
{
    struct Case {
        Rig::Answers answers;
        bool glintrell;
        std::vector<Pad> pads;
        // Time on the rig's clock, which counts the sleeps. The expected figures fit 200 ms plus
        // 100 ms for each poll: two polls give 400, one reply and ten vain polls give 200 + 100 +
        // 1000 = 1300, and twenty vain polls give 2200.
        std::int64_t sleptMs;
        const char* behaviour;
    } cases[] = {
        {[](AnsweringClock& clock) {
             // The answers are tied to their requests, so each reply is only there once its
             // request has been sent, and the first poll finds it.
             clock.Answer(kGlintrellRequest, GlintrellReply(0));
             clock.Answer(kPadsRequest, PadsReply());
         },
         false, CalibratedPads(), 400, "both replies, each after one poll"},
        {nullptr, true, std::vector<Pad>(8), 2200, "no reply: ten polls each, the values stay"},
        {[](AnsweringClock& clock) { clock.Answer(kGlintrellRequest, GlintrellReply(1)); }, true, std::vector<Pad>(8),
         1300, "only the flag answered"},
        {[](AnsweringClock& clock) {
             clock.Answer(kGlintrellRequest, GlintrellReply(0));
             // One value is missing, so the whole reply is refused and no pad changes, not even
             // those whose values did arrive. The wait then runs on to its tenth poll.
             clock.Answer(kPadsRequest, PadsReply(1));
         },
         false, std::vector<Pad>(8), 1300, "a pad reply one value short is not read past its end"},
        {[](AnsweringClock& clock) {
             // Address, length and value match the flag, and only the command differs: 04 instead
             // of 05. Taking it would turn the flag off, so a flag still on proves that the
             // command is checked.
             clock.Answer(kGlintrellRequest, KeyboardReply({0x04, 0x03, 0x59, 0x00, 0x01, 0x00}));
         },
         true, std::vector<Pad>(8), 2200, "a template reply at the flag's address is no global reply"},
        {[](AnsweringClock& clock) { clock.Answer(kGlintrellRequest, PadsReply()); }, true, std::vector<Pad>(8),
         2200, "the pad reply to the flag's request is dropped, not kept for the pads"},
    };
    for (const Case& c : cases) {
        // A new rig for each case, as the handshake runs while the rig is built. By the time the
        // checks start, the flag, the pads and the slept time are final.
        KeyboardRig rig(c.answers);
        EXPECT_EQ(rig.Keyboard().IsGlintrellOn(), c.glintrell) << c.behaviour;
        EXPECT_EQ(rig.Keyboard().GetPads(), c.pads) << c.behaviour;
        EXPECT_EQ(rig.clock.SleptMs(), c.sleptMs) << c.behaviour;
    }
}

TEST(KeyboardTypeHandshake, TheHardwaresOnlineReplyDuringTheHandshakeIsNotLost)
{
    // The unit answers the online message with its offline reply while the device waits
    // for the flag: the reply is read once the handshake is over.
    KeyboardRig rig([](AnsweringClock& clock) {
        // The reply is the online message with its last value 00 instead of 01. It comes in ahead
        // of the flag's reply, so the handshake meets it first and must set it aside rather than
        // drop it.
        clock.Answer(Maker("03 03 30 00 02 00 01 01 F7"),
                     {0xF0, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2], 0x03, 0x03, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00, 0xF7});
        clock.Answer(kGlintrellRequest, GlintrellReply(0));
        clock.Answer(kPadsRequest, PadsReply());
    });
    // The message set aside is handled by the normal input path, which runs in this tick. Only
    // then does the device go offline.
    rig.Tick();
    EXPECT_FALSE(rig.device->IsOnline()) << "the offline reply took the device offline";
    EXPECT_FALSE(rig.Keyboard().IsGlintrellOn()) << "and the handshake still read its replies";
    EXPECT_EQ(rig.Keyboard().GetPads(), CalibratedPads());
}

TEST(KeyboardTypeHandshake, SendsTheModeMessageTheModeLEDAndTheRequestsInOrder)
{
    KeyboardRig rig([](AnsweringClock& clock) {
        clock.Answer(kGlintrellRequest, GlintrellReply(0));
        clock.Answer(kPadsRequest, PadsReply());
    });
    // Closing before the log is read puts both the going online and the going offline into the
    // same log, so that one test can check the start and the end.
    rig.device->Close(true);
    const Lines log = rig.ports.output->Log();
    // The log is searched for the online message rather than read from its start, so anything sent
    // earlier does not matter. From there on the lines must follow each other without a gap.
    const auto online = std::find(log.begin(), log.end(), Maker("03 03 30 00 02 00 01 01 F7"));
    ASSERT_NE(online, log.end());
    // A flush stands directly after each System Exclusive message, because the unit must receive a
    // request before the device starts to wait for the reply. The short LED messages have none of
    // their own and go out with the next flush.
    const Lines expected{Maker("03 03 30 00 02 00 01 01 F7"), "flush", "B0 4E 00", kGlintrellRequest, "flush",
                         kPadsRequest, "flush", "B0 67 01", KeyboardMessage("68 05 07 75 00 01"), "flush"};
    EXPECT_EQ(Lines(online, online + long(expected.size())), expected)
        << "every message flushed at once; the online LED and the size request follow";
    // Messages leaves out the flush marks that Log keeps, so the last two entries are the closing
    // messages themselves.
    const Lines messages = rig.ports.output->Messages();
    const Lines closing{Maker("03 03 30 00 02 00 01 00 F7"), "B0 4E 00"};
    // Taking two entries back from the end is only valid when at least two exist.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(Lines(messages.end() - 2, messages.end()), closing) << "going offline asks for nothing";
}

// Messages -----------------------------------------------------------------------------

TEST(KeyboardTypeMessages, WritesAndRequestsTemplateAndGlobalSettings)
{
    struct Case {
        // A plain function pointer is enough, since the lambdas in the table capture nothing and
        // get the device as an argument.
        void (*act)(Device&);
        // Every line expected, in order. A transpose of -12 is stored as -12 + 64 = 52, or 34 in
        // hex; 100 + 64 = 164 does not fit and is held at 7F. For pad 2, the 100 and 20 appear as
        // 64 in the third place and 14 in the eleventh.
        Lines sent;
        const char* behaviour;
    } cases[] = {
        {[](Device& d) { d.SetKeyboardTranspose(-12); },
         {KeyboardMessage("68 01 01 29 00 01 34"), KeyboardMessage("68 04 01 29 00 01")},
         "transpose is stored plus 64, then asked for"},
        {[](Device& d) { d.SetKeyboardTranspose(100); },
         {KeyboardMessage("68 01 01 29 00 01 7F"), KeyboardMessage("68 04 01 29 00 01")},
         "a transpose beyond the byte is kept at 127"},
        {[](Device& d) { d.SetKeyboardChannel(3); },
         {KeyboardMessage("68 01 00 56 00 01 03"), KeyboardMessage("68 04 00 56 00 01")}, "the channel"},
        {[](Device& d) { d.SetKeyboardOctave(2); }, {KeyboardMessage("68 01 00 5D 00 01 02"), KeyboardMessage("6A 02")},
         "the octave, then the play mode refreshed, without a request"},
        {[](Device& d) { d.SetKeyboardAftertouch(true); },
         {KeyboardMessage("68 01 00 5E 00 01 00"), KeyboardMessage("68 04 00 5E 00 01")}, "aftertouch on is 0"},
        {[](Device& d) { d.SetKeyboardAftertouch(false); },
         {KeyboardMessage("68 01 00 5E 00 01 04"), KeyboardMessage("68 04 00 5E 00 01")}, "aftertouch off is 4"},
        {[](Device& d) { d.SetKeyboardCurve(5); },
         {KeyboardMessage("68 01 00 5C 00 01 05"), KeyboardMessage("68 04 00 5C 00 01")}, "the velocity curve"},
        {[](Device& d) { d.RequestKeyboardState(); },
         {KeyboardMessage("68 04 00 56 00 01"), KeyboardMessage("68 04 01 29 00 01"),
          KeyboardMessage("68 04 00 5D 00 01"), KeyboardMessage("68 04 00 5C 00 01"),
          KeyboardMessage("68 04 00 5E 00 01")},
         "channel, transpose, octave, curve and aftertouch asked for"},
        {[](Device& d) { d.WriteToFlash(); }, {KeyboardMessage("6A 00")}, "the globals saved"},
        {[](Device& d) { d.EnableGlintrell(false); }, {KeyboardMessage("68 02 03 59 00 01 00")}, "the LED show off"},
        {[](Device& d) { d.SetPad({100, 20}, 2); },
         {KeyboardMessage("68 02 00 4A 00 10 00 00 64 00 00 00 00 00 00 00 14 00 00 00 00 00")},
         "the whole pad block: eight sensitivities, eight thresholds"},
        {[](Device& d) { d.SetPad({1, 1}, 8); }, {}, "a pad that does not exist"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh device, because settings are kept: a pad set by an earlier case
        // would show up in the next pad block.
        KeyboardRig rig;
        // Drops the handshake messages, so an empty expected list really means that the call sent
        // nothing.
        rig.Written();
        c.act(rig.Keyboard());
        EXPECT_EQ(rig.Written(), c.sent) << c.behaviour;
    }
}

TEST(KeyboardTypeMessages, SettingsAreKeptAndTheOctaveWaitsForTheHardware)
{
    KeyboardRig rig;
    Device& device = rig.Keyboard();
    device.SetPad({100, 20}, 2);
    device.EnableGlintrell(false);
    EXPECT_EQ(device.GetPads()[2], (Pad{100, 20}));
    EXPECT_FALSE(device.IsGlintrellOn());
    // The pads not set are zero because this rig gives no answers, so only the third sensitivity
    // and the third threshold have a value.
    const std::string block = KeyboardMessage("68 02 00 4A 00 10 00 00 64 00 00 00 00 00 00 00 14 00 00 00 00 00");
    // Each byte takes two digits and a space, with no space after the last, so 33 bytes make 98
    // characters: (98 + 1) / 3 = 33.
    EXPECT_EQ((block.size() + 1) / 3, 33u) << "the pad block message is 33 bytes";
    // The handshake has already slept on this clock, so only the difference is looked at. The 20
    // ms belong to the octave call, which sends two messages.
    const std::int64_t before = rig.clock.SleptMs();
    device.SetKeyboardOctave(1);
    EXPECT_EQ(rig.clock.SleptMs() - before, 20);
}

// Replies --------------------------------------------------------------------------------

TEST(KeyboardTypeReplies, TemplateRepliesBecomeKeyboardStateEvents)
{
    struct Case {
        // KeyboardReply adds eleven bytes in front and the F7 behind, so a complete one-byte reply
        // has 18 bytes with its value at index 16. With 17 bytes the F7 sits at that index, and
        // with 16 the index does not exist.
        Bytes reply;
        // The event's code in hex, its value and its kind, as Describe prints them. "1001 0 k2" is
        // what comes back when a message gives no event. The transpose byte 34 is 52, and 52 - 64
        // gives -12.
        const char* event;
        const char* behaviour;
    } cases[] = {
        {KeyboardReply({0x04, 0x01, 0x29, 0x00, 0x01, 0x34}), "101F -12 k2", "transpose less 64"},
        {KeyboardReply({0x04, 0x00, 0x56, 0x00, 0x01, 0x03}), "101D 3 k2", "the channel"},
        {KeyboardReply({0x04, 0x00, 0x5C, 0x00, 0x01, 0x02}), "1020 2 k2", "the velocity curve"},
        {KeyboardReply({0x04, 0x00, 0x5D, 0x00, 0x01, 0x04}), "101E 4 k2", "the octave"},
        {KeyboardReply({0x04, 0x00, 0x5E, 0x00, 0x01, 0x00}), "1021 0 k2", "aftertouch as stored"},
        {KeyboardReply({0x04, 0x00, 0x60, 0x00, 0x01, 0x00}), "1001 0 k2", "an address it does not know"},
        {KeyboardReply({0x04, 0x01, 0x29, 0x00}), "1001 0 k2", "16 bytes are too short"},
        {KeyboardReply({0x04, 0x01, 0x29, 0x00, 0x01}), "1001 0 k2", "the F7 of 17 bytes is no value"},
        {KeyboardReply({0x05, 0x07, 0x75, 0x00, 0x01, 0x3D}), "1001 0 k2", "the keyboard size makes no event"},
    };
    for (const Case& c : cases) {
        KeyboardRig rig;
        // The reply is passed straight to OnSysex, without the port and the tick, so that the
        // returned event can be looked at.
        MIDI::Sysex message(c.reply.data(), c.reply.size());
        EXPECT_EQ(Describe(rig.Keyboard().OnSysex(message)), c.event) << c.behaviour;
    }
    KeyboardRig rig;
    Bytes other = KeyboardReply({0x04, 0x01, 0x29, 0x00, 0x01, 0x34});
    // Index 5 lies in the header in front of the command. The rest of the message is a valid
    // transpose reply, so this one byte must be enough to have it refused.
    other[5] = 0x06;
    EXPECT_EQ(Describe(rig.Keyboard().OnSysex(MIDI::Sysex(other.data(), other.size()))), "1001 0 k2")
        << "another family's header";
    // Built again from scratch, so that the header is right this time and only the command byte
    // differs.
    other = KeyboardReply({0x04, 0x01, 0x29, 0x00, 0x01, 0x34});
    // Index 10 is the command, just in front of the body. 68 is the command of the messages that
    // the device itself sends, so the unit's replies must carry another one.
    other[10] = 0x68;
    EXPECT_EQ(Describe(rig.Keyboard().OnSysex(MIDI::Sysex(other.data(), other.size()))), "1001 0 k2")
        << "no reply command";
}

TEST(KeyboardTypeReplies, TheKeyboardSizeArrivesAfterGoingOnline)
{
    KeyboardRig rig;
    // -1 stands for a size not yet known. This unit left the size request unanswered, so the value
    // is still unset after going online.
    EXPECT_EQ(rig.Keyboard().GetKeyboardSize(), -1);
    // Sent through the input port and read by a tick, as the size makes no event that could be
    // checked. Its value 3D is 61 in decimal.
    rig.Inject(KeyboardReply({0x05, 0x07, 0x75, 0x00, 0x01, 0x3D}));
    rig.Tick();
    EXPECT_EQ(rig.Keyboard().GetKeyboardSize(), 61);
}

// Transport mode and LEDs ------------------------------------------------------------------

TEST(KeyboardTypeTransport, TheTransportAreaShowsTheTransportsInTransportMode)
{
    KeyboardRig rig;
    // Lets the device settle after going online; the line below then drops what it has sent.
    rig.Run(100);
    rig.Written();
    // Two sources share the six LEDs of the transport area: the transports' states and the maps of
    // controls 16 to 21. The device keeps both and sends only the set that the mode selects, so
    // both are given a value here while the mode is off.
    rig.device->PostOutputEvent({0x1002, 1.0f, 2, 0});  // rewinding
    rig.device->PostOutputEvent({16, 1.0f, 2, 0});      // the first button's control lit
    rig.Tick();
    EXPECT_EQ(rig.Written(), (Lines{"B0 33 01"}))
        << "mode off: the control's LED goes out, rewind is only remembered (it shares control 19's LED)";

    // Pressing the mode button repaints the whole area in the order of controls 16 to 21.
    // Controller 33 now shows play, which is not lit, although control 16 was lit a moment ago; 30
    // shows the rewind state remembered from before.
    rig.Inject({0xB0, 0x4F, 0x7F});
    rig.Tick();
    EXPECT_TRUE(rig.Keyboard().IsTransportMode());
    EXPECT_EQ(rig.Written(), (Lines{"B0 33 00", "B0 32 00", "B0 35 00", "B0 30 01", "B0 31 00", "B0 34 00"}))
        << "the rewind button's LED, shared with rewind, lit";

    // Both events name LEDs that are now owned by the transports. Only the playing state may be
    // sent, while the value of control 19 has to be kept for the return to the maps.
    rig.device->PostOutputEvent({19, 1.0f, 2, 0});      // control 19 lit by its map
    rig.device->PostOutputEvent({0x1005, 1.0f, 2, 0});  // playing
    rig.Tick();
    EXPECT_EQ(rig.Written(), (Lines{"B0 33 01"}))
        << "mode on: play lights its button (control 16), the map's LED of control 19 is only remembered";

    // The mode follows the button's value, so 00 turns it off. Controllers 33 and 30 are lit
    // again, but now for controls 16 and 19 and no longer for play and rewind.
    rig.Inject({0xB0, 0x4F, 0x00});
    rig.Tick();
    EXPECT_EQ(rig.Written(), (Lines{"B0 33 01", "B0 32 00", "B0 35 00", "B0 30 01", "B0 31 00", "B0 34 00"}))
        << "mode off: the controls' LEDs, as their maps left them";

    // Starts with a transport that the area does not have, so that a call which leaves it
    // unchanged cannot pass for a right answer.
    _Transport transport = TRANSPORT_TEMPO;
    EXPECT_FALSE(rig.Keyboard().IsTransportControl(3, transport)) << "mode off";
    // Turns the mode on directly, without the button, since only the lookup is under test from
    // here on.
    rig.Keyboard().TransportChanged(true);
    // The order follows controls 16 to 21, so an index is the control's number less 16. Index 6
    // would be control 22, the first pad, and is refused.
    const _Transport expected[] = {TRANSPORT_PLAY, TRANSPORT_STOP, TRANSPORT_RECORD,
                                   TRANSPORT_REWIND, TRANSPORT_FORWARD, TRANSPORT_LOOP};
    for (int index = 0; index < 6; ++index) {
        EXPECT_TRUE(rig.Keyboard().IsTransportControl(index, transport));
        EXPECT_EQ(transport, expected[index]) << index;
    }
    EXPECT_FALSE(rig.Keyboard().IsTransportControl(6, transport));
}

TEST(KeyboardTypeDevice, RingValuesFirmwareAndSetupSupport)
{
    KeyboardRig rig;
    Device& device = rig.Keyboard();
    struct Ring {
        float value;
        int led;
    } rings[] = {{-0.1f, 0}, {0.0f, 1}, {0.05f, 2}, {0.5f, 6}, {0.99f, 10}, {1.0f, 11}, {1.5f, 11}};
    // The ends are kept for the exact limits: 0 gives 1 and 1 or more gives 11, while 0.05 is
    // already 2 and 0.99 still 10. A player can thus see when a value has reached its end. Values
    // below 0 give 0, one less than the lowest position.
    for (const Ring& ring : rings)
        EXPECT_EQ(device.EncoderLEDValue(ring.value), ring.led) << ring.value;

    EXPECT_FALSE(device.SendOSStart());
    // The message appears on the separate os port and not on the output port that Written reads.
    EXPECT_EQ(rig.ports.os->Messages(), (Lines{Maker("03 03 10 05 02 00 04 F7")}));
    EXPECT_EQ(device.PreUpdateStep(), 5);
    EXPECT_FALSE(device.StartUpdateImages());
    EXPECT_NE(device.UpdateReadyMessage().find("your Solvane Keyboard\n"), std::string::npos);
    EXPECT_TRUE(device.HasDeviceSetupView());

    rig.Written();
    // The argument means "to the template", as in ExposeControl, so false makes the pads report to
    // the server.
    device.ExposePads(false);
    EXPECT_EQ(rig.Written().size(), 8u) << "each pad reports to the server";
    // Controls 22 to 29 become pads 0 to 7. Control 30, right after the last pad, must give -1 so
    // that callers do not use it as an index.
    EXPECT_EQ(device.PadOf({22, 1.0f, 2, 0}), 0);
    EXPECT_EQ(device.PadOf({29, 1.0f, 2, 0}), 7);
    EXPECT_EQ(device.PadOf({30, 1.0f, 2, 0}), -1);
}

// Solvane Keyboard ----------------------------------------------------------------------------

TEST(SolvaneKeyboardTable, TranslatesIncomingMessages)
{
    // The acceleration belongs to the application, not to the table, so it is set here rather than
    // left as another test had it.
    App().SetAccel(2);
    // Control numbers in the expected text are hex: 16 is control 22 and A is control 10. Encoder
    // steps count down from 0x40, so 0x42 is -2. In the touch messages 0x40 means touched and the
    // low bits name the sensor: 0x41 on 6C is encoder 1 touched, and 0x01 on 6F is the next sensor
    // released.
    ExpectIncoming(SolvaneKeyboardControlTable(nullptr), {
        {{0x90, 0x2D, 0x7F}, "16 1 k2", "the first pad's note on channel 1"},
        {{0x91, 0x2D, 0x7F}, "16 0 k2", "on channel 2 its value is 0"},
        {{0x80, 0x2A, 0x40}, "1D 0 k2", "a note off of the last pad"},
        {{0x90, 0x3C, 0x40}, "1001 0 k2", "a key is no pad"},
        {{0xB0, 0x1A, 0x7F}, "A 1 k2", "controller 26 is button 10"},
        {{0xB0, 0x30, 0x7F}, "13 1 k2", "controller 48 is control 19"},
        {{0xB0, 0x33, 0x7F}, "10 1 k2", "controller 51 is control 16"},
        {{0xB1, 0x01, 0x7F}, "20 1 k2", "the wheel, on any channel"},
        {{0xB0, 0x0B, 0x00}, "1F 0 k2", "expression"},
        {{0xB0, 0x40, 0x7F}, "1E 1 k2", "sustain"},
        {{0xB0, 0x4B, 0x50}, "1012 16 k2", "controller 75 shifted is the FX group"},
        {{0xB0, 0x4C, 0x01}, "1007 1 k2", "controller 76 is record"},
        {{0xB0, 0x58, 0x7F}, "100B 127 k2", "controller 88 is page down"},
        {{0xB0, 0x59, 0x7F}, "100A 127 k2", "controller 89 is page up"},
        {{0xB0, 0x7A, 0x42}, "2 -2 k2", "encoder steps"},
        {{0xB0, 0x6C, 0x41}, "1 1 k0", "an encoder's touch"},
        {{0xB0, 0x6F, 0x40}, "101B 1 k0", "the other touch sensors"},
        {{0xB0, 0x6F, 0x01}, "101C 0 k0", "the next sensor released"},
        {{0xB0, 0x6F, 0x44}, "1001 0 k2", "a value naming no sensor is not read as a keyboard reply"},
        {{0xB0, 0x4F, 0x7F}, "4F 1 k2", "the transport-mode button"},
        {{0xC0, 0x05, 0x00}, "1001 0 k2", "a program change"},
    });
}

TEST(SolvaneKeyboardTable, TranslatesOutgoingEvents)
{
    // Button LEDs are sent as plain 0 or 1, so 90 becomes 01, while transports keep their number
    // and 127 stays 7F. Encoder 3 has two controllers: 73 for ring values, and 7B for the ring
    // mode, where 144 less 128 gives 10 in hex.
    ExpectOutgoing(SolvaneKeyboardControlTable(nullptr), {
        {12, 0.5f, "B0 1C 00", "a button LED below 1 is off"},
        {12, 1.0f, "B0 1C 01", "and on as 1"},
        {16, 90.0f, "B0 33 01", "the first transport-area button shares play's LED"},
        {19, 1.0f, "B0 30 01", "the fourth shares rewind's"},
        {21, 0.0f, "B0 34 00", "the last shares loop's"},
        {0x1002, 127.0f, "B0 30 7F", "a transport keeps its value"},
        {0x1007, 127.0f, "B0 35 7F", "record"},
        {0x100A, 2.0f, "B0 59 02", "page up is controller 89"},
        {0x100B, 1.0f, "B0 58 01", "page down is 88"},
        {0x100E, 1.0f, "B0 48 01", "learn"},
        {3, 144.0f, "B0 7B 10", "the inverted ring mode"},
        {3, 9.0f, "B0 73 09", "a ring value"},
    });
}

TEST(SolvaneKeyboardDevice, ExposesPadsPedalsAndWheel)
{
    struct Case {
        // For the pads and the wheel the hardware number is the control plus 35: 22 gives 57, or
        // 39 in hex. The pedals are crossed: 30 gives 42 and 31 gives 41, so the sum alone would
        // swap them. Controls 21 and 33 lie just outside the range and send nothing.
        int control;
        bool toTemplate;
        const char* sent;  // empty: nothing
    } cases[] = {
        {30, true, "42 12 00 02 5F 20"}, {30, false, "42 12 00 02 58 40"}, {22, false, "39 12 00 02 58 40"},
        {29, true, "40 12 00 02 5F 20"}, {31, false, "41 12 00 02 58 40"}, {32, true, "43 12 00 02 5F 20"},
        {21, false, ""},                 {33, true, ""},
    };
    KeyboardRig rig;
    for (const Case& c : cases) {
        // Emptied before each case, so that a control which must send nothing is not credited with
        // older output.
        rig.Written();
        rig.Keyboard().ExposeControl(c.control, c.toTemplate);
        const Lines expected = *c.sent ? Lines{KeyboardMessage(std::string("68 00 ") + c.sent)} : Lines{};
        EXPECT_EQ(rig.Written(), expected) << c.control << (c.toTemplate ? " to the template" : " to the server");
    }
    rig.Written();
    // Assigning a pad has the same effect as ExposeControl(22, false), so the values it sends
    // reach the server and not the template.
    rig.Keyboard().NotifyControlAssigned(22, true);
    EXPECT_EQ(rig.Written(), Lines{KeyboardMessage("68 00 39 12 00 02 58 40")}) << "an assigned pad reports to us";
}

TEST(SolvaneKeyboardMapping, ActivationShowsEveryRowThePageLEDsAndReportsTransports)
{
    // Forty parameters on pages of 33 make two pages, the second with seven. This is what lights
    // the page-down LED on page 0.
    Client client(Parameters(40));
    KeyboardRig rig;
    SolvaneKeyboardInterface& ui = InterfaceOf(rig, client);
    EXPECT_EQ(ui.GetPageSize(), 33);
    EXPECT_EQ(ui.GetNumRows(), 7);
    rig.Written();
    // The refresh sends the LEDs of the interface being shown, and the tick sends what it has
    // queued. The output was emptied just before, so the page LEDs found below come from this
    // refresh.
    rig.device->RefreshCurrentUI();
    rig.Tick();
    const Lines written = rig.Written();
    EXPECT_TRUE(Has(written, "B0 59 00")) << "page up carries page 0";
    EXPECT_TRUE(Has(written, "B0 58 01")) << "page down lights: a second page lies after";
    for (int row = 0; row < 7; ++row)
        EXPECT_TRUE(static_cast<ControlRow*>(ui.GetRow(row))->AreLEDsActive()) << row;

    _Transport transport = TRANSPORT_TEMPO;
    // Without transport mode on, no row would report a transport, and the check on row 1 would
    // prove nothing.
    rig.Keyboard().TransportChanged(true);
    // Row 2 is the transport area, which starts at control 16, so its fourth button is control 19.
    // Row 1 is asked with the same index to show that the row matters too.
    EXPECT_TRUE(ui.IsTransportControl(ui.GetRow(2), 3, transport));
    EXPECT_EQ(transport, TRANSPORT_REWIND) << "control 19 is rewind";
    EXPECT_FALSE(ui.IsTransportControl(ui.GetRow(1), 3, transport));

    // Sends the event that a transpose reply turns into. The mapping keeps the value with the bias
    // added, so the test adds it as well.
    rig.device->HandleEvent({0x101F, -12.0f, 2, 0});
    EXPECT_EQ(rig.device->GetMapping(client.get())->GetReportedKeyboard().transpose, -12 + Keyboard::TRANSPOSE_BIAS);
}

TEST(SolvaneKeyboardMapping, TheOnScreenLayout)
{
    Client client(Parameters(8));
    KeyboardRig rig;
    SolvaneKeyboardInterface& ui = InterfaceOf(rig, client);
    ControlsRootView view;
    ui.BuildLayout(view);
    const auto& placed = view.GetControls();
    ASSERT_EQ(placed.size(), 33u);
    // The width of one slot, about 0.0694. Positions are counted in slots from a left margin of
    // 0.02, and the gap in the encoder row takes a whole slot, so encoder 4 stands at slot 5.
    const double s = 0.958 / 13.8;
    EXPECT_EQ(placed[0].type, CONTROL_ENCODER);
    EXPECT_DOUBLE_EQ(placed[3].x, 0.02 + 3 * s);
    EXPECT_DOUBLE_EQ(placed[4].x, 0.02 + 5 * s) << "a gap after the fourth encoder";
    EXPECT_DOUBLE_EQ(placed[4].y, 0.17);
    EXPECT_EQ(placed[8].type, CONTROL_BUTTON);
    EXPECT_DOUBLE_EQ(placed[8].y, 0.30);
    EXPECT_DOUBLE_EQ(placed[16].x, 0.02 + 3 * s) << "the transport area";
    EXPECT_DOUBLE_EQ(placed[16].y, 0.42);
    EXPECT_EQ(placed[22].type, CONTROL_DRUM_PAD);
    // The pads start ten slots in without the 0.02 margin. Pad 26 has the same x as pad 22 because
    // it begins the second row of four, level with the buttons.
    EXPECT_DOUBLE_EQ(placed[22].x, 10 * s);
    EXPECT_DOUBLE_EQ(placed[26].x, 10 * s);
    EXPECT_DOUBLE_EQ(placed[26].y, 0.30);
    EXPECT_EQ(placed[30].type, CONTROL_SUSTAIN_PEDAL);
    // Twelve slots plus the margin: 12 * 0.0694203 + 0.02 = 0.8530435. The expression pedal below
    // is ten slots plus the margin, 0.7142029. Both are rounded to seven places, hence the
    // tolerance.
    EXPECT_NEAR(placed[30].x, 0.8530435, 1e-7);
    EXPECT_EQ(placed[31].type, CONTROL_EXPRESSION_PEDAL);
    EXPECT_NEAR(placed[31].x, 0.7142029, 1e-7);
    EXPECT_EQ(placed[32].type, CONTROL_MOD_WHEEL);
    EXPECT_DOUBLE_EQ(placed[32].y, 0.39);
    for (const auto& p : placed) {
        EXPECT_DOUBLE_EQ(p.w, s);
        EXPECT_DOUBLE_EQ(p.h, 0.11975);
    }
}

TEST(SolvaneKeyboardHome, DarkensRingsAndButtons)
{
    KeyboardRig rig;
    rig.Written();
    // No client exists here, so the device's current interface is its home screen.
    rig.device->GetCurrentUI()->Activate();
    rig.Tick();
    const Lines written = rig.Written();
    // Rings are controllers 70 to 77 and buttons 18 to 1F in hex. Only their presence is checked,
    // so the home screen may send them in another order.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(Has(written, Hex({0xB0, std::uint8_t(0x70 + i), 0x00}))) << "ring " << i;
        EXPECT_TRUE(Has(written, Hex({0xB0, std::uint8_t(0x18 + i), 0x00}))) << "button " << i;
    }
    EXPECT_TRUE(Has(written, "B0 49 00")) << "the view LED";
}

TEST(SolvaneKeyboardBrowser, EncodersAndButtonsSelectCellsAndLightWhereClientsAre)
{
    const Bytes fxGroup{0xB0, 0x4B, 0x43};  // play shifted: both test clients
    // The first client is hinted to cell 3 and the second to cell 12. An encoder selects its cell
    // on a turn, but a button only when pressed; without that difference, letting go of the button
    // would select a second time.
    ExpectBrowserSelection(Rig::Of<SolvaneKeyboardClass>, 3, 12, fxGroup,
                           {
                               {{0xB0, 0x7B, 0x01}, Focus::First, "encoder 3 on any step"},
                               {{0xB0, 0x1C, 0x7F}, Focus::Second, "button 12 pressed"},
                               {{0xB0, 0x1C, 0x00}, Focus::Browser, "but not released"},
                           });
    {
        // The block ends the clients and their rig before the next rig is built, so the layout
        // check below starts with neither of them.
        Client first, second;
        KeyboardRig rig;
        // The hints are given before the browser opens, since they decide which cells the clients
        // take. Cells 0 to 7 belong to the encoders and 8 to 15 to the buttons, so one client lies
        // in each half.
        rig.device->SetMappingBrowserHint(IndexOf(first), 3);
        rig.device->SetMappingBrowserHint(IndexOf(second), 12);
        rig.Run(100);
        rig.Written();
        // Opens the browser. What was sent earlier has been dropped, so the lights found below
        // come from it and not from a mapping shown before.
        rig.Inject(fxGroup);
        rig.Tick();
        const Lines written = rig.Written();
        // A used encoder cell fills its ring with 7F, while a used button cell is just 01.
        // Controller 1B, for the button next to it, must be sent as 0, so that an LED left on by a
        // mapping goes out.
        EXPECT_TRUE(Has(written, "B0 73 7F")) << "encoder 3's ring";
        EXPECT_TRUE(Has(written, "B0 1C 01")) << "button 12";
        EXPECT_TRUE(Has(written, "B0 1B 00")) << "button 11: an empty cell";
    }
    KeyboardRig rig;
    // Built directly on the device, as the layout needs neither a client nor an opened browser.
    SolvaneKeyboardBrowserInterface browser(*rig.device, Server());
    BrowserView view;
    browser.BuildLayout(view);
    const auto& cells = view.GetCells();
    ASSERT_EQ(cells.size(), 16u);
    // Nine slots share the width: eight cells and the gap after the fourth. Cell 4 therefore
    // stands at slot 5, and each cell is one slot wide.
    const double t = 0.958 / 9;
    EXPECT_DOUBLE_EQ(cells[4].x, 0.02 + 5 * t);
    EXPECT_DOUBLE_EQ(cells[12].y, 0.42);
    // The number a cell carries equals its place in the list, so a cell on the screen and the
    // control with the same number select the same client.
    EXPECT_EQ(cells[12].cell, 12);
    EXPECT_DOUBLE_EQ(cells[12].w, t);
}
