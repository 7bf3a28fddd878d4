// The device base on in-memory ports: what reaches the interfaces, what reaches the
// hardware, and in which order, at Open, in the tick and at Close.
#include "server/devices/tests/DeviceTestSupport.h"

#include "midi/ProcessLocks.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/maps/Mapping.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace DeviceTest;
using Lines = std::vector<std::string>;

namespace {

const std::string kMaker = Testing::Hex({MAKER_ID[0], MAKER_ID[1], MAKER_ID[2]});
// The header matches the display messages up to 02 00; then comes 10 and the state, 01 for online
// and 00 for offline.
const std::string kOnlineMessage = "F0 " + kMaker + " 03 03 30 00 02 00 10 01 F7";
const std::string kOfflineMessage = "F0 " + kMaker + " 03 03 30 00 02 00 10 00 F7";

// The QJ family's online reply.
std::vector<std::uint8_t> OnlineReply(bool online)
{
    // Byte 11 carries the state, so the bool converts straight to 01 or 00. The length is 13,
    // which the sysex tests below pass by hand.
    return {0xF0, MAKER_ID[0], MAKER_ID[1], MAKER_ID[2], 0, 0, 0, 0, 0x02, 0, 0x01, std::uint8_t(online), 0xF7};
}

// A device opened and ticked once, with its trace and output emptied.
class Device : public ::testing::Test {
protected:
    // Sets both preferences before each test, because some tests change them. The tick uses up the
    // online handling that Open leaves pending, so a test sees only what it causes itself.
    Device()
    {
        App().SetAccel(1);
        App().SetAutoFocus(false);
        rig.Tick();
        Reset();
    }

    // Leaves the queue of posted events and the witness alone. The first Close test relies on
    // this: it posts event 7, resets, and still expects the event to be sent.
    void Reset()
    {
        trace().clear();
        rig.output->Clear();
    }

    Lines& trace() { return rig.device->trace; }
    TestDevice& device() { return *rig.device; }

    // Built before the constructor body runs, with its device already open, so the tick there is
    // tick 1 in the count of the display tests.
    Rig rig;
};

} // namespace

// Open, tick, Close --------------------------------------------------------------------

TEST(DeviceLifecycle, OpenMakesTheInterfacesAndTheFirstTickPutsTheHardwareOnline)
{
    Rig rig;
    TestDevice& device = *rig.device;
    EXPECT_EQ(device.trace, (Lines{"create default", "create browser", "clear displays", "default activate",
                                   "default group led 1"}));
    EXPECT_EQ(rig.output->Log(), (Lines{"initialise"})) << "Open sends nothing itself";
    EXPECT_EQ(device.GetCurrentUI(), device.Default());

    device.trace.clear();
    // Makes the default interface light control 5 when it activates, which shows that output
    // posted during the tick's online handling still leaves in that same tick.
    device.Default()->activateLED = 5;
    rig.Tick();
    // The interface was already activated by Open and is activated again here, after the displays
    // are cleared. Events in the queue pass the output hook only after this handling: code 101A
    // goes out as B1 1A, code 5 as B0 05.
    EXPECT_EQ(device.trace, (Lines{"online message 1", "going online", "clear displays", "default activate",
                                   "default group led 1", "output hook 101A 127 k2 t0", "output hook 5 1 k2 t0"}));
    EXPECT_EQ(rig.output->Log(), (Lines{"initialise", kOnlineMessage, "B1 1A 7F", "B0 05 01", "flush"}))
        << "the online message, then the queue in order (the dial posted by Open first), then one flush";
}

TEST_F(Device, CloseWithSendDrainsTheQueueThenSaysGoodbyeAndLetsItsInterfacesGoWhileWhole)
{
    // Goes offline and ticks first, so that the offline handling is over and the trace of Close
    // holds nothing of it.
    device().ChangeOnline(false);
    rig.Tick();
    device().PostOutputEvent({7, 64.0f, 2, 0});
    Reset();

    device().Close(true);
    EXPECT_EQ(trace(), (Lines{"default deactivate 1", "output hook 7 64 k2 t0", "output hook 101C 0 k2 t0",
                              "close messages", "online message 0"}));
    // Ordinary sysex is suppressed while offline, so the offline message has to take a way round
    // that check.
    EXPECT_EQ(rig.output->Log(), (Lines{"B0 07 40", "B1 1C 00", "B1 1C 63", kOfflineMessage, "flush"}))
        << "queued events, the closing event, the close messages, the offline message even from offline, a flush";
    // The witness notes the interfaces as they are destroyed, in the reverse of their creation.
    // They must go during Close, while the device they refer to still exists in full.
    EXPECT_EQ(rig.witness.destroyed,
              (Lines{"browser while the model was whole", "default while the model was whole"}));
    EXPECT_EQ(device().GetCurrentUI(), nullptr);
}

TEST_F(Device, CloseWithoutSendLeavesTheHardwareUntouched)
{
    device().PostOutputEvent({7, 64.0f, 2, 0});
    device().Close(false);
    EXPECT_EQ(trace(), (Lines{"default deactivate 0"})) << "queued events are discarded unseen";
    // Not even a flush or the offline message is written, although an event was waiting in the
    // queue.
    EXPECT_TRUE(rig.output->Log().empty());
    EXPECT_EQ(rig.witness.destroyed,
              (Lines{"browser while the model was whole", "default while the model was whole"}));
}

// Input road ---------------------------------------------------------------------------

TEST_F(Device, IncomingMessagesBecomeEventsWithTheirTimeStamps)
{
    // At setting 2 the encoder byte 0x45 means -5; the fixture's setting 1 would give -2.
    App().SetAccel(2);
    // An event reads as code in hex, value, kind and time. Controller numbers are mapped to codes
    // by range, so 0x12 becomes A and 0x19 becomes 1. The absolute control scales 7F to 1, while
    // touch and button keep 127.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string event;
    } cases[] = {
        {"absolute control", {0xB0, 0x03, 0x7F}, "3 1 k2 t1000"},
        {"encoder through the acceleration setting", {0xB0, 0x12, 0x45}, "A -5 k1 t1000"},
        {"touch sensor", {0xB0, 0x19, 0x7F}, "1 127 k0 t1000"},
        {"raw button", {0xB0, 0x20, 0x7F}, "100E 127 k2 t1000"},
        {"unrecognised: the null event with its time, passed on", {0x90, 0x40, 0x7F}, "1001 0 k2 t1000"},
    };
    // One event passes two stations in order: the device's input hook, then the online handler of
    // the current interface.
    for (const Case& c : cases) {
        trace().clear();
        rig.input->Inject(c.bytes, 1000);
        device().ProcessInput();
        EXPECT_EQ(trace(), (Lines{"input hook " + c.event, "default online " + c.event})) << c.what;
    }
}

TEST_F(Device, EncoderStepsFollowTheAccelerationPreference)
{
    // EncoderValue gets only the byte, so the setting is looked up at conversion, and a changed
    // preference counts from the next call.
    for (auto [accel, steps] : {std::pair{0, "-1"}, {1, "-2"}, {2, "-5"}}) {
        App().SetAccel(accel);
        EXPECT_EQ(Describe({0, MIDIControlTable::EncoderValue(0x45), 1, 0}), std::string("0 ") + steps + " k1 t0");
    }
}

TEST_F(Device, TimingClockMakesNoEventOnAnyInput)
{
    // Gives the tempo port controllers to listen for, so its silence is not merely due to tempo
    // being switched off.
    device().tempoMSB = device().tempoLSB = 0x10;
    rig.input->Inject({0xF8});
    rig.keyboardInput->Inject({0xF8});
    rig.tempoInput->Inject({0xF8});
    device().ProcessInput();
    EXPECT_TRUE(trace().empty());
}

// The messages are injected in the reverse of the expected order, with times 3, 2 and 1, so the
// injection order cannot produce the result. The online reply also yields a null event, code 1001,
// whose time is 0 and not the 2 it was injected with.
TEST_F(Device, InputIsReadInOrderQuorvelPortThenItsSysexThenKeyboard)
{
    rig.keyboardInput->Inject({0xB0, 0x01, 0x00}, 3);
    rig.input->Inject(OnlineReply(true), 2);
    rig.input->Inject({0xB0, 0x02, 0x00}, 1);
    device().ProcessInput();
    EXPECT_EQ(trace(), (Lines{"input hook 2 0 k2 t1", "default online 2 0 k2 t1", "going online",
                              "input hook 1001 0 k2 t0", "default online 1001 0 k2 t0", "input hook 1 0 k2 t3",
                              "default online 1 0 k2 t3"}));
}

TEST_F(Device, WithoutAQuorvelPortInputOnlyTheTempoPortIsRead)
{
    // The instance gets an output but no Quorvel input. Its keyboard port is set, yet the message
    // waiting there must stay unread.
    DeviceInstance instance(rig.deviceClass, rig.output.get(), "No Input");
    instance.SetKeyboardInput(rig.keyboardInput.get());
    instance.SetTempoInput(rig.tempoInput.get());
    // Declared before the device so that it outlives it, since the device's interfaces report
    // their destruction to it.
    Witness witness;
    TestDevice bare(instance, witness);
    bare.Open();
    bare.tempoMSB = 0x10;
    bare.trace.clear();
    rig.keyboardInput->Inject({0xB0, 0x01, 0x00});
    rig.tempoInput->Inject({0xB0, 0x10, 0x01});
    bare.ProcessInput();
    // The start value 120 with its upper half set to 1 gives 128 + 120 = 248.
    EXPECT_EQ(bare.trace, (Lines{"default online 1008 248 k2 t0"}));
    bare.Close(false);
}

TEST_F(Device, InputHookSwallowsAnEvent)
{
    device().swallowInputCode = 3;
    rig.input->Inject({0xB0, 0x03, 0x7F});
    device().ProcessInput();
    // The hook itself still records the event; only the step to the current interface is missing.
    EXPECT_EQ(trace(), (Lines{"input hook 3 1 k2 t0"}));
}

TEST_F(Device, TempoIsAssembledFromItsTwoControllersOnAnyChannel)
{
    device().tempoMSB = 0x10;
    device().tempoLSB = 0x11;
    device().swallowInputCode = QUORVEL_TEMPO;  // tempo events do not pass the input hook
    // The rows build on each other, so their order matters: 120 becomes 248, then 128 + 5 = 133,
    // then 127 * 128 + 5 = 16261. The last three rows must produce no event.
    struct Case {
        std::vector<std::uint8_t> bytes;
        Lines events;
    } cases[] = {
        {{0xB0, 0x10, 0x01}, {"default online 1008 248 k2 t0"}},  // bits 7-13 of 120 replaced
        {{0xB0, 0x11, 0x05}, {"default online 1008 133 k2 t0"}},  // bits 0-6 replaced
        {{0xBF, 0x10, 0x7F}, {"default online 1008 16261 k2 t0"}},
        {{0xB0, 0x12, 0x05}, {}},                                  // another controller
        {{0x90, 0x10, 0x05}, {}},                                  // not a controller
        {{0xF8}, {}},
    };
    for (const Case& c : cases) {
        trace().clear();
        // The whole message is injected into the tempo port alone, so the same controller numbers
        // on the other ports play no part here.
        rig.tempoInput->Inject(c.bytes);
        device().ProcessInput();
        EXPECT_EQ(trace(), c.events) << Testing::Hex(c.bytes);
    }
}

// The upper half is applied first: 2 * 128 + 120 = 376. Then the lower half is replaced: 256 + 2 =
// 258. Each step dispatches its own event, so the interface briefly sees the mixed value 376.
TEST_F(Device, TempoWithOneControllerNumberForBothHalvesDispatchesTwice)
{
    device().tempoMSB = device().tempoLSB = 0x10;
    rig.tempoInput->Inject({0xB0, 0x10, 0x02});
    device().ProcessInput();
    EXPECT_EQ(trace(), (Lines{"default online 1008 376 k2 t0", "default online 1008 258 k2 t0"}));
    EXPECT_EQ(device().Tempo(), 258);
}

TEST_F(Device, WithoutTempoControllersNoTempoEventIsMade)
{
    // Tries all 128 controller numbers, so the value that stands for no controller must match none
    // of them.
    for (int cc = 0; cc < 128; ++cc)
        rig.tempoInput->Inject({0xB0, std::uint8_t(cc), 0x01});
    device().ProcessInput();
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(device().Tempo(), 120);
}

TEST_F(Device, StackedInterfacesSeeEveryEventOfflineAndCanKeepItFromTheCurrentOne)
{
    // Constructing the interface is enough to stack it; it is not made current. It is asked before
    // the current interface, and through its offline handler although the device is online.
    RecordingInterface extra(device(), "extra");
    const QuorvelEvent press{QUORVEL_VIEW, 1.0f, 2, 0};
    device().DispatchEvent(press);
    EXPECT_EQ(trace(), (Lines{"extra offline 1010 1 k2 t0", "default online 1010 1 k2 t0"}));

    trace().clear();
    // With this flag off the stacked interface keeps the event, and the current interface is not
    // called at all.
    extra.passOffline = false;
    device().DispatchEvent(press);
    EXPECT_EQ(trace(), (Lines{"extra offline 1010 1 k2 t0"}));
}

TEST_F(Device, WhileOfflineTheCurrentInterfaceGetsOnlyOfflineHandling)
{
    // The state changes at once for dispatching; no tick is needed before events take the offline
    // handler.
    device().ChangeOnline(false);
    device().DispatchEvent({3, 1.0f, 2, 0});
    EXPECT_EQ(trace(), (Lines{"default offline 3 1 k2 t0"}));
}

// Calls from other threads --------------------------------------------------------------

TEST_F(Device, CommandsFromAnotherThreadWaitForTheDevicesNextInput)
{
    // Each command turns into an ordinary event and goes through the input hook, so the hook can
    // see commands as well as hardware input.
    struct Case {
        const char* command;
        void (QuorvelDevice::*call)();
        std::string event;
    } cases[] = {
        {"ToggleLearn", &QuorvelDevice::ToggleLearn, "100E 1 k2 t0"},
        {"ExitLearn", &QuorvelDevice::ExitLearn, "100F 0 k2 t0"},
        {"ViewThisDevice", &QuorvelDevice::ViewThisDevice, "1010 0 k2 t0"},
    };
    for (const Case& c : cases) {
        trace().clear();
        // Joining first makes the next check firm: the call has returned, so an empty trace means
        // the command was put off and not merely late.
        std::thread([&] { (device().*c.call)(); }).join();
        EXPECT_TRUE(trace().empty()) << c.command << " ran on the calling thread";
        device().ProcessInput();
        EXPECT_EQ(trace(), (Lines{"input hook " + c.event, "default online " + c.event})) << c.command;

        trace().clear();
        (device().*c.call)();
        EXPECT_EQ(trace(), (Lines{"input hook " + c.event, "default online " + c.event}))
            << c.command << " on the device's own thread is handled at once";
    }
}

// Output road --------------------------------------------------------------------------

TEST_F(Device, OutputWaitsForTheTickGoesThroughTheHookAndIsClampedToDataBytes)
{
    // The hook drops code 9, so the fourth event must leave no bytes while the events around it
    // still go out.
    device().swallowOutputCode = 9;
    // Values lose their fraction and are then held to 0 to 127: 64.9 gives 40 hex, 200 gives 7F
    // and -4 gives 00. Codes from 1000 hex go out with status B1 and their low byte, so the learn
    // event is B1 0E.
    struct Case {
        QuorvelEvent event;
        std::string bytes;  // empty: swallowed
    } cases[] = {
        {{5, 64.9f, 2, 0}, "B0 05 40"},
        {{5, 200.0f, 2, 0}, "B0 05 7F"},  // a value of 128 or more never makes a status byte
        {{6, -4.0f, 2, 0}, "B0 06 00"},
        {{9, 1.0f, 2, 0}, ""},
        {{QUORVEL_LEARN, 127.0f, 2, 0}, "B1 0E 7F"},
    };
    Lines expected;
    for (const Case& c : cases) {
        device().PostOutputEvent(c.event);
        if (!c.bytes.empty())
            expected.push_back(c.bytes);
    }
    EXPECT_TRUE(rig.output->Log().empty());
    rig.Tick();
    // One flush ends the tick, however many events were sent.
    expected.push_back("flush");
    EXPECT_EQ(rig.output->Log(), expected);
}

TEST_F(Device, SysexIsSuppressedWhileOffline)
{
    const MIDI::Sysex message(OnlineReply(true).data(), 13);
    device().ChangeOnline(false);
    device().SendSysex(message);
    // The message is dropped, not kept for later: after going online again, the log holds just the
    // second one.
    EXPECT_TRUE(rig.output->Log().empty());
    device().ChangeOnline(true);
    device().SendSysex(message);
    // Sysex does not wait for the tick as posted events do; it is in the log as soon as SendSysex
    // returns.
    EXPECT_EQ(rig.output->Log(), (Lines{Testing::Hex(message.bytes)}));
}

TEST_F(Device, SysexIsNotWrittenWhenItsLockCannotBeTaken)
{
    // Any timed wait for the lock therefore runs out after a few readings, without the test really
    // waiting.
    Testing::FakeClock clock(1000 * 1000000ull);  // each read of the clock moves a second on
    std::promise<void> held, release;
    // The lock is held by another thread, which must also be the one to leave it. The two promises
    // order the steps: the lock is taken before the send begins and released only after the send
    // has given up.
    std::thread holder([&] {
        device().SysexLock().Enter(0);
        held.set_value();
        release.get_future().wait();
        device().SysexLock().Exit();
    });
    held.get_future().wait();
    device().SendSysex(MIDI::Sysex(OnlineReply(true).data(), 13));
    release.set_value();
    holder.join();
    EXPECT_TRUE(rig.output->Log().empty());
}

// Online state -------------------------------------------------------------------------

TEST_F(Device, EveryOnlineChangeWithinOneTickEndsInTheLastStateWithItsHandling)
{
    // The two lists are what a tick does for each final state, leaving aside the output that
    // activation causes.
    const Lines offline{"default deactivate 1", "default group led 0"};
    const Lines online{"online message 1", "going online", "clear displays", "default activate",
                       "default group led 1"};
    // Only the last call decides the handling. Going offline and back still runs the full online
    // handling although the state ends as it began, whereas a call that changes nothing brings
    // none.
    struct Case {
        const char* what;
        std::vector<bool> calls;
        Lines handling;
    } cases[] = {
        {"offline", {false}, offline},
        {"offline twice", {false, false}, offline},
        {"offline and back", {false, true}, online},
        {"offline, online, offline", {false, true, false}, offline},
        {"no change", {true}, {}},
    };
    for (const Case& c : cases) {
        for (bool value : c.calls)
            device().ChangeOnline(value);
        // Clears after the calls, so that only the tick's handling is compared and not what a call
        // did by itself.
        trace().clear();
        rig.Tick();
        Lines handling = trace();
        std::erase_if(handling, [](const std::string& line) { return line.starts_with("output hook"); });
        EXPECT_EQ(handling, c.handling) << c.what;
        // Brings the device back online and spends the pending change, so that the next case
        // starts from the same state.
        device().ChangeOnline(true);
        rig.Tick();
    }
}

TEST_F(Device, TheHardwaresOnlineReplySetsTheState)
{
    rig.input->Inject(OnlineReply(false));
    device().ProcessInput();
    EXPECT_FALSE(device().IsOnline());
    // The reply changes the state at once but leaves the interface handling to the next tick.
    EXPECT_TRUE(device().OnlineChangePending());
    trace().clear();
    rig.input->Inject(OnlineReply(true));
    device().ProcessInput();
    EXPECT_EQ(trace(), (Lines{"going online", "input hook 1001 0 k2 t0", "default online 1001 0 k2 t0"}))
        << "going online is told at once";
    trace().clear();
    rig.Tick();
    // Compares only the first two lines; the display and activation lines that follow are covered
    // by the lifecycle test.
    EXPECT_EQ(Lines(trace().begin(), trace().begin() + 2), (Lines{"online message 1", "going online"}))
        << "and again by the tick";
}

// Interfaces ---------------------------------------------------------------------------

TEST_F(Device, SwitchingInterfacesDeactivatesClearsAndActivatesAndForgetsTouches)
{
    // Control 2 is touched twice but released once. Transmission is allowed again, so touches are
    // kept per control: a plain count would still stand at two. One touched control does not
    // block, two do.
    device().OnTouchChange(1, true);
    device().OnTouchChange(2, true);
    device().OnTouchChange(2, true);
    EXPECT_FALSE(device().CanTransmit());
    device().OnTouchChange(2, false);
    EXPECT_TRUE(device().CanTransmit());
    // Controls 1 and 3 are now touched, which would block transmission if the switch below did not
    // forget them.
    device().OnTouchChange(3, true);

    RecordingInterface other(device(), "other");
    device().SetCurrentUI(&other);
    EXPECT_EQ(trace(), (Lines{"default deactivate 1", "default group led 0", "clear displays", "other activate",
                              "other group led 1"}));
    EXPECT_TRUE(device().CanTransmit());

    // With no focused client, the refresh falls back on the default interface, which also takes
    // the local one out of use before it is destroyed.
    trace().clear();
    device().RefreshDefaultUI();
    EXPECT_EQ(device().GetCurrentUI(), device().Default()) << "no client is focused";
}

// The destructor has to detach the interface, or the device would keep a dangling pointer. The
// dying interface gets no deactivate call; only the displays are cleared, and nothing replaces it
// until RefreshCurrentUI.
TEST_F(Device, AnInterfaceDestroyedWhileCurrentLeavesNoCurrentInterface)
{
    {
        RecordingInterface other(device(), "other");
        device().SetCurrentUI(&other);
        trace().clear();
    }
    EXPECT_EQ(device().GetCurrentUI(), nullptr);
    EXPECT_EQ(trace(), (Lines{"clear displays"}));
    device().RefreshCurrentUI();
    EXPECT_EQ(device().GetCurrentUI(), device().Default());
}

TEST_F(Device, ShortcutsOnTheCurrentInterface)
{
    device().RefreshUI();
    device().ReactivateCurrentUI();
    // Reactivating calls activate alone, without the deactivate, group LED and display clearing of
    // a real switch.
    EXPECT_EQ(trace(), (Lines{"default refresh", "default activate"}));
    trace().clear();
    device().EnterBrowser(MAPPING_FX);
    EXPECT_EQ(device().GetCurrentUI(), device().Default()) << "no active client: the browser is refused";
    // From here there is no current interface, and the calls must cope with that. After
    // EnterOfflineUI the default one is current.
    device().SetCurrentUI(nullptr);
    device().ReactivateCurrentUI();
    device().RefreshUI();
    device().EnterOfflineUI();
    EXPECT_EQ(device().GetCurrentUI(), device().Default());
}

// Displays -----------------------------------------------------------------------------

TEST_F(Device, DisplaysAreRefreshedEveryFourthTickWithTheChangedSpanOnly)
{
    // After this prefix come the start column, a row byte (01 for the first row, 03 for the
    // second), 04 and the text. A row is 72 cells wide.
    const std::string prefix = "F0 " + kMaker + " 03 03 30 00 02 00 02 01 ";
    const std::string blank = Testing::Hex(std::vector<std::uint8_t>(72, ' '));
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(rig.output->Messages(), Lines{}) << "ticks 2 and 3";
    rig.Tick();
    EXPECT_EQ(rig.output->Messages(), (Lines{prefix + "00 01 04 " + blank + " F7", prefix + "00 03 04 " + blank + " F7"}))
        << "tick 4 sends both rows whole";

    rig.output->Clear();
    // The text starts at column 10, so the message begins at 0A and carries three characters
    // instead of 72. It waits for tick 8, the next multiple of four.
    device().SetDisplayText("abc", 0, 0, 10);
    for (int tick = 5; tick < 8; ++tick)
        rig.Tick();
    EXPECT_EQ(rig.output->Messages(), Lines{});
    rig.Tick();
    EXPECT_EQ(rig.output->Messages(), (Lines{prefix + "0A 01 04 61 62 63 F7"}));
}

TEST_F(Device, DisplaysWaitWhileTwoControlsAreTouched)
{
    // Runs to tick 4, so that the first full sending of both rows is out of the way before the
    // output is cleared.
    for (int tick = 0; tick < 3; ++tick)
        rig.Tick();
    rig.output->Clear();
    device().OnTouchChange(1, true);
    device().OnTouchChange(2, true);
    device().SetDisplayText("x", 0, 1, 0);
    // Ticks 5 to 8 include a refresh tick, so the silence comes from the two touches and not from
    // the timing.
    for (int tick = 0; tick < 4; ++tick)
        rig.Tick();
    EXPECT_EQ(rig.output->Messages(), Lines{});
    device().OnTouchChange(1, false);
    for (int tick = 0; tick < 4; ++tick)
        rig.Tick();
    // The change was held back, not lost: one touch is released, and tick 12 sends the single
    // changed row.
    EXPECT_EQ(rig.output->Messages().size(), 1u);
}

// Both lines fill the 72 cells of a row: 7 + 58 + 7 and 5 + 62 + 5. The text is read from the
// display model, so no tick is needed.
TEST_F(Device, BlankDisplayMessageCentresTheHelpLinesOnTheCells)
{
    device().SendBlankDisplayMessage(0);
    EXPECT_EQ(device().display.GetText(0),
              std::string(7, ' ') + "This row does not have any active controls assigned to it." + std::string(7, ' '));
    EXPECT_EQ(device().display.GetText(1),
              std::string(5, ' ') + "To add some controls, switch on Learn mode and move a control." +
                  std::string(5, ' '));
}

// Auto-focus ---------------------------------------------------------------------------

TEST_F(Device, AutoFocusRequestsAreKeptOnlyWithThePreferenceOn)
{
    int token = 0;
    const auto* client = reinterpret_cast<const ServerClient*>(&token);  // a key only, never used
    // The preference is off in the fixture, so this request is discarded and does not come back
    // when the preference is switched on.
    device().AutoFocus(client);
    EXPECT_EQ(device().AutoFocusClient(), nullptr);

    App().SetAutoFocus(true);
    device().AutoFocus(client);
    EXPECT_EQ(device().AutoFocusClient(), client);
    EXPECT_EQ(device().AutoFocusCountdown(), 300);
    rig.Tick(200);
    EXPECT_EQ(device().AutoFocusCountdown(), 100);
    // More than the remaining 100 is taken off, yet the countdown stops at 0 instead of going
    // negative.
    rig.Tick(500);
    EXPECT_EQ(device().AutoFocusClient(), client) << "a client without a control map keeps its request";
    EXPECT_EQ(device().AutoFocusCountdown(), 0);
}
