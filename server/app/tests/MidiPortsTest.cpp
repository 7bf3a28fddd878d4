// The MIDI client's port menus over the ports of the last device scan, on the in-memory
// MIDI service.
#include "server/app/QuorvelAppImpl.h"
#include "server/app/tests/AppTestSupport.h"

#include "platform/midi/MemoryBackend.h"
#include "server/protocol/SharedRecord.h"

#include <gtest/gtest.h>

using namespace AppTest;

TEST(MidiPortMenus, OnlyTheFirst29InputsAreOffered)
{
    RunInChild([] {
        Environment env;
        Testing::FakeClock clock;
        Platform::MemoryBackend world;
        const auto synth = world.AddDevice("Synth", std::string("Synth"));
        // Ids 1001 to 1040, eleven more inputs than the menu takes.
        for (int i = 1; i <= 40; ++i)
            world.AddSource(synth, "In " + std::to_string(i), 1000 + i);
        QuorvelAppImpl* app = StartAndScan();

        std::vector<MidiInfo> list;
        int selected = 0;
        app->UpdateMidiInPortMenu(list, selected);
        // The three fixed entries come first, so list[3] is In 1 and the last entry, list[31], is
        // In 29 with id 1029. In 30 to In 40 are dropped.
        ASSERT_EQ(list.size(), 3u + 29u);
        EXPECT_EQ(list[3], (MidiInfo{1001, "Synth: In 1"}));
        EXPECT_EQ(list.back(), (MidiInfo{1029, "Synth: In 29"}));
        // The selection is a port id and not an index into the list: -1 is the Quorvel MIDI entry,
        // the default.
        EXPECT_EQ(selected, -1);
        app->OnExit();
    });
}

TEST(MidiPortMenus, HiddenPortsAreLeftOutAndAChangeOfPortsIsSeenAfterTheNextScan)
{
    RunInChild([] {
        Environment env;
        Testing::FakeClock clock;
        Platform::MemoryBackend world;
        const auto keyboard = world.AddDevice("Keys", std::string("Keys"));
        const auto controller = world.AddDevice("Kestrum 49", std::string("Kestrum 49"));
        world.AddDestination(keyboard, "Out", 2001);
        world.AddDestination(controller, "Faders", 2002);
        // Device 0 means that the port belongs to no device. Neither this port nor the Faders port
        // may show up in the menu below.
        world.AddDestination(0, "Quorvel Logic Mixer", 2003);
        QuorvelAppImpl* app = StartAndScan();

        std::vector<MidiInfo> list;
        int selected = 0;
        app->UpdateMidiOutPortMenu(list, selected);
        EXPECT_EQ(list, (std::vector<MidiInfo>{{-3, "Off"}, {-1, "Quorvel MIDI"}, {2001, "Keys: Out"}}));

        // Lowered before the change is announced, so that the 1 awaited below must come from the
        // scan that follows it. Lowered after, it could wipe out that scan's request and the wait
        // would run to its watchdog.
        AtomicStore(MidiClientBlock().rescanRequest, std::uint8_t(0));
        world.AddDestination(keyboard, "Out 2", 2004);
        world.NotifySetupChanged();
        ASSERT_TRUE(Testing::WaitUntil([] { return AtomicLoad(MidiClientBlock().rescanRequest) == 1; }, kWaitWatchdog));
        app->UpdateMidiOutPortMenu(list, selected);
        // The menu had shown the ports of the earlier scan. The new port comes after the ones
        // already there.
        EXPECT_EQ(list.back(), (MidiInfo{2004, "Keys: Out 2"}));
        app->OnExit();
    });
}

TEST(MidiPortMenus, AMidiServiceThatCannotBeOpenedCostsOneLineAndTheServerRuns)
{
    // The second argument is the message expected from the child.
    RunInChild(
        [] {
            Environment env;
            Testing::FakeClock clock;
            Platform::MemoryBackend world;
            // A source does exist, so a list of just the three fixed entries shows that the failed
            // session, not a lack of ports, keeps it out.
            world.AddSource(world.AddDevice("Synth"), "In", 1);
            world.FailSessions(true);
            QuorvelAppImpl* app = StartAndScan();
            std::vector<MidiInfo> list;
            int selected = 0;
            app->UpdateMidiInPortMenu(list, selected);
            EXPECT_EQ(list.size(), 3u);
            app->OnExit();
        },
        "QuorvelServer: MIDI could not be opened; running without MIDI ports");
}
