// The Audio Unit wrapper in a host's process: the wrapper bundle and the test unit in the
// user's Components folder of a temporary home, registered by the project's Component
// Manager and opened by the test host, with the staged client library and a fake server
// in the same process. Finding the target, the dispatch and private properties, the class
// info, the client operations, the listener, and the editor views.
#include "AudioUnitHost.h"
#include "FakeServer.h"
#include "TestUnitControl.h"
#include "client/QuorvelConnection.h"
#include "common/Folders.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace AudioUnitHosting;
using ClientTests::FakeServer;
using ClientTests::RunInChild;

namespace {

constexpr FourCharCode kFx = AUCode("aufx");
constexpr FourCharCode kQuorvel = AUCode("Qrvl");
constexpr FourCharCode kDelayWrapper = AUCode("QC01");  // names the test unit
constexpr FourCharCode kNoTarget = AUCode("QC02");      // a name without the NUL
constexpr FourCharCode kInstrument = AUCode("QC03");
constexpr FourCharCode kLongName = AUCode("QC04");     // longer than the name handle
// The tests pass this scope with the wrapper's private properties, 64000 to 64006.
constexpr std::uint32_t kScope = 19523;

// With codes, a NUL and then the unit's manufacturer and subtype follow the visible text. The
// explicit length of 9 is needed because a string built from the bare literal would stop at its
// leading NUL and add nothing.
std::string WrapperName(const std::string& text, bool codes)
{
    std::string name = text;
    if (codes)
        name += std::string("\0Acmedely", 9);
    return name;
}

// Each test gets a temporary home with two bundles: the test unit, and a wrapper bundle whose four
// components differ in type, subtype and name. The constructor only writes files and sets the
// environment; registering and opening happen in the child started by InChild.
class AudioUnitWrapper : public ::testing::Test {
protected:
    AudioUnitWrapper()
    {
        // The home is replaced before MakeUserAUDirectory is called, so that the bundles land in
        // the temporary folder.
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
        const std::string components = MakeUserAUDirectory();
        WriteComponentBundle(components, "AuTestUnit", AU_TEST_UNIT,
                             {{{kFx, AUCode("dely"), AUCode("Acme"), 0, 0}, "Acme: Delay", "AuTestUnitEntry"}});
        // All four components share one entry function, so what the wrapper does for each must
        // follow from its description and name. Only the first name carries the codes of a unit to
        // open.
        WriteComponentBundle(
            components, "AUQuorvelClient", AU_WRAPPER,
            {{{kFx, kDelayWrapper, kQuorvel, 0, 0}, WrapperName("Acme: Delay (Quorvel)", true), "AUQuorvelClientEntry"},
             {{kFx, kNoTarget, kQuorvel, 0, 0}, "Acme: Delay (Quorvel)", "AUQuorvelClientEntry"},
             {{AUCode("aumu"), kInstrument, kQuorvel, 0, 0}, "Acme: Synth (Quorvel)", "AUQuorvelClientEntry"},
             {{kFx, kLongName, kQuorvel, 0, 0}, "Acme: " + std::string(200, 'x'), "AUQuorvelClientEntry"}});
        unitCode = components + "/AuTestUnit.component/Contents/MacOS/AuTestUnit";
    }

    // Runs body in a child with a fake server and the components registered.
    void InChild(const std::function<void(FakeServer&, AudioUnitHost&)>& body)
    {
        RunInChild([&] {
            FakeServer server;
            // One test unit and four wrapper components make 5. A failed ASSERT returns from this
            // lambda, so body does not run with an incomplete set.
            ASSERT_EQ(RegisterComponentsInFolders(), 5);
            // Declared after the server and so destroyed before it: the host goes away while the
            // server is still there.
            AudioUnitHost host;
            body(server, host);
        });
    }

    // The test unit's record: the same file the Component Manager loaded.
    TestUnitControl& Control()
    {
        // Opening a library that is already loaded yields the same image, so the record is the one
        // the running unit writes to. The handle is not closed, which keeps the returned reference
        // valid.
        void* library = dlopen(unitCode.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        return *reinterpret_cast<TestUnitControlProc>(dlsym(library, "AuTestUnitControl"))();
    }

    // Makes a change from inside the unit through its own exported function, with neither the host
    // nor the wrapper's client as the source. Tests use it to see what the wrapper's listener
    // picks up.
    void ChangeOnTarget(AudioUnit target, std::uint32_t id, float value)
    {
        void* library = dlopen(unitCode.c_str(), RTLD_NOW | RTLD_LOCAL);
        reinterpret_cast<TestUnitChangeProc>(dlsym(library, "AuTestUnitChange"))(target, id, value);
    }

    Testing::TempFolder folder;
    std::string unitCode;
};

// Property 64001 hands out a pointer to the client inside the wrapper, so the reference must not
// be used once that unit is closed. It can be asked for before Initialize, and also when no target
// was opened.
Quorvel::Client& ClientOf(AudioUnit unit)
{
    Quorvel::Client* client = nullptr;
    EXPECT_EQ(AudioUnitGetProperty(unit, 64001, kScope, 0, &client, nullptr), noErr);
    return *client;
}

// Property 64000 gives the unit that the wrapper opened, or null when its name led to none.
AudioUnit TargetOf(AudioUnit unit)
{
    AudioUnit target = nullptr;
    EXPECT_EQ(AudioUnitGetProperty(unit, 64000, kScope, 0, &target, nullptr), noErr);
    return target;
}

// Returns the events of one type from the last client in the server's list, in the order received,
// or nothing when there is no client. The record grows over the whole test, so callers compare
// with an earlier count or expect a running total.
std::vector<UIEvent> Events(FakeServer& server, std::int32_t type)
{
    std::vector<UIEvent> found;
    const auto clients = server.Clients();
    if (!clients.empty())
        for (const UIEvent& e : server.Received<UIEvent>(clients.back()))
            if (e.type == type)
                found.push_back(e);
    return found;
}

// Parameter changes reported by the last client. Like Events, this is the total so far: a second
// report makes the size 2, with the new one at index 1.
std::vector<ParamEvent> Reports(FakeServer& server)
{
    const auto clients = server.Clients();
    return clients.empty() ? std::vector<ParamEvent>{} : server.Received<ParamEvent>(clients.back());
}

// Waits until the server has everything the unit's client sent before. The mark is a
// message that the wrapper never sends of itself: the focus requests of its editors and
// their window may still be on their way while the count is taken, and one of those would
// pass for the mark.
void Sync(FakeServer& server, AudioUnit unit)
{
    // Counted before the mark is sent; counted afterwards, the mark might already be included and
    // the wait would see no increase. Since the mark travels behind the client's earlier messages,
    // its arrival shows that they have arrived too.
    const std::size_t before = Events(server, QuorvelConnection::UI_DEFAULT_MAPPINGS).size();
    ClientOf(unit).GetConnection()->ReloadAllDefaultMappings();
    EXPECT_TRUE(ClientTests::WaitUntil(
        [&] { return Events(server, QuorvelConnection::UI_DEFAULT_MAPPINGS).size() > before; }));
}

std::string Text(const AUClassInfo& info, const char* key)
{
    const auto it = info.find(key);
    return it != info.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                              : "<none>";
}

// The same for integers, with -1 as the answer for an absent key or another type.
std::int64_t Number(const AUClassInfo& info, const char* key)
{
    const auto it = info.find(key);
    return it != info.end() && std::holds_alternative<std::int64_t>(it->second) ? std::get<std::int64_t>(it->second)
                                                                               : -1;
}

} // namespace

// Follows the codes in the component name to the real unit, then checks that the client describes
// that unit while the component version remains the wrapper's.
TEST_F(AudioUnitWrapper, OpensTheUnitNamedInItsComponentName)
{
    InChild([&](FakeServer&, AudioUnitHost& host) {
        ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
        const AudioUnit target = TargetOf(host.Unit());
        ASSERT_NE(target, nullptr);
        ComponentDescription description{};
        GetComponentInfo(GetComponentOf(target), &description, nullptr, 0);
        EXPECT_EQ(description.componentType, kFx);
        EXPECT_EQ(description.componentSubType, AUCode("dely"));
        EXPECT_EQ(description.componentManufacturer, AUCode("Acme"));

        Quorvel::Client& client = ClientOf(host.Unit());
        char text[1024];
        client.GetMfr(text);
        EXPECT_STREQ(text, "Acme");
        client.GetName(text);
        // The name is split at the colon and the space after it is kept. The save name puts " - "
        // in place of the colon, which is why "Acme -  Delay" has two spaces before "Delay".
        EXPECT_STREQ(text, " Delay");
        client.GetSaveName(text);
        EXPECT_STREQ(text, "Acme -  Delay");
        client.GetType(text);
        EXPECT_STREQ(text, "AU FX");
        // The last word of the identifier is the subtype of the wrapped unit, not the wrapper's
        // QC01.
        EXPECT_EQ(client.GetGUID(), Quorvel::GUID(0x2335612C, 0x567A72BE, 0xB643E9A0, AUCode("dely")));

        ComponentParameters version{kComponentVersionSelect, {}};
        EXPECT_EQ(CallComponent(host.Unit(), &version), 0x10000) << "the wrapper's own, not the unit's";
        EXPECT_EQ(host.Initialize(), noErr);
        host.Close();
        EXPECT_EQ(Control().closed, 1) << "closing the wrapper closes the unit";
    });
}

// Without a target the wrapper still opens and its client still answers, with 0 parameters; it is
// Initialize that fails. A host can therefore open such a component, but not run it.
TEST_F(AudioUnitWrapper, ANameWithoutTheUnitsCodesOpensNothing)
{
    InChild([&](FakeServer&, AudioUnitHost& host) {
        ASSERT_TRUE(host.Open(kFx, kNoTarget, kQuorvel));
        EXPECT_EQ(TargetOf(host.Unit()), nullptr);
        EXPECT_EQ(host.Initialize(), kAudioUnitErr_FailedInitialization);
        EXPECT_EQ(Control().opened, 0);
        EXPECT_EQ(ClientOf(host.Unit()).GetNumParams(), 0);

        // This name carries no codes either, so "AU Inst" can only come from the wrapper's own
        // component type, aumu.
        ASSERT_TRUE(host.Open(AUCode("aumu"), kInstrument, kQuorvel));
        char type[1024];
        ClientOf(host.Unit()).GetType(type);
        EXPECT_STREQ(type, "AU Inst");

        ASSERT_TRUE(host.Open(kFx, kLongName, kQuorvel));
        char name[1024];
        ClientOf(host.Unit()).GetName(name);
        // The component name has 206 characters. After the maker and the colon, a space and 62 of
        // the 200 x remain: 63 characters, which with the NUL fill 64 bytes.
        EXPECT_EQ(std::string(name), " " + std::string(62, 'x')) << "read within the handle, kept within its field";
        EXPECT_EQ(host.Initialize(), kAudioUnitErr_FailedInitialization);
    });
}

// Saves, changes and restores the class info. The host must see the wrapper's codes in it and the
// unit its own, so the three codes are exchanged in both directions while the unit's other entries
// pass through.
TEST_F(AudioUnitWrapper, TheClassInfoCarriesTheInstanceAndEachSidesCodes)
{
    InChild([&](FakeServer& server, AudioUnitHost& host) {
        ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
        ASSERT_EQ(host.Initialize(), noErr);
        Quorvel::Client& client = ClientOf(host.Unit());
        const char* name = "Lead Vox";
        // The size of 9 is the eight characters of the name and its NUL.
        EXPECT_EQ(AudioUnitSetProperty(host.Unit(), 64006, kScope, 0, name, 9), noErr);
        EXPECT_EQ(AudioUnitSetProperty(host.Unit(), 64002, kScope, 0, name, 9), noErr);

        Sync(server, host.Unit());
        // Taken after Sync, so that the messages caused by the two property writes are already in
        // the count and a later difference could only come from the saves or the restore.
        const std::size_t namesBefore = Events(server, QuorvelConnection::UI_INSTANCE_NAME).size();
        AUClassInfo saved;
        ASSERT_EQ(host.SaveClassInfo(saved), noErr);
        EXPECT_EQ(Number(saved, "type"), kFx);
        EXPECT_EQ(Number(saved, "subtype"), kDelayWrapper);
        EXPECT_EQ(Number(saved, "manufacturer"), kQuorvel);
        EXPECT_EQ(Text(saved, "data"), "delay settings") << "the unit's own entries stay";
        EXPECT_EQ(Text(saved, "QuorvelInstanceName"), "Lead Vox");
        Quorvel::GUID first;
        ASSERT_TRUE(Quorvel::GUID::Parse(Text(saved, "QuorvelInstanceGUID").c_str(), first));
        EXPECT_FALSE(first.IsNULL());

        // Initialising again keeps the instance's identifier.
        ASSERT_EQ(host.Uninitialize(), noErr);
        ASSERT_EQ(host.Initialize(), noErr);
        AUClassInfo again;
        ASSERT_EQ(host.SaveClassInfo(again), noErr);
        EXPECT_EQ(Text(again, "QuorvelInstanceGUID"), Text(saved, "QuorvelInstanceGUID"));

        // The text has 40 characters and the client keeps the first 32, so it ends in "ch".
        saved["QuorvelInstanceName"] = std::string("A name longer than thirty-two characters");
        ASSERT_EQ(host.RestoreClassInfo(saved), noErr);
        // What the unit itself was handed: its own dely and Acme, although the saved info held
        // QC01 and Qrvl.
        const AUClassInfo restored = Control().restored;
        EXPECT_EQ(Number(restored, "type"), kFx);
        EXPECT_EQ(Number(restored, "subtype"), AUCode("dely"));
        EXPECT_EQ(Number(restored, "manufacturer"), AUCode("Acme"));
        EXPECT_EQ(Text(restored, "data"), "delay settings");
        char text[256];
        client.GetInstanceName(text);
        EXPECT_STREQ(text, "A name longer than thirty-two ch");

        Sync(server, host.Unit());
        const auto names = Events(server, QuorvelConnection::UI_INSTANCE_NAME);
        ASSERT_EQ(names.size(), namesBefore) << "a restore sends no name";
        EXPECT_STREQ(names.back().text, "Lead Vox");
        const auto guids = Events(server, QuorvelConnection::UI_INSTANCE_GUID);
        // Each save sends one identifier and the restore sends the third, marked by 1 in arg1. The
        // second Initialize adds none.
        ASSERT_EQ(guids.size(), 3u) << "two saves and the restore";
        EXPECT_EQ(guids[2].arg1, 1);
        EXPECT_EQ(guids[2].text, first.ToString());
    });
}

// A host may restore a project before it initializes the unit. The name and identifier must
// outlast that gap, and the load request must reach the server once it knows the client.
TEST_F(AudioUnitWrapper, AProjectRestoredBeforeInitializeLoadsItsMapOnceRegistered)
{
    InChild([&](FakeServer& server, AudioUnitHost& host) {
        const Quorvel::GUID saved = Quorvel::GUID::Create();
        ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
        // Only the two instance entries are given; the restore succeeds without any type, subtype
        // or manufacturer.
        ASSERT_EQ(host.RestoreClassInfo({{"QuorvelInstanceName", std::string("Drums")},
                                         {"QuorvelInstanceGUID", saved.ToString()}}),
                  noErr);
        ASSERT_EQ(host.Initialize(), noErr);
        Sync(server, host.Unit());
        // The load sent before the server knew the client is sent again after.
        const auto guids = Events(server, QuorvelConnection::UI_INSTANCE_GUID);
        // Counted before SaveClassInfo below, since a save sends an identifier message of its own.
        ASSERT_EQ(guids.size(), 2u);
        for (const UIEvent& load : guids) {
            EXPECT_EQ(load.arg1, 1);
            EXPECT_EQ(load.text, saved.ToString());
        }
        AUClassInfo info;
        ASSERT_EQ(host.SaveClassInfo(info), noErr);
        EXPECT_EQ(Text(info, "QuorvelInstanceGUID"), saved.ToString()) << "saved again under its own identifier";
        EXPECT_EQ(Text(info, "QuorvelInstanceName"), "Drums");
    });
}

// The client works in 0..1 by parameter index, the unit in its own ranges by parameter ID. Checks
// the conversion both ways, then the edges: an empty range, a read-only parameter, a value past
// its strings and indices out of range.
TEST_F(AudioUnitWrapper, ParametersAreScaledToTheUnitsRanges)
{
    InChild([&](FakeServer&, AudioUnitHost& host) {
        ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
        ASSERT_EQ(host.Initialize(), noErr);
        Quorvel::Client& client = ClientOf(host.Unit());
        const AudioUnit target = TargetOf(host.Unit());
        ASSERT_EQ(client.GetNumParams(), 5);
        char text[64];

        Quorvel::ParamInfo info;
        ASSERT_TRUE(client.GetParamInfo(0, info));
        EXPECT_STREQ(info.name, "Gain");
        EXPECT_EQ(info.min, -12);
        EXPECT_EQ(info.max, 12);
        EXPECT_EQ(info.step, 1);
        // Over the range -12..12 this is -12 + 0.25 * 24 = -6, which the unit holds and the client
        // reads back as 0.25.
        client.SetParamValue(0, 0.25f);
        float value = 0;
        AudioUnitGetParameter(target, TestUnit::kGain, kAudioUnitScope_Global, 0, &value);
        EXPECT_FLOAT_EQ(value, -6.0f);
        EXPECT_FLOAT_EQ(client.GetParamValue(0, text), 0.25f);
        EXPECT_STREQ(text, "-6 dB");
        client.SetParamValue(0, 1.5f);
        AudioUnitGetParameter(target, TestUnit::kGain, kAudioUnitScope_Global, 0, &value);
        EXPECT_FLOAT_EQ(value, -6.0f) << "values outside 0..1 are dropped";

        // The unit gives this parameter no usable range, so the info reports 0..127, and reading
        // it must not divide by a width of zero.
        ASSERT_TRUE(client.GetParamInfo(1, info));
        EXPECT_EQ(info.min, 0);
        EXPECT_EQ(info.max, 127);
        EXPECT_EQ(client.GetParamValue(1, text), 0.0f) << "no range reads 0, never NaN";
        EXPECT_STREQ(text, "0");

        // A read-only parameter gives no info but still counts among the 5, so the indices after
        // it do not move.
        EXPECT_FALSE(client.GetParamInfo(3, info)) << "read-only";
        // Written to the unit directly, past the client's 0..1 limit. With a minimum of 2, 7 would
        // be string index 5, which is held to the last index, 2.
        AudioUnitSetParameter(target, TestUnit::kMode, kAudioUnitScope_Global, 0, 7.0f, 0);
        client.GetParamValue(4, text);
        EXPECT_STREQ(text, "High") << "five above the minimum: the last of three strings";

        // -1 lies before the first index, 5 is the first past the end. Reads must give 0 and
        // overwrite the text, which still holds "High" on the first pass; the write and the touch
        // need only return.
        for (int outside : {-1, 5, 100}) {
            EXPECT_FALSE(client.GetParamInfo(outside, info));
            EXPECT_EQ(client.GetParamValue(outside, text), 0.0f);
            EXPECT_STREQ(text, "");
            client.SetParamValue(outside, 0.5f);
            client.TouchParam(outside, true);
        }

        EXPECT_EQ(client.GetNumPresets(), 2);
        client.SetCurrentPreset(1);
        // Preset 2 is one past the last, so the call is ignored and preset 1 stays current.
        client.SetCurrentPreset(2);
        char name[512];
        EXPECT_EQ(client.GetCurrentPreset(name), 1);
        EXPECT_STREQ(name, "Long");
    });
}

// A single count of touches covers all parameters. A touch sends a begin gesture at once, while an
// end gesture goes out only when a release leaves the count at 0.
TEST_F(AudioUnitWrapper, TouchesSendGesturesToTheHost)
{
    InChild([&](FakeServer&, AudioUnitHost& host) {
        ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
        ASSERT_EQ(host.Initialize(), noErr);
        Quorvel::Client& client = ClientOf(host.Unit());
        host.Listen(TestUnit::kGain);
        host.Listen(TestUnit::kMix);
        // Counts over both listened parameters together, so the numbers below are totals and not
        // per parameter.
        const auto count = [&](std::uint32_t type) {
            return std::count_if(host.Heard().begin(), host.Heard().end(),
                                 [&](const auto& h) { return h.event.mEventType == type; });
        };
        client.TouchParam(0, true);
        client.TouchParam(2, true);
        // Two touches less one leaves 1, so no end is sent yet; the release of parameter 2 brings
        // the count to 0 and sends the first.
        client.TouchParam(0, false);
        EXPECT_EQ(count(kAudioUnitEvent_BeginParameterChangeGesture), 2);
        EXPECT_EQ(count(kAudioUnitEvent_EndParameterChangeGesture), 0);
        client.TouchParam(2, false);
        EXPECT_EQ(count(kAudioUnitEvent_EndParameterChangeGesture), 1);
        client.TouchParam(2, false);
        EXPECT_EQ(count(kAudioUnitEvent_EndParameterChangeGesture), 2) << "a release without a touch still ends";
        client.TouchParam(2, true);
        EXPECT_EQ(count(kAudioUnitEvent_EndParameterChangeGesture), 2) << "the count stayed at 0";
    });
}

// Follows a change from each of its three sources, the server, the unit and the host, and checks
// that it reaches the other parties once and is not echoed to the server that made it.
TEST_F(AudioUnitWrapper, ChangesTravelBetweenServerHostAndUnitOnce)
{
    InChild([&](FakeServer& server, AudioUnitHost& host) {
        ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
        ASSERT_EQ(host.Initialize(), noErr);
        const AudioUnit target = TargetOf(host.Unit());
        Quorvel::Client& client = ClientOf(host.Unit());
        host.Listen(TestUnit::kMix);
        host.Listen(TestUnit::kMix, target);
        // Initialising again must leave one listener on the unit.
        ASSERT_EQ(host.Uninitialize(), noErr);
        ASSERT_EQ(host.Initialize(), noErr);

        // A server write reaches the host's listeners on both units but is not reported back.
        client.SetParamValue(2, 0.5f);
        ASSERT_EQ(host.Heard().size(), 2u);
        EXPECT_EQ(host.Heard()[0].event.mArgument.mAudioUnit, host.Unit());
        EXPECT_EQ(host.Heard()[1].event.mArgument.mAudioUnit, target);
        EXPECT_FLOAT_EQ(host.Heard()[0].value, 0.5f);
        // An empty list proves something only after Sync; before it, a report might still be on
        // its way.
        Sync(server, host.Unit());
        EXPECT_TRUE(Reports(server).empty());

        // The unit's own change is reported once and shown on the wrapper.
        host.ClearHeard();
        ChangeOnTarget(target, TestUnit::kMix, 0.75f);
        Sync(server, host.Unit());
        auto reports = Reports(server);
        // A listener left over from the first Initialize would report the change a second time
        // here.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].index, 2);
        EXPECT_EQ(reports[0].kind, 0);
        EXPECT_EQ(std::count_if(host.Heard().begin(), host.Heard().end(),
                                [&](const auto& h) { return h.event.mArgument.mAudioUnit == host.Unit(); }),
                  1);

        // The host's automation of ID 7 reaches the unit first, then index 2 is reported.
        host.ClearHeard();
        // Drops the IDs recorded by the earlier writes, so that the host's write alone remains to
        // be compared.
        Control().setIDs.clear();
        ASSERT_EQ(host.SetParameter(TestUnit::kMix, 0.125f), noErr);
        EXPECT_EQ(Control().setIDs, std::vector<std::uint32_t>{TestUnit::kMix});
        EXPECT_FLOAT_EQ(host.GetParameter(TestUnit::kMix), 0.125f);
        Sync(server, host.Unit());
        reports = Reports(server);
        // One report from the unit's change above and one from this write, so the new one is at
        // index 1.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].index, 2);
        EXPECT_EQ(reports[1].kind, 0) << "the host's change, not the server's";
        // An ID the unit never listed is not reported.
        host.SetParameter(99, 0.5f);
        Sync(server, host.Unit());
        EXPECT_EQ(Reports(server).size(), 2u);
    });
}

// The test does not call the client itself: running the event loop lets the wrapper's timer fire,
// and that takes the server's request to the unit.
TEST_F(AudioUnitWrapper, TheTimerDrivesTheConnectionUntilUninitialize)
{
    InChild([&](FakeServer& server, AudioUnitHost& host) {
        ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
        ASSERT_EQ(host.Initialize(), noErr);
        const auto clients = server.Clients();
        ASSERT_EQ(clients.size(), 1u);
        ASSERT_TRUE(server.Send(clients[0], ParamRequest{0, 0.75f, 0}));
        const AudioUnit target = TargetOf(host.Unit());
        float value = 0;
        EXPECT_TRUE(ClientTests::WaitUntil([&] {
            RunCurrentEventLoop(0.005);
            AudioUnitGetParameter(target, TestUnit::kGain, kAudioUnitScope_Global, 0, &value);
            // 0.75 of the range -12..12 is -12 + 0.75 * 24 = 6.
            return value == 6.0f;
        }));
        ASSERT_EQ(host.Uninitialize(), noErr);
        // If it were handled, this request would take the gain down to -12. The loop then runs for
        // 50 ms, ten times the step used above, so a timer still running would have its chance to
        // fire.
        ASSERT_TRUE(server.Send(clients[0], ParamRequest{0, 0.0f, 0}));
        RunCurrentEventLoop(0.05);
        AudioUnitGetParameter(target, TestUnit::kGain, kAudioUnitScope_Global, 0, &value);
        EXPECT_EQ(value, 6.0f) << "no timer after Uninitialize";
    });
}

// Opens two editors in one window, then closes the unit while that window is still open. The
// window and the content view are declared outside the inner block because they must outlive the
// unit.
TEST_F(AudioUnitWrapper, EditorsGetTheUnitsViewWithAFocusHelperEach)
{
    InChild([&](FakeServer& server, AudioUnitHost& host) {
        Platform::NativeWindow window{{0, 0, 400, 300}};
        auto content = std::make_unique<Platform::UiView>();
        content->SetWindow(&window);
        {
            ASSERT_TRUE(host.Open(kFx, kDelayWrapper, kQuorvel));
            ASSERT_EQ(host.Initialize(), noErr);
            const AudioUnit target = TargetOf(host.Unit());
            ASSERT_TRUE(host.OpenEditor(*content));
            ASSERT_TRUE(host.OpenEditor(*content));
            TestUnitControl& control = Control();
            // Both editors come from a single view factory, which makes one view for each.
            EXPECT_EQ(control.factories, 1);
            EXPECT_EQ(control.views, 2);
            EXPECT_EQ(control.lastViewUnit, target) << "made for the unit, not the wrapper";
            ASSERT_EQ(content->Subviews().size(), 2u);
            for (const auto& view : content->Subviews())
                EXPECT_EQ(view->Subviews().size(), 1u) << "the helper's hidden view";
            window.Show();
            // The focus helper passes the window's title to the server as the instance name.
            window.SetTitle("Bass");
            window.Update();
            Sync(server, host.Unit());
            const auto names = Events(server, QuorvelConnection::UI_INSTANCE_NAME);
            ASSERT_FALSE(names.empty());
            EXPECT_STREQ(names.back().text, "Bass");
            host.Close();  // with its editor's window open
        }
        // The editors' window is still in use after the unit has gone. Key changes, a new title
        // and closing must no longer reach the closed wrapper; the check is that these calls
        // return.
        window.ResignKey();
        window.BecomeKey();
        window.SetTitle("After");
        window.Update();
        window.Close();
        content->SetWindow(nullptr);
    });
}

// Needs no home, server or child process: it loads the wrapper directly and calls the exported
// view entry.
TEST(AudioUnitWrapperViews, TheCarbonViewEntryOffersNothing)
{
    void* wrapper = dlopen(AU_WRAPPER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(wrapper, nullptr) << dlerror();
    const auto entry = reinterpret_cast<ComponentRoutine>(dlsym(wrapper, "AUQuorvelClientViewEntry"));
    ASSERT_NE(entry, nullptr);
    // -1 and -2 are the Component Manager's open and close requests. They get the same answer as
    // the other selectors, so not even opening a view succeeds.
    for (std::int16_t selector : {std::int16_t(-1), std::int16_t(-2), std::int16_t(0), std::int16_t(7)}) {
        ComponentParameters params{selector, {}};
        EXPECT_EQ(entry(&params, nullptr), 0x3F3F3F3F);
    }
}
