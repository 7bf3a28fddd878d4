// The application's services: preferences, about texts, windows, launching, the MIDI
// client's ports and channels. Each test runs in a process of its own.
#include "server/app/QuorvelAppImpl.h"
#include "server/app/tests/AppTestSupport.h"

#include "common/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/protocol/SharedRecord.h"
#include "server/view/ViewWindow.h"
#include "shell/AudioUnitPluginManager.h"
#include "shell/tests/FakePluginManager.h"
#include "Preferences/HardwareView.h"
#include "Preferences/QuorvelDelegate.h"
#include "shell/ShellBridge.h"
#include "shell/StatusItem.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace AppTest;

namespace {

// Compared with the saved file as a whole, so the order of the keys counts as much as their
// values: a key added to the preferences needs its line here, at the place where it is saved. The
// last line is 1 because a run that starts without a file is a new user's.
const char kDefaultFile[] =
    "Pickup=1\nAccel=1\nAutoFocus=1\nEditMaxMin=0\nMIDIOut=-1\nMIDIIn=-1\n"
    "MIDIChannel0=0\nMIDIChannel1=0\nMIDIChannel2=0\nMIDIChannel3=0\nMIDIChannel4=0\nMIDIChannel5=0\n"
    "MIDIChannel6=0\nMIDIChannel7=0\nMIDIChannel8=0\nMIDIChannel9=0\nMIDIChannel10=0\nMIDIChannel11=0\n"
    "MIDIChannel12=0\nMIDIChannel13=0\nMIDIChannel14=0\nMIDIChannel15=0\n"
    "HUI=0\nIgnoreHUIHeartbeat=0\nWindowX=-1\nWindowY=-1\nFocusDevice=0\nShowNotifications=1\n"
    "ShowNotificationsFor=5\nNotificationPosition=1\nDisableLearn=0\nLogicFriendlyAUWrapper=1\n";

// The folder is made first, since a stream can't create it and would fail without a word. The
// stream is a temporary that closes at the end of its statement, so the text is in the file before
// the application reads it.
void StorePrefs(const Environment& env, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(env.PrefsFile()).parent_path());
    std::ofstream(env.PrefsFile(), std::ios::binary) << text;
}

// Runs the work queued for the main thread and returns once none is left. A test calls it before
// looking at windows, alerts or menus that are brought up to date that way.
void RunMain()
{
    Platform::MainRunLoop().RunUntilIdle();
}

// A raw client: raises the add request, waits for the answer, and fills its slot.
int AddClient(int numParameters)
{
    // Needs a running server, as only its answer lowers addRequest; without one the wait ends at
    // the watchdog and the test fails. The id is returned even if no slot carries it.
    ServerData& registry = Registry();
    // Read before the request is raised: the new client gets this id, and afterwards the counter
    // may have moved on.
    const int id = AtomicLoad(registry.nextClientId);
    AtomicStore(registry.result, 0);
    AtomicStore(registry.addRequest, 1);
    EXPECT_TRUE(Testing::WaitUntil([&] { return AtomicLoad(registry.addRequest) == 0; }, kWaitWatchdog));
    for (ClientData& slot : registry.clients) {
        if (AtomicLoad(slot.id) == id) {
            slot.processId = getpid();
            // Stored after the process id, because a client counts as listed once it has
            // parameters. With 0 it stays registered but out of the about texts.
            AtomicStore(slot.numParameters, numParameters);
        }
    }
    return id;
}

// Gives a registered client its type. The type and the caller are written before the request is
// raised, since the server may read them as soon as it sees the 1. Like AddClient, it needs a
// running server.
void OpenClient(int id, const Quorvel::GUID& type)
{
    ServerData& registry = Registry();
    registry.openGUID = type;
    registry.callerId = id;
    AtomicStore(registry.openRequest, 1);
    EXPECT_TRUE(Testing::WaitUntil([&] { return AtomicLoad(registry.openRequest) == 0; }, kWaitWatchdog));
}

} // namespace

TEST(Preferences, AFreshRunGivesTheDefaultsAndSavesEveryKeyInOrder)
{
    RunInChild([] {
        Environment env;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        app->LoadPrefs();
        // A reference to the live block, so the checks see what LoadPrefs wrote there. The MIDI
        // settings are kept in this block, the others are asked of the application.
        const MidiClientMem& block = MidiClientBlock();
        EXPECT_EQ(block.midiOut, -1);
        EXPECT_EQ(block.midiIn, -1);
        for (int channel = 0; channel < 16; ++channel)
            EXPECT_EQ(block.channels[channel], 0) << channel;
        EXPECT_EQ(block.hui, 0);
        EXPECT_EQ(block.ignoreHUIHeartbeat, 0);
        EXPECT_TRUE(app->DoPickup());
        EXPECT_EQ(app->GetAccel(), 1);
        EXPECT_TRUE(app->UseAutoFocus());
        EXPECT_FALSE(app->EditMaxMin());
        EXPECT_TRUE(app->ShowNotifications());
        EXPECT_EQ(app->ShowNotificationsFor(), 5);
        EXPECT_EQ(app->NotificationPosition(), 1);
        EXPECT_FALSE(app->GetDisableLearn());
        // This setting has no key in the preferences file.
        EXPECT_FALSE(app->LaunchAtStartup());
        EXPECT_FALSE(std::filesystem::exists(env.PrefsFile())) << "reading writes nothing";

        app->SavePrefs();
        EXPECT_EQ(Testing::ReadFile(env.PrefsFile()), kDefaultFile);
    });
}

TEST(Preferences, StoredValuesAreReadAsEachKeySays)
{
    RunInChild([] {
        Environment env;
        // The values tell the reading rules apart. Pickup=2, MIDIChannel4=2 and
        // IgnoreHUIHeartbeat=5 read as off because only 1 is on, while ShowNotifications=2 and
        // DisableLearn=3 read as on because only 0 is off. Numbers such as Accel=7 are taken as
        // they stand.
        StorePrefs(env, "Pickup=2\nAccel=7\nAutoFocus=0\nEditMaxMin=1\nMIDIOut=77\nMIDIIn=-2\nMIDIChannel3=1\n"
                        "MIDIChannel4=2\nHUI=1\nIgnoreHUIHeartbeat=5\nWindowX=30\nWindowY=40\nFocusDevice=2\n"
                        "ShowNotifications=2\nShowNotificationsFor=9\nNotificationPosition=4\nDisableLearn=3\n");
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        app->LoadPrefs();
        EXPECT_FALSE(app->DoPickup()) << "only 1 is on";
        EXPECT_TRUE(app->ShowNotifications()) << "anything but 0 is on";
        EXPECT_TRUE(app->GetDisableLearn());
        EXPECT_FALSE(app->UseAutoFocus());
        EXPECT_TRUE(app->EditMaxMin());
        EXPECT_EQ(app->GetAccel(), 7);
        EXPECT_EQ(app->GetFocusDevice(), 2);
        EXPECT_EQ(app->ShowNotificationsFor(), 9);
        EXPECT_EQ(app->NotificationPosition(), 4);
        const MidiClientMem& block = MidiClientBlock();
        EXPECT_EQ(block.midiOut, 77);
        EXPECT_EQ(block.midiIn, -2);
        EXPECT_EQ(block.channels[3], 1);
        EXPECT_EQ(block.channels[4], 0);
        EXPECT_EQ(block.hui, 1);
        EXPECT_EQ(block.ignoreHUIHeartbeat, 0);
        // GetSize gives the position along with the size; only the position comes from the file.
        int x = 0, y = 0, w = 0, h = 0;
        app->GetViewWindow().GetSize(x, y, w, h);
        EXPECT_EQ(x, 30);
        EXPECT_EQ(y, 40);

        // Saving writes the value as it was understood, not the text that was read: Pickup=2 comes
        // back as 0, ShowNotifications=2 and DisableLearn=3 as 1, MIDIChannel4=2 as 0. Plain
        // numbers such as WindowX=30 come back unchanged.
        app->SavePrefs();
        const std::string saved = Testing::ReadFile(env.PrefsFile());
        for (const char* line : {"Pickup=0\n", "ShowNotifications=1\n", "DisableLearn=1\n", "MIDIChannel4=0\n",
                                 "WindowX=30\n", "WindowY=40\n", "MIDIIn=-2\n"})
            EXPECT_NE(saved.find(line), std::string::npos) << line;
    });
}

namespace {

// Records the calls that rewrap plugins, in order. It reports three plugins, of which number 1 is
// not quorvelled, so a rewrap has to pass over the middle one.
struct FakeManager : ShellTest::FakePluginManager {
    // Owned by the test, not by the manager: the application holds the manager through a
    // unique_ptr from the factory, and the record has to be readable after it is gone.
    std::vector<std::string>* calls;
    explicit FakeManager(std::vector<std::string>* c) : calls(c) {}
    void FindPlugins(bool rescan) override { calls->push_back(rescan ? "find all" : "find"); }
    int GetPlugCount() const override { return 3; }
    bool IsQuorvelled(int i) const override { return i != 1; }
    bool DisablePlugin(int i) override { calls->push_back("disable " + std::to_string(i)); return true; }
    bool EnablePlugin(int i) override { calls->push_back("enable " + std::to_string(i)); return true; }
    void Update() override { calls->push_back("update"); }
};

} // namespace

TEST(Preferences, TheLogicFriendlyWrapperIsOnForANewUserForTheWholeRunAndChangesRewrap)
{
    RunInChild([] {
        Environment env;
        std::vector<std::string> calls;
        // The factory refers to the local record, which is why it is taken out again at the end of
        // the test, before the record goes out of scope.
        SetAudioUnitPluginManagerFactoryForTesting([&] { return std::make_unique<FakeManager>(&calls); });
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        app->LoadPrefs();
        EXPECT_TRUE(app->LogicFriendlyAUWrapper());
        app->SavePrefs();
        EXPECT_TRUE(app->LogicFriendlyAUWrapper()) << "the file made in this run changes nothing";

        // With the file gone, its absence after the next call proves that setting the same value
        // saves nothing.
        std::filesystem::remove(env.PrefsFile());
        app->SetLogicFriendlyAUWrapper(true);
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(std::filesystem::exists(env.PrefsFile())) << "unchanged: nothing saved";

        app->SetLogicFriendlyAUWrapper(false);
        EXPECT_FALSE(app->LogicFriendlyAUWrapper());
        // The plugins are looked up without a full rescan. Numbers 0 and 2 are each disabled and
        // enabled again, number 1 is left alone, and one update follows after the last of them.
        EXPECT_EQ(calls, (std::vector<std::string>{"find", "disable 0", "enable 0", "disable 2", "enable 2",
                                                   "update"}));
        const std::string saved = Testing::ReadFile(env.PrefsFile());
        // rfind with position 0 matches only at the very start of the text, so this checks that
        // the file begins with the key.
        EXPECT_EQ(saved.rfind("LogicFriendlyAUWrapper=0\n", 0), 0u) << "written first, then every other key";
        EXPECT_NE(saved.find("DisableLearn=0\n"), std::string::npos);
        SetAudioUnitPluginManagerFactoryForTesting({});
    });
}

TEST(Preferences, AFailedSaveIsToldOnceWithItsReasonAndAgainAfterASaveThatWorked)
{
    RunInChild(
        [] {
            Environment env;
            std::vector<std::string> rewraps;
            SetAudioUnitPluginManagerFactoryForTesting([&] { return std::make_unique<FakeManager>(&rewraps); });
            QuorvelAppImpl* app = QuorvelAppImpl::Get();
            const std::filesystem::path folder = std::filesystem::path(env.PrefsFile()).parent_path();
            // A file where the folder should be: no write gets through, not even as root.
            const auto blockFolder = [&] {
                // Whatever stands at the path goes first, then the parent is made and a plain file
                // takes the folder's name. Opening a path through that file fails with "Not a
                // directory", whereas permission bits would not stop root.
                std::filesystem::remove_all(folder);
                std::filesystem::create_directories(folder.parent_path());
                std::ofstream(folder) << "in the way";
            };
            // Runs the main thread's work before collecting, so that an alert still waiting there
            // is counted. Collecting also takes the alerts away, so each result holds only those
            // since the last call.
            const auto told = [] {
                RunMain();
                return Platform::TakeShownAlerts();
            };
            // The whole text is compared: it has to name the file and the system's reason, and say
            // what becomes of the settings.
            const std::string message = "Quorvel could not save its preferences.\n\nThe error was: unable to write "
                                        "file: " + env.PrefsFile() + " (Not a directory)\n\nYour settings hold "
                                        "until Quorvel quits; they are saved again with your next change.";

            blockFolder();
            // The first save to fail. The setting still holds in memory, which is how HUI=1
            // reaches the file once saving works again.
            app->SetUseHUI(true);
            std::vector<Platform::AlertRequest> alerts = told();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].title, "Quorvel");
            EXPECT_EQ(alerts[0].message, message);
            EXPECT_EQ(alerts[0].defaultButton, "OK");
            EXPECT_EQ(alerts[0].alternateButton, "");

            // Every way a setting is saved, while the fault lasts: nothing more to tell.
            const std::function<void()> saves[] = {
                [&] { app->SavePrefs(); },
                [&] { app->SetMidiChannel(3, true); },
                [&] { app->OnMIDIOutPortSelect(5); },
                [&] { app->SetLogicFriendlyAUWrapper(false); },
            };
            // None of the four can write, as the folder is still blocked. The last one would also
            // rewrap plugins if its value had been saved.
            for (const auto& save : saves)
                save();
            EXPECT_TRUE(told().empty()) << "the same fault is told once";
            EXPECT_TRUE(rewraps.empty()) << "a setting that was not kept changes no wrapper";

            std::filesystem::remove(folder);
            std::filesystem::create_directories(folder);
            // This save does two things: it writes the values held since the fault began, and it
            // ends the silence, so that the next failure counts as a new one.
            app->SavePrefs();
            EXPECT_TRUE(told().empty());
            const std::string saved = Testing::ReadFile(env.PrefsFile());
            for (const char* line : {"HUI=1\n", "MIDIChannel3=1\n", "MIDIOut=5\n"})
                EXPECT_NE(saved.find(line), std::string::npos) << line << " held while it could not be saved";

            blockFolder();
            // Another setting than the first time, yet the same message is expected: the text
            // depends on the fault and not on what was being changed.
            app->OnMIDIInPortSelect(-2);
            alerts = told();
            ASSERT_EQ(alerts.size(), 1u) << "after a save that worked, a new failure is told";
            EXPECT_EQ(alerts[0].message, message);
            SetAudioUnitPluginManagerFactoryForTesting({});
        },
        "preferences not saved: unable to write file: .*Quorvel Server Preferences \\(Not a directory\\)");
}

TEST(Preferences, ANewUsersLogicFriendlyDefaultOutlivesTheFirstRun)
{
    RunInChild([] {
        Environment env;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        app->LoadPrefs();
        app->SavePrefs();
        Preferences::ForgetLaunchStateForTesting();  // as at the next start: the file exists now
        // A file without this key would make the wrapper off, as for an existing user. So true can
        // only come from the value stored by the save above.
        EXPECT_TRUE(app->LogicFriendlyAUWrapper()) << "written at the first save";
    });
}

TEST(Preferences, AnExistingUserHasTheLogicFriendlyWrapperOff)
{
    RunInChild([] {
        Environment env;
        // A file that lacks the key marks a user from before the run. LoadPrefs isn't called here:
        // the answer does not depend on it.
        StorePrefs(env, "Pickup=1\n");
        EXPECT_FALSE(QuorvelAppImpl::Get()->LogicFriendlyAUWrapper());
    });
}

TEST(MidiClientSettings, ChannelPortAndHUIChoicesAreWrittenAndSavedAtOnce)
{
    RunInChild([] {
        Environment env;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        const MidiClientMem& block = MidiClientBlock();
        // Looks for the line and then removes the file, so each success proves a save made since
        // the last call. Left in place, the file could satisfy a check with a line from an earlier
        // setting.
        const auto saved = [&](const std::string& line) {
            const bool found = Testing::ReadFile(env.PrefsFile()).find(line) != std::string::npos;
            std::filesystem::remove(env.PrefsFile());
            return found;
        };

        // A select toggles: channel 3 is off at first, goes on with this call and off again with
        // the next. SetMidiChannel, by contrast, takes the state to set.
        app->OnMIDIChannelSelect(3);
        EXPECT_TRUE(app->IsMidiChannelEnabled(3));
        EXPECT_TRUE(saved("MIDIChannel3=1\n"));
        app->OnMIDIChannelSelect(3);
        EXPECT_FALSE(app->IsMidiChannelEnabled(3));
        EXPECT_TRUE(saved("MIDIChannel3=0\n")) << "saved again";

        // -1 and 16 lie just outside the valid range of 0 to 15, and 255 far beyond it. Both ways
        // of setting a channel must ignore them, and asking for one gives false.
        for (int channel : {-1, 16, 255}) {
            app->OnMIDIChannelSelect(channel);
            app->SetMidiChannel(channel, true);
            EXPECT_FALSE(app->IsMidiChannelEnabled(channel));
        }
        EXPECT_FALSE(std::filesystem::exists(env.PrefsFile())) << "out of range: nothing saved";
        // No server is started in this test, so no scan raises this request; a value other than 0
        // would have come from a write past the last channel.
        EXPECT_EQ(block.rescanRequest, 0) << "the byte after the channels is untouched";

        // The last valid channel, next to the 16 that was refused above.
        app->SetMidiChannel(15, true);
        EXPECT_TRUE(saved("MIDIChannel15=1\n"));
        app->OnMIDIOutPortSelect(5);
        EXPECT_EQ(block.midiOut, 5);
        EXPECT_TRUE(saved("MIDIOut=5\n"));
        app->OnMIDIInPortSelect(-2);
        EXPECT_EQ(block.midiIn, -2);
        EXPECT_TRUE(saved("MIDIIn=-2\n"));
        // Puts both ports back to -1, the Quorvel MIDI entry, after they were set to 5 and -2.
        app->SetMIDIPortsToQuorvelMIDI();
        EXPECT_EQ(block.midiOut, -1);
        EXPECT_EQ(block.midiIn, -1);
        app->SetUseHUI(true);
        EXPECT_EQ(block.hui, 1);
        EXPECT_TRUE(saved("HUI=1\n"));
        app->SetIgnoreHUIHeartbeat(true);
        EXPECT_EQ(block.ignoreHUIHeartbeat, 1);
        EXPECT_TRUE(saved("IgnoreHUIHeartbeat=1\n"));
    });
}

TEST(MidiClientSettings, WithoutPortsTheMenusOfferTheFixedEntries)
{
    RunInChild([] {
        Environment env;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        app->OnMIDIInPortSelect(-2);
        app->OnMIDIOutPortSelect(-3);
        // The stale entry and the 0 must both be replaced: the update fills the list anew and does
        // not append to it. The same list then serves for the output menu.
        std::vector<MidiInfo> list{{9, "stale"}};
        int selected = 0;
        app->UpdateMidiInPortMenu(list, selected);
        EXPECT_EQ(list, (std::vector<MidiInfo>{{-3, "Off"}, {-2, "All"}, {-1, "Quorvel MIDI"}}));
        EXPECT_EQ(selected, -2);
        app->UpdateMidiOutPortMenu(list, selected);
        // The output menu has no "All" entry, as -2 is a choice for input only.
        EXPECT_EQ(list, (std::vector<MidiInfo>{{-3, "Off"}, {-1, "Quorvel MIDI"}}));
        // The selection is the chosen id, -3 for "Off", and not the entry's position, which would
        // be 0.
        EXPECT_EQ(selected, -3);
    });
}

TEST(About, TextsFollowTheRegisteredClients)
{
    RunInChild([] {
        Environment env;
        Testing::FakeClock clock;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        // Starts the server, whose answers AddClient and OpenClient wait for below.
        app->OnInit(1, nullptr);
        EXPECT_EQ(app->GetAboutTitle(), "Quorvel 4.10");
        EXPECT_EQ(app->GetAboutClients(), "No clients connected");
        EXPECT_EQ(app->GetAboutReWire(), "No ReWire transport found");

        // Its id isn't kept, as the point is that the count stays at one when the next client
        // comes.
        AddClient(0);  // without parameters: not listed
        const int first = AddClient(4);
        EXPECT_EQ(app->GetAboutClients(), "One client connected");
        const int second = AddClient(2);
        EXPECT_EQ(app->GetAboutClients(), "Two clients connected");
        EXPECT_EQ(app->GetAllActiveClients().size(), 2u);

        // The second client becomes the transport: it leaves the list and the count falls from two
        // to one, though it is still registered. The client that remains must be the first.
        OpenClient(second, REWIRE_ID);
        EXPECT_EQ(app->GetAboutReWire(), "ReWire transport connected");
        EXPECT_EQ(app->GetAboutClients(), "One client connected") << "the transport is not listed";
        EXPECT_EQ(app->GetAllActiveClients().at(0).id, first);
        app->OnExit();
    });
}

namespace {

// Global because the callback is a plain function and is registered here without a context
// pointer. It need not be cleared, as each test has its own process.
std::vector<std::string> g_Notifications;

// Joins a notification into one string, so a test can compare all its parts at once: type, title,
// message and detail between bars, then the action's four values between commas. In
// "3|Quorvel|Please Connect Hardware...||0,0,,-1" the detail and the action's text are empty.
void RecordNotification(void*, int type, std::string title, std::string message, std::string detail,
                        View::Event action)
{
    g_Notifications.push_back(std::to_string(type) + "|" + title + "|" + message + "|" + detail + "|" +
                              std::to_string(action.type) + "," + std::to_string(action.param) + "," + action.text +
                              "," + std::to_string(action.extra));
}

} // namespace

TEST(Windows, TheViewWindowIsShownOnlyWithHardwareAndHiddenBeforeThePreferences)
{
    RunInChild([] {
        Environment env;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        ViewWindow& view = app->GetViewWindow();
        // The preferences window is reached through the delegate, so the menu has to be loaded
        // before prefsShown is first called.
        ASSERT_TRUE(LoadMainMenu());
        NotificationWrapper::registerCallBack(RecordNotification, nullptr);
        const auto prefsShown = [] { return QuorvelDelegate::Get()->window->IsVisible(); };

        // No hardware is connected, so the window stays hidden and one notification takes its
        // place.
        app->ShowViewWindow(true);
        EXPECT_FALSE(view.IsShown());
        EXPECT_EQ(g_Notifications, std::vector<std::string>{"3|Quorvel|Please Connect Hardware...||0,0,,-1"});

        // Help shows the window even without hardware.
        app->ShowHelp();
        EXPECT_TRUE(view.IsShown());
        app->ShowViewWindow(false);
        EXPECT_FALSE(view.IsShown());

        app->ShowPreferences(1);
        RunMain();
        ASSERT_TRUE(prefsShown());
        // Shown directly on the window, since ShowViewWindow would refuse without hardware. Both
        // windows are now visible, and the next call hides just one of them.
        view.Show(true);
        app->ShowWindow(false);
        RunMain();
        EXPECT_FALSE(view.IsShown());
        EXPECT_TRUE(prefsShown()) << "the view went first";
        app->ShowWindow(true);
        app->ShowWindow(false);
        RunMain();
        EXPECT_FALSE(prefsShown()) << "with the view hidden, the preferences go";
        NotificationWrapper::registerCallBack(nullptr, nullptr);
    });
}

TEST(Launching, ResourcesLinksAndTheSetupGuideGoThroughTheLauncher)
{
    RunInChild([] {
        Environment env;
        QuorvelAppImpl* app = QuorvelAppImpl::Get();
        ViewWindow& view = app->GetViewWindow();
        {
            // The block ends this recorder before the failing one below is made, so the two never
            // stand at the same time.
            LaunchRecorder launches;
            view.Show(true);
            // The second argument says whether the view window stays: true leaves it shown, false
            // hides it. That is why the view is shown again before the next step that has to hide
            // it.
            app->LaunchResource("MidiQuorvelClient", true);
            EXPECT_TRUE(view.IsShown());
            // The slashes become spaces, which turns "../../bin/sh" into the single name ".. ..
            // bin sh" inside the resources folder. No such path can lead out of it.
            app->LaunchResource("../../bin/sh", false);
            EXPECT_FALSE(view.IsShown());
            view.Show(true);
            app->OpenDAWSetupFolder();
            EXPECT_FALSE(view.IsShown());
            EXPECT_EQ(app->OpenWebBrowser("https://example.invalid/help"), 0);
            EXPECT_EQ(launches.Launches(),
                      (std::vector<std::string>{env.Resources() + "/MidiQuorvelClient",
                                                env.Resources() + "/.. .. bin sh",
                                                "xdg-open " + env.Resources() + "/DAW Setup Guide",
                                                "xdg-open https://example.invalid/help"}));
        }
        // Every launch fails from here on, and the failure has to reach the caller as a result
        // other than 0.
        LaunchRecorder failing(false);
        EXPECT_NE(app->OpenWebBrowser("https://example.invalid/help"), 0);
    });
}

TEST(Messages, TheUnidentifiedHardwareWarning)
{
    RunInChild([] {
        Environment env;
        QuorvelAppImpl::Get()->ShowUnidentifiedHardwareWarning();
        // Taken without running the main thread's work first: the warning is shown within the call
        // itself.
        const auto shown = Platform::TakeShownAlerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Please help Quorvel identify your hardware.");
        EXPECT_EQ(shown[0].message,
                  "If you have a Trovex QJ, please press \"global\" and use the top left ^ button to find the "
                  "setting \"IDPorts\".  Set it to Ub (or U2), then press \"write\".\n\nThen, please disconnect "
                  "and reconnect your hardware.");
    });
}

TEST(StatusItemMenu, IsBuiltAfterTheFirstScanAndItsCommandsReachTheShell)
{
    RunInChild([] {
        Environment env;
        Testing::FakeClock clock;
        ASSERT_TRUE(LoadMainMenu());
        QuorvelDelegate& delegate = *QuorvelDelegate::Get();
        // Loading the menu may have reloaded the table already, so the check below looks for
        // exactly one more than this.
        const int reloads = delegate.hardware->keyboardTable.Reloads();
        StartAndScan();
        // The scan raises the rescan request before it builds the menu.
        ASSERT_TRUE(Testing::WaitUntil([] {
            RunMain();
            const StatusItemState state = StatusItem::Snapshot();
            // The count is tested first, so items[4] is read only when it exists. That entry is
            // the hardware line, disabled while nothing is connected.
            return state.items.size() == 7 && !state.items[4].enabled;
        }, kWaitWatchdog));
        const StatusItemState state = StatusItem::Snapshot();
        std::vector<std::string> titles;
        // Separators appear with the title "-", so their places are compared as well.
        for (const StatusMenuItem& item : state.items)
            titles.push_back(item.title + (item.enabled ? "" : " (disabled)"));
        EXPECT_EQ(titles, (std::vector<std::string>{"Preferences...", "Software Setup...", "Mixer/Plugin Mappings...",
                                                    "-", "No Hardware Connected... (disabled)", "-", "Quit"}));
        EXPECT_EQ(delegate.hardware->keyboardTable.Reloads(), reloads + 1) << "the delegate's device lists follow the scan";

        // The command is given as a four-character code packed into one number, first character in
        // the highest byte. Its effect on the window shows after the main thread's work has run.
        EXPECT_TRUE(StatusItem::Choose({0x73685377}));  // 'shSw'
        RunMain();
        EXPECT_TRUE(delegate.window->IsVisible());
        EXPECT_EQ(delegate.tabView->GetSelectedIndex(), 1);
        // Quit ends the event loop, as a signal does.
        Platform::PostToMainThread([] { StatusItem::Choose({0x71756974}); });
        QuorvelAppImpl::Get()->RunEventLoop();
        QuorvelAppImpl::Get()->OnExit();
    });
}
