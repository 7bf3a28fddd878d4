// The manager's tick against a control block of its own name, on the in-memory MIDI
// service, with recording connections and a temporary home for "MidiClient.ini".
#include "ClientTestSupport.h"
#include "HUIClient.h"
#include "MidiClientManager.h"
#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/MergedInput.h"
#include "midi/SharedMemory.h"
#include "platform/core/RunLoop.h"
#include "platform/core/WakeSignal.h"
#include "server/midiclient/MidiClientControl.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/SharedRecord.h"
#include "testing/DeadProcess.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace MidiClientTests;
using Messages = std::vector<std::string>;
using Platform::MidiObjectRef;

// The test process plays both sides: it owns the control block as the server would, and runs the
// manager that reads it. A test writes a request or selection through `control`, calls Tick, then
// looks at the manager, the block, the in-memory ports and the recorded connections.
class Manager : public ::testing::Test {
protected:
    Manager()
    {
        // The block has to carry a server process id before the manager exists, since the manager
        // goes on only while the block names the server it started with. That is why the manager
        // is built in this body and not in the member list.
        control.Stamp(getpid());
        manager = std::make_unique<MidiClientManager>(stem);
    }

    MidiClientMem& Block() { return *host->Get(); }
    std::string Support() const { return Testing::UserSupportFolder(env.Home()); }
    std::string Ini() const { return Support() + "MidiClient.ini"; }
    // A failed assertion here ends only this helper, not the calling test, so the lines after a
    // Tick still run.
    void Tick() { ASSERT_TRUE(manager->Update()); }
    // Usable only after a tick has created the channel's client, because the connection is looked
    // up by the client's address.
    RecordingConnection* ConnectionOfChannel(int index) { return connector.Of(manager->ChannelClient(index)); }
    void WriteIni(const std::string& contents) const
    {
        // This path is relative to the temporary folder and has to name the same file as Ini(), or
        // the manager would not find what the test wrote.
        env.Folder().WriteFile("home/.local/share/quorvel/Haldmere/Quorvel Omnivale/MidiClient.ini", contents);
    }

    // Declared first, so the temporary home is in place before anything looks up a folder, and
    // goes away last.
    Testing::TempHomeAndRoot env;
    // The process id in the name keeps test processes running side by side from sharing one block.
    const std::string stem = "QuorvelMidiManagerTest" + std::to_string(getpid()) + "_";
    std::unique_ptr<Process::SharedMemoryHost<MidiClientMem>> host{
        Process::CreateSharedMemoryHost<MidiClientMem>(stem, kMidiClientMemId)};
    MidiClientControl control{*host->Get()};
    MidiWorld world;
    RecordedConnector connector;
    // Declared last and so destroyed first: its destructor still writes to the block, withdraws
    // its ports and gives connections back.
    std::unique_ptr<MidiClientManager> manager;
};

TEST_F(Manager, AnnouncesItselfAndPublishesItsPorts)
{
    EXPECT_EQ(AtomicLoad(Block().midiClientPid), getpid());
    EXPECT_EQ(AtomicLoad(Block().rescanRequest), 1) << "so the first tick opens the selected ports";
    for (const char* name : {"Quorvel MIDI", "Quorvel Propellerhead", "Quorvel Propellerhead Mixer",
                             "Quorvel Logic Mixer"}) {
        EXPECT_NE(world.Source(name), 0u) << name;
        EXPECT_NE(world.Destination(name), 0u) << name;
    }
    EXPECT_EQ(world.Source("Quorvel HUI"), 0u) << "HUI is off";
    EXPECT_EQ(manager->GetIniFile(), Ini());

    Tick();
    EXPECT_EQ(AtomicLoad(Block().rescanRequest), 0);
    EXPECT_EQ(manager->CurrentOutput(), nullptr);
    // With the input off there is still a merged input, only without members. Null is the result
    // of a port that failed to open.
    ASSERT_NE(manager->CurrentInput(), nullptr);
    EXPECT_TRUE(manager->CurrentInput()->Members().empty());
    EXPECT_EQ(control.Output(), kMidiPortOff);
    EXPECT_EQ(control.Input(), kMidiPortOff);

    manager.reset();
    // The destructor withdraws the process id only while the block still belongs to this program's
    // server.
    EXPECT_EQ(AtomicLoad(Block().midiClientPid), -1);
    EXPECT_EQ(world.Source("Quorvel MIDI"), 0u);
    EXPECT_EQ(world.Source("Quorvel Logic Mixer"), 0u);
}

TEST_F(Manager, LeavesTheProcessIdOfANewServersMidiClientInTheBlock)
{
    Tick();
    // The server that started this program was killed; the next one took the block over
    // and started its own MIDI client program.
    control.Stamp(getppid());
    // The parent process is alive but is not the server this manager started with. Update
    // therefore ends because the id changed, not because a process died, and the destructor must
    // leave the newer program's id alone.
    AtomicStore(Block().midiClientPid, getppid());
    EXPECT_FALSE(manager->Update());
    manager.reset();
    EXPECT_EQ(AtomicLoad(Block().midiClientPid), getppid());
    EXPECT_EQ(world.Source("Quorvel Logic Mixer"), 0u);
}

TEST_F(Manager, QuitsWhenTheServerIsGone)
{
    struct Case {
        const char* why;
        std::function<void(MidiClientMem&)> change;
    };
    const Case cases[] = {
        {"no server process id", [](MidiClientMem& b) { AtomicStore(b.serverPid, 0); }},
        {"the magic cleared", [](MidiClientMem& b) { AtomicStore(b.magic, 0u); }},
        {"a dead server process", [](MidiClientMem& b) { AtomicStore(b.serverPid, Testing::DeadProcessId()); }},
        {"a negative process id", [](MidiClientMem& b) { AtomicStore(b.serverPid, -7); }},
        {"a new server in the block", [](MidiClientMem& b) { AtomicStore(b.serverPid, getppid()); }},
    };
    // Each round stamps the block again, which undoes the previous change, the cleared magic
    // included. The Tick that follows proves the manager runs normally before the next change, so
    // each refusal comes from its own case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        control.Stamp(getpid());
        Tick();
        c.change(Block());
        EXPECT_FALSE(manager->Update());
    }
}

TEST(ManagerWithoutServer, OpensTheControlBlockButNeverMakesIt)
{
    // The fixture is not used because it would create the block. The second attempt to map the
    // name must throw too, which shows that the failed constructor did not create one.
    Testing::TempHomeAndRoot env;
    MidiWorld world;
    const std::string stem = "QuorvelMidiManagerTestNone" + std::to_string(getpid()) + "_";
    EXPECT_THROW(MidiClientManager manager(stem), MemoryError);
    EXPECT_THROW(Process::MapSharedBlock(Process::SharedBlockName(stem, kMidiClientMemId), sizeof(MidiClientMem), false),
                 MemoryError)
        << "no block was left behind";
}

TEST_F(Manager, FollowsTheOutputSelection)
{
    // The last argument is the port's lasting id. The server selects a port by this number, and
    // the opened port returns it as its handle.
    const MidiObjectRef synth = world.backend.AddDestination(world.backend.AddDevice("Synth"), "In", 7001);
    world.backend.AddDestination(world.backend.AddDevice("Drums"), "In", 7002);

    control.SetOutput(kMidiPortQuorvelMIDI);
    Tick();
    EXPECT_EQ(manager->CurrentOutput(), manager->OwnOutput());
    EXPECT_EQ(control.Output(), kMidiPortQuorvelMIDI);

    control.SetOutput(7001);
    Tick();
    ASSERT_NE(manager->CurrentOutput(), nullptr);
    EXPECT_EQ(manager->CurrentOutput()->GetPortHandle(), 7001);
    EXPECT_EQ(control.Output(), 7001);
    // A channel client exists only after its enable has been seen by a tick, so the move has to
    // wait for one. Index 0 gives the status byte B0.
    control.SetChannel(0, true);
    Tick();
    manager->ChannelClient(0)->SetParamValue(7, 1.0f);
    EXPECT_EQ(world.HeardAt(synth), Messages{"B0 07 7F"});

    control.SetOutput(kMidiPortAllInputs);
    Tick();
    EXPECT_EQ(manager->CurrentOutput(), nullptr) << "no output answers to 'all'";
    EXPECT_EQ(control.Output(), kMidiPortAllInputs);

    // No port has this id. The selection is kept in the block, unlike the failed open below, which
    // turns it off.
    control.SetOutput(4242);
    Tick();
    EXPECT_EQ(manager->CurrentOutput(), nullptr);
    EXPECT_EQ(control.Output(), 4242) << "a port that is gone is written back unchanged";

    world.backend.FailPorts(true);
    // Choosing a different port makes the tick open one, which now fails. 7002 does exist, so this
    // is not the case of a missing port.
    control.SetOutput(7002);
    Tick();
    EXPECT_EQ(manager->CurrentOutput(), nullptr);
    EXPECT_EQ(control.Output(), kMidiPortOff) << "a port that fails to open";
}

TEST_F(Manager, FollowsTheInputSelection)
{
    const MidiObjectRef keys = world.backend.AddSource(world.backend.AddDevice("Keys"), "Out", 8001);
    world.backend.AddSource(world.backend.AddDevice("Pads"), "Out", 8002);
    world.backend.AddSource(world.backend.AddDevice("Kestrum 49", std::string("Kestrum 49")), "Out", 8003);

    control.SetInput(kMidiPortAllInputs);
    Tick();
    ASSERT_NE(manager->CurrentInput(), nullptr);
    // This is a reference into the current input, so it is read only before the selection changes.
    // The own port comes last, and source 8003 is not among the members.
    const auto& all = manager->CurrentInput()->Members();
    ASSERT_EQ(all.size(), 3u) << "the two visible inputs and the own one";
    EXPECT_EQ(all[0]->GetPortHandle(), 8001);
    EXPECT_EQ(all[1]->GetPortHandle(), 8002);
    EXPECT_EQ(all[2].get(), manager->OwnInput());
    EXPECT_EQ(control.Input(), kMidiPortAllInputs);

    // The client for channel 3 does not exist yet when the message is injected. One tick has to
    // create it before reading the input, or the message would be dropped for want of a client.
    control.SetChannel(2, true);
    world.backend.Inject(keys, {0xB2, 0x07, 0x33});
    Tick();
    EXPECT_EQ(manager->ChannelClient(2)->Value(7), 0x33);

    control.SetInput(kMidiPortQuorvelMIDI);
    Tick();
    ASSERT_EQ(manager->CurrentInput()->Members().size(), 1u);
    EXPECT_EQ(manager->CurrentInput()->Members()[0].get(), manager->OwnInput());

    control.SetInput(8002);
    Tick();
    ASSERT_EQ(manager->CurrentInput()->Members().size(), 1u);
    EXPECT_EQ(manager->CurrentInput()->Members()[0]->GetPortHandle(), 8002);
    EXPECT_EQ(control.Input(), 8002);

    world.backend.FailPorts(true);
    control.SetInput(8001);
    Tick();
    // A failed open leaves no merged input at all, not even an empty one, and the block is set to
    // off.
    EXPECT_EQ(manager->CurrentInput(), nullptr);
    EXPECT_EQ(control.Input(), kMidiPortOff);
}

TEST_F(Manager, ARescanReopensBothPortsAndIsCleared)
{
    control.SetInput(kMidiPortQuorvelMIDI);
    control.SetOutput(kMidiPortQuorvelMIDI);
    Tick();
    // Held, so that a reopened input cannot be handed the same address.
    const RefPtr<MIDI::MergedInput> before(manager->CurrentInput());
    Tick();
    EXPECT_EQ(manager->CurrentInput(), before.get()) << "nothing changed, nothing reopened";
    // The selections stay the same, so only the request can cause the reopening. The input is a
    // new object afterwards, while the own output is the same port as before.
    control.RaiseRescan();
    Tick();
    EXPECT_NE(manager->CurrentInput(), before.get());
    EXPECT_EQ(manager->CurrentOutput(), manager->OwnOutput());
    EXPECT_EQ(AtomicLoad(Block().rescanRequest), 0);
}

TEST_F(Manager, RoutesTheOwnPortsChannelMessagesToTheChannelClients)
{
    control.SetInput(kMidiPortQuorvelMIDI);
    control.SetOutput(kMidiPortQuorvelMIDI);
    control.SetChannel(2, true);
    control.SetChannel(9, true);
    Tick();
    // The bytes hold controller 7 on channel 3, note 0x24 on channel 10, a controller on channel
    // 5, which has no client, and one System Exclusive message. The note lands at parameter 129 +
    // 0x24 = 165.
    world.Send("Quorvel MIDI", {0xB2, 0x07, 0x33, 0x99, 0x24, 0x40, 0xB4, 0x07, 0x11, 0xF0, 0x01, 0xF7});
    Tick();
    EXPECT_EQ(manager->ChannelClient(2)->Value(7), 0x33);
    EXPECT_EQ(manager->ChannelClient(9)->Value(129 + 0x24), 0x40);
    EXPECT_FALSE(manager->OwnInput()->Poll()) << "a channel without a client drops its message";
    EXPECT_FALSE(manager->OwnInput()->PollSysex()) << "System Exclusive messages are dropped";

    manager->ChannelClient(9)->SetParamValue(129 + 0x24, 0.0f);
    EXPECT_EQ(world.Heard("Quorvel MIDI"), Messages{"99 24 00"});
}

TEST_F(Manager, DropsWhatHostsSendToTheOwnPortWhileNoSelectionReadsIt)
{
    // Enabling the channel shows that the message is dropped because of the selection and not for
    // lack of a client. The tick empties the port all the same, so old messages cannot pile up and
    // reach a client once the port is selected.
    control.SetChannel(0, true);
    Tick();
    world.Send("Quorvel MIDI", {0xB0, 0x07, 0x33, 0xF0, 0x01, 0xF7});
    Tick();
    EXPECT_FALSE(manager->OwnInput()->Poll());
    EXPECT_FALSE(manager->OwnInput()->PollSysex());
    EXPECT_EQ(manager->ChannelClient(0)->Value(7), 0);
}

TEST_F(Manager, ChannelClientsComeAndGoWithTheirEnables)
{
    control.SetChannel(4, true);
    Tick();
    MidiClient* client = manager->ChannelClient(4);
    ASSERT_NE(client, nullptr);
    char name[256] = {};
    client->GetInstanceName(name);
    EXPECT_STREQ(name, "Chan. 5");
    client->GetName(name);
    EXPECT_STREQ(name, "Channel 5");
    ASSERT_EQ(connector.made.size(), 1u);
    // A single tick creates the client, connects it and gives it its first update, in that order.
    EXPECT_EQ(connector.made[0]->calls, (Messages{"initialize", "focus", "update"})) << "registers at once";
    Tick();
    EXPECT_EQ(connector.made[0]->calls.back(), "update");

    control.SetChannel(4, false);
    Tick();
    EXPECT_EQ(manager->ChannelClient(4), nullptr);
    // The connector keeps its record after the client is gone, so the closing can still be
    // checked.
    EXPECT_TRUE(connector.made[0]->closed);
    for (int i = 0; i < MidiClientManager::kChannels; ++i)
        EXPECT_EQ(manager->ChannelClient(i), nullptr);
}

TEST_F(Manager, SavesOneLinePerChannelWithTheNamesOfTheClients)
{
    control.SetChannel(0, true);
    control.SetChannel(2, true);
    Tick();
    // The line break is replaced by a space, because a channel's line number in the file is its
    // only identification.
    manager->ChannelClient(2)->SaveInstanceName("Bass\nLine");
    control.RaiseSave();
    Tick();
    EXPECT_EQ(AtomicLoad(Block().saveRequest), 0);
    // The file has 16 lines, one per channel, and a channel without a client gets an empty one:
    // three lines here and 13 more.
    EXPECT_EQ(Testing::ReadFile(Ini()), "Chan. 1\n\nBass Line\n" + std::string(13, '\n'))
        << "a line break in a name would move every later channel";
    EXPECT_EQ(connector.Of(manager->ChannelClient(0))->Take().back(),
              "save " + manager->ChannelClient(0)->InstanceGUID().ToString());
}

TEST_F(Manager, LoadsTheNamesAndEveryClientsInstanceMap)
{
    for (int channel : {0, 1, 2, 15})
        control.SetChannel(channel, true);
    Tick();
    // Drops what connecting and updating recorded, so that the first entry seen later comes from
    // the load.
    for (auto& c : connector.made)
        c->Take();
    // Lines match channels by position: "Lead" is for channel 1, the empty line for channel 2 and
    // "Pad" for channel 3, where the carriage return must not become part of the name. Channel 16
    // has no line and keeps its name.
    WriteIni("Lead\n\nPad\r\n");
    control.RaiseLoad();
    Tick();
    EXPECT_EQ(AtomicLoad(Block().loadRequest), 0);
    const auto nameOf = [this](int channel) {
        char name[256] = {};
        manager->ChannelClient(channel)->GetInstanceName(name);
        return std::string(name);
    };
    EXPECT_EQ(nameOf(0), "Lead");
    EXPECT_EQ(nameOf(1), "Chan. 2") << "an empty line keeps the name";
    EXPECT_EQ(nameOf(2), "Pad");
    EXPECT_EQ(nameOf(15), "Chan. 16") << "past the file's last line";
    EXPECT_EQ(ConnectionOfChannel(1)->Take(),
              (Messages{"instance Chan. 2", "load " + manager->ChannelClient(1)->InstanceGUID().ToString()}))
        << "an empty line still reports the name and loads the map";
    EXPECT_EQ(ConnectionOfChannel(0)->Take().front(), "instance Lead");
}

TEST_F(Manager, LoadingWithoutAFileWritesOne)
{
    control.SetChannel(1, true);
    Tick();
    control.RaiseLoad();
    Tick();
    EXPECT_EQ(AtomicLoad(Block().loadRequest), 0);
    // Without a file, the load writes the current names: an empty line for channel 1, the name of
    // channel 2 and 14 more empty lines, 16 in all.
    EXPECT_EQ(Testing::ReadFile(Ini()), "\nChan. 2\n" + std::string(14, '\n'));
}

TEST_F(Manager, SavesBeforeItLoadsInOneTick)
{
    control.SetChannel(0, true);
    Tick();
    // This name would be taken over if the load ran first. Since the save runs first, the load
    // reads back the name the client already had.
    WriteIni("Old\n");
    control.RaiseSave();
    control.RaiseLoad();
    Tick();
    char name[256] = {};
    manager->ChannelClient(0)->GetInstanceName(name);
    EXPECT_STREQ(name, "Chan. 1") << "the file was rewritten before it was read";
    EXPECT_EQ(Testing::ReadFile(Ini()), "Chan. 1\n" + std::string(15, '\n'));
}

TEST_F(Manager, ASaveThatFailsStaysRequestedAndEndsTheTick)
{
    // A file where the support folder belongs: nothing can be written in it.
    env.Folder().WriteFile("home/.local/share/quorvel/Haldmere/Quorvel Omnivale", "");
    // With the folder's path taken by a file, the save throws. Its request is cleared only after
    // success, so it stays raised for a later tick, and the channel enabled below has not been
    // looked at yet.
    control.RaiseSave();
    control.SetChannel(0, true);
    EXPECT_THROW(manager->Update(), GeneralError);
    EXPECT_EQ(AtomicLoad(Block().saveRequest), 1);
    EXPECT_EQ(manager->ChannelClient(0), nullptr) << "the steps after the save are skipped";
    TimerCallback(0, manager.get());  // the timer drops the error
    EXPECT_EQ(AtomicLoad(Block().saveRequest), 1);
}

TEST_F(Manager, TheHUIClientFollowsItsFlags)
{
    // The flag alone creates the client and its port. The connection waits for a ping, unless the
    // second flag tells the client to do without one.
    AtomicStore(Block().hui, std::uint8_t(1));
    Tick();
    ASSERT_NE(manager->Hui(), nullptr);
    EXPECT_NE(world.Source("Quorvel HUI"), 0u);
    EXPECT_FALSE(manager->Hui()->IsConnected()) << "waits for the host's ping";
    AtomicStore(Block().ignoreHUIHeartbeat, std::uint8_t(1));
    Tick();
    EXPECT_TRUE(manager->Hui()->IsConnected());
    AtomicStore(Block().hui, std::uint8_t(0));
    Tick();
    EXPECT_EQ(manager->Hui(), nullptr);
    EXPECT_EQ(world.Source("Quorvel HUI"), 0u);
    // Turning the flag off destroys the connected client, which gives its connection back and
    // takes its port away.
    EXPECT_EQ(connector.disconnects, 1);
}

TEST_F(Manager, TheMixerClientsAnswerOnTheirPortsEveryTick)
{
    Tick();
    // This is the standard MIDI identity request, and the client answers it on its own port during
    // the tick. Answering does not bring it online, as the check further down shows.
    world.Send("Quorvel Logic Mixer", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    Tick();
    EXPECT_EQ(world.Heard("Quorvel Logic Mixer"), Messages{"F0 66 66 06 02 41 62 01 00 00 03 00 00 01 F7"});
    // This message is what brings the other mixer client online, so only one of the two has a
    // connection to give back at the end.
    world.Send("Quorvel Propellerhead", {0xF0, 0x00, 0x61, 0x51, 0x04, 0x01, 0x00, 0x52, 0x00, 0xF7});
    Tick();
    EXPECT_TRUE(manager->ReasonClient().IsOnline());
    EXPECT_FALSE(manager->LogicMixerClient().IsOnline());

    manager.reset();
    EXPECT_EQ(connector.disconnects, 1);
}

} // namespace

namespace {

// Whether the signal is raised within the watchdog (it then is cleared).
bool RaisedWithin(Platform::WakeSignal& signal, int ms)
{
    // Waits on the signal's descriptor and returns as soon as it is readable. On a timeout or an
    // error poll does not return 1, so the result is false and the signal is not cleared.
    pollfd ready{signal.Fd(), POLLIN, 0};
    return poll(&ready, 1, ms) == 1 && signal.Clear();
}

// An upper limit for a failing run only; a signal that is raised ends the wait at once.
constexpr int kWakeWatchdogMs = 10000;

} // namespace

// A tick that leaves nothing due lets the timer wait for the idle tick; a client to drive
// or a request that stays keeps the 5 ms rhythm.
TEST_F(Manager, OnlyATickThatLeavesNothingDueAsksForTheIdleRhythm)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        bool idle;
    };
    // A file where the support folder belongs: nothing can be saved in it.
    const auto unwritable = [&] { env.Folder().WriteFile("home/.local/share/quorvel/Haldmere/Quorvel Omnivale", ""); };
    // The cases build on each other, so their order matters: each removal undoes the case before
    // it, and the mixer client that comes online last stays online.
    const Case cases[] = {
        {"the first rescan served, nothing enabled", [] {}, true},
        {"a channel client", [&] { control.SetChannel(4, true); }, false},
        {"the channel client gone", [&] { control.SetChannel(4, false); }, true},
        {"the HUI client", [&] { control.SetUseHUI(true); }, false},
        {"the HUI client gone", [&] { control.SetUseHUI(false); }, true},
        {"a mixer client online",
         [&] { world.Send("Quorvel Propellerhead", {0xF0, 0x00, 0x61, 0x51, 0x04, 0x01, 0x00, 0x52, 0x00, 0xF7}); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Tick();
        EXPECT_EQ(manager->Idle(), c.idle);
    }
    // The old manager has to be gone before the new one is built. Assigning directly would
    // construct the new one first, and the old destructor would then overwrite the process id it
    // had just announced.
    manager.reset();
    manager = std::make_unique<MidiClientManager>(stem);
    Tick();
    ASSERT_TRUE(manager->Idle());
    unwritable();
    control.RaiseSave();
    // Called through the timer because the failed save throws and the timer swallows it. The
    // manager was idle before, so the failing tick itself must have taken that state back.
    TimerCallback(0, manager.get());
    EXPECT_FALSE(manager->Idle()) << "a save that failed is tried again 5 ms later";
}

TEST_F(Manager, WhatTheServerWritesToTheBlockWakesAnIdleProgramAtOnce)
{
    // The signal is shared by the whole process, so a raise left over from an earlier step would
    // look like a result of the write under test.
    Platform::WakeSignal& work = Platform::WakeSignal::Work();
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    // Clearing the magic comes last because no tick succeeds after it, and the loop starts each
    // round with one.
    const Case cases[] = {
        {"a channel enabled", [&] { control.SetChannel(15, true); }},
        {"the output selection", [&] { control.SetOutput(kMidiPortQuorvelMIDI); }},
        {"the input selection", [&] { control.SetInput(kMidiPortAllInputs); }},
        {"HUI on", [&] { control.SetUseHUI(true); }},
        {"the rescan request", [&] { control.RaiseRescan(); }},
        {"the load request", [&] { control.RaiseLoad(); }},
        {"the save request", [&] { control.RaiseSave(); }},
        {"the magic cleared", [&] { control.ClearMagic(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to nothing due: whatever the last case enabled goes off again.
        control.SetChannel(15, false);
        control.SetUseHUI(false);
        Tick();
        ASSERT_TRUE(manager->Idle());
        // The resets above are writes to the block too and may have raised the signal. Clearing it
        // after the tick leaves only the next write to raise it.
        work.Clear();
        c.write();
        EXPECT_TRUE(RaisedWithin(work, kWakeWatchdogMs));
    }
    EXPECT_FALSE(manager->Update()) << "the magic cleared ends the program";
}

// The server that started the program is a child process here, which ends.
TEST(ManagerOfAServerThatEnds, TheServersEndWakesAnIdleProgramAtOnce)
{
    Testing::TempHomeAndRoot env;
    MidiWorld world;
    RecordedConnector connector;
    const std::string stem = "QuorvelMidiManagerTestEnd" + std::to_string(getpid()) + "_";
    std::unique_ptr<Process::SharedMemoryHost<MidiClientMem>> host{
        Process::CreateSharedMemoryHost<MidiClientMem>(stem, kMidiClientMemId)};
    // The pipe decides how long the child lives: its read blocks until the last write end is
    // closed.
    int lifeline[2];
    ASSERT_EQ(pipe(lifeline), 0);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        // The child has to drop its copy of the write end, otherwise its read would not see the
        // end of the pipe when the parent closes its own.
        close(lifeline[1]);
        char byte;
        [[maybe_unused]] auto n = read(lifeline[0], &byte, 1);
        // Leaves without running the exit handlers and static destructors copied by fork, which
        // belong to the parent.
        _exit(0);
    }
    close(lifeline[0]);
    // The manager takes the server's id from the block, so the child must exist and be stamped
    // before the manager is built.
    MidiClientControl(*host->Get()).Stamp(server);
    MidiClientManager manager(stem);
    ASSERT_TRUE(manager.Update());
    ASSERT_TRUE(manager.Idle());

    Platform::WakeSignal& work = Platform::WakeSignal::Work();
    // Removes any raise left from the setup, so the wait below can succeed only on a later one.
    work.Clear();
    close(lifeline[1]);  // the server ends
    // The program's loop sees the end, as its event loop would.
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    // The child's end is noticed while the loop runs, so the wait turns the loop in short steps
    // and checks the signal after each.
    EXPECT_TRUE(Testing::WaitUntil([&] {
        loop.RunOnce(10);
        return work.Clear();
    }, std::chrono::milliseconds(kWakeWatchdogMs)));
    // The child has not been waited for here yet, so its process id can still exist as a zombie.
    // Update has to treat such a server as ended.
    EXPECT_FALSE(manager.Update());
    // Collects the child only after the check, so that no zombie is left for later tests.
    waitpid(server, nullptr, 0);
}
