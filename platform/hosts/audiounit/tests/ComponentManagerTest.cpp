// The Component Manager and the parameter listeners behind the Audio Unit interface:
// registration from the bundles of both Components folders (a damaged one registers
// nothing), the search by codes, calls on closed instances, and who hears an event.
#include "AudioUnitHost.h"
#include "common/Folders.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using AudioUnitHosting::WriteComponentBundle;

namespace {

// Counts the open calls that reach Routine. It is not reset, so the exact 1 expected below holds
// only while no earlier test opens a component registered with Routine.
int g_Opened = 0;

// A component entry without storage or object. It answers a close with badComponentSelector, which
// lets a test tell the routine's refusal from the manager's own badComponentInstance.
ComponentResult Routine(ComponentParameters* params, void* storage)
{
    if (params->what == kComponentOpenSelect) {
        ++g_Opened;
        return noErr;
    }
    return params->what == kComponentVersionSelect ? 3 : badComponentSelector;
}

// One delivery. The event is copied, so it can be examined after the notifying call has returned.
struct Heard {
    void* listener;
    AudioUnitEvent event;
};
// Grows across the whole events test without being cleared, so the sizes expected there are
// running totals.
std::vector<Heard> g_Heard;

// The tests pass the address of each listener's own reference variable as self, which tells apart
// two listeners sharing this one function.
void Listener(void* self, void*, const AudioUnitEvent* event, std::uint64_t, float)
{
    g_Heard.push_back({self, *event});
}

} // namespace

TEST(ComponentManager, RegistersTheComponentsOfBothFolders)
{
    Testing::TempHomeAndRoot scope;
    const std::string user = MakeUserAUDirectory();
    const std::string system = scope.Root() + "/Library/Audio/Plug-Ins/Components";
    WriteComponentBundle(user, "Mine", AU_TEST_UNIT,
                         {{{AUCode("aufx"), AUCode("dely"), AUCode("Acme"), 0, 0}, "Acme: Delay", "AuTestUnitEntry"},
                          {{AUCode("aumu"), AUCode("synt"), AUCode("Acme"), 0, 0}, "Acme: Synth", "AuTestUnitEntry"}});
    // Registration does not look for the entry symbol: this component is counted and found like
    // the others, and fails only when it is opened.
    WriteComponentBundle(system, "Shared", AU_TEST_UNIT,
                         {{{AUCode("aufx"), AUCode("verb"), AUCode("Bcme"), 0, 0}, "Bcme: Verb", "NoSuchEntry"}});
    // A resource file cut short registers nothing and harms nothing.
    WriteComponentBundle(system, "Damaged", AU_TEST_UNIT,
                         {{{AUCode("aufx"), AUCode("bad "), AUCode("Bcme"), 0, 0}, "Bcme: Bad", "AuTestUnitEntry"}});
    // Left whole, this bundle would make four components in all and three of type aufx.
    std::filesystem::resize_file(system + "/Damaged.component/Contents/Resources/Damaged.rsrc", 300);
    std::filesystem::create_directories(user + "/NotABundle");

    // The registry outlives a single test, and the count without a description below takes in
    // everything registered, so it has to start empty.
    UnregisterAllComponents();
    // Two from Mine and one from Shared; Damaged and the plain folder NotABundle add none.
    EXPECT_EQ(RegisterComponentsInFolders(), 3);
    // A zero code matches anything: aufx alone finds dely and verb but not synt, and Acme alone
    // finds dely and synt.
    const ComponentDescription effects{AUCode("aufx"), 0, 0, 0, 0};
    EXPECT_EQ(CountComponents(&effects), 2);
    const ComponentDescription acme{0, 0, AUCode("Acme"), 0, 0};
    EXPECT_EQ(CountComponents(&acme), 2);
    EXPECT_EQ(CountComponents(nullptr), 3);

    const ComponentDescription verb{AUCode("aufx"), AUCode("verb"), AUCode("Bcme"), 0, 0};
    const Component found = FindNextComponent(nullptr, &verb);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FindNextComponent(found, &verb), nullptr);
    std::uint8_t name[8] = {};
    ASSERT_EQ(GetComponentInfo(found, nullptr, name, sizeof name), noErr);
    // The name is a length byte followed by its characters. The length stays that of the full
    // "Bcme: Verb", 10, though only 7 characters fit after it, so a reader must also respect its
    // own buffer size.
    EXPECT_EQ(name[0], 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), 7), "Bcme: V") << "cut to the room given";
    ComponentInstance instance = nullptr;
    EXPECT_EQ(OpenAComponent(found, &instance), badComponentInstance) << "its entry is missing";
    EXPECT_EQ(instance, nullptr);
    UnregisterAllComponents();
}

TEST(ComponentManager, ARefreshFollowsTheFoldersAndKeepsOpenInstances)
{
    Testing::TempHomeAndRoot scope;
    const std::string user = MakeUserAUDirectory();
    WriteComponentBundle(user, "Mine", AU_TEST_UNIT,
                         {{{AUCode("aufx"), AUCode("dely"), AUCode("Acme"), 0, 0}, "Acme: Delay", "AuTestUnitEntry"}});
    UnregisterAllComponents();
    const ComponentDescription codes{AUCode("aufx"), 0, 0, 0, 0};
    const ComponentDescription routineCodes{AUCode("aufx"), AUCode("test"), AUCode("Test"), 0, 0};
    // Registered by call and not from a folder, so a refresh neither counts nor removes it.
    RegisterComponent(&routineCodes, nullptr, &Routine);
    EXPECT_EQ(RefreshComponentsInFolders(), 1);
    // The subtype is needed here, since aufx alone would also match the routine.
    const ComponentDescription delayCodes{AUCode("aufx"), AUCode("dely"), 0, 0, 0};
    const Component delay = FindNextComponent(nullptr, &delayCodes);
    ASSERT_NE(delay, nullptr);
    char path[512] = {};
    ASSERT_EQ(GetComponentResourceFile(delay, path, sizeof path), noErr);
    EXPECT_EQ(std::string(path), user + "/Mine.component/Contents/Resources/Mine.rsrc");
    // Unlike a name, a path that does not fit is refused, not cut.
    EXPECT_EQ(GetComponentResourceFile(delay, path, 4), paramErr) << "no room";
    // Filled with nonzero bytes so that the zero length checked below must have been written by
    // the call.
    std::uint8_t info[8] = {1, 2, 3};
    ASSERT_EQ(GetComponentInfoString(delay, info, sizeof info), noErr);
    EXPECT_EQ(info[0], 0) << "a short component resource has no information string";

    ComponentInstance open = nullptr;
    ASSERT_EQ(OpenAComponent(delay, &open), noErr);
    WriteComponentBundle(user, "Later", AU_TEST_UNIT,
                         {{{AUCode("aufx"), AUCode("verb"), AUCode("Acme"), 0, 0}, "Acme: Verb", "AuTestUnitEntry"}});
    EXPECT_EQ(RefreshComponentsInFolders(), 2);
    // These are dely, verb and test. Listing Mine again beside the component kept for the open
    // instance would give 4.
    EXPECT_EQ(CountComponents(&codes), 3) << "each folder component once, and the registered routine";
    EXPECT_EQ(GetComponentOf(open), delay) << "the open instance keeps its component";
    EXPECT_EQ(CloseComponent(open), noErr);
    RefreshComponentsInFolders();
    // The count stays 3 although this handle is dead, so Mine is now reached through a new one.
    // Look a component up again after a refresh instead of keeping its handle.
    EXPECT_EQ(GetComponentInfo(delay, nullptr, nullptr, 0), badComponentInstance) << "gone once closed";
    EXPECT_EQ(CountComponents(&codes), 3);
    UnregisterAllComponents();
}

TEST(ComponentManager, ClosedInstancesAnswerBadInstance)
{
    const ComponentDescription codes{AUCode("aufx"), AUCode("test"), AUCode("Test"), 0, 0};
    const Component component = RegisterComponent(&codes, nullptr, &Routine);
    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(component, &instance), noErr);
    EXPECT_EQ(g_Opened, 1);
    ComponentParameters version{kComponentVersionSelect, {}};
    EXPECT_EQ(CallComponent(instance, &version), 3);
    ComponentParameters close{kComponentCloseSelect, {}};
    EXPECT_EQ(CallComponent(instance, &close), badComponentSelector) << "only CloseComponent closes";
    // Had the close selector above really closed the instance, this would answer
    // badComponentInstance. The routine's refusal does not keep the instance open either, as the
    // next call shows.
    EXPECT_EQ(CloseComponent(instance), badComponentSelector) << "the routine's answer";
    EXPECT_EQ(CallComponent(instance, &version), badComponentInstance);
    EXPECT_EQ(CloseComponent(instance), badComponentInstance);
    EXPECT_EQ(AudioUnitInitialize(nullptr), badComponentInstance);
    UnregisterAllComponents();
}

TEST(ComponentManager, EventsReachEveryListenerButTheSender)
{
    AUEventListenerRef first = nullptr, second = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&Listener, &first, 0.001, 0.01, &first), noErr);
    ASSERT_EQ(AUEventListenerCreate(&Listener, &second, 0.001, 0.01, &second), noErr);
    // Only a value to compare events by; no unit exists at this address.
    const auto unit = reinterpret_cast<AudioUnit>(0x1000);
    const AudioUnitEvent begin{kAudioUnitEvent_BeginParameterChangeGesture, {unit, 7, 0, 0}};
    const AudioUnitEvent other{kAudioUnitEvent_BeginParameterChangeGesture, {unit, 8, 0, 0}};
    for (AUEventListenerRef listener : {first, second})
        ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &begin), noErr);

    // The sender, first, is left out, so one delivery is expected. It is checked at once, so the
    // listener must run before the notify returns.
    AUEventListenerNotify(first, nullptr, &begin);
    ASSERT_EQ(g_Heard.size(), 1u);
    EXPECT_EQ(g_Heard[0].listener, &second);
    AUEventListenerNotify(nullptr, nullptr, &other);
    EXPECT_EQ(g_Heard.size(), 1u) << "nobody listens to parameter 8";
    ASSERT_EQ(AUListenerDispose(second), noErr);
    // Without a sender nobody is left out; with second disposed only first hears it, taking the
    // total from 1 to 2.
    AUEventListenerNotify(nullptr, nullptr, &begin);
    ASSERT_EQ(g_Heard.size(), 2u);
    EXPECT_EQ(g_Heard[1].listener, &first);
    EXPECT_EQ(AUListenerDispose(second), paramErr);
    EXPECT_EQ(AUEventListenerAddEventType(second, nullptr, &begin), paramErr);
    // The listener holds the address of a local variable, so it must be gone before the test
    // returns.
    AUListenerDispose(first);
}
