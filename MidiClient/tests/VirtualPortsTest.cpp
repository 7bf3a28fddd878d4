// The program's additions to the MIDI layer: virtual ports with their fixed ids, the
// merged input, and the device list without devices.
#include "ClientTestSupport.h"
#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIOutput.h"
#include "midi/MergedInput.h"
#include "midi/NullDeviceList.h"
#include "midi/coremidi/MidiVirtualPorts.h"
#include "testing/MidiTestPorts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace MidiClientTests;
using Platform::MidiObjectRef;

// A source's id starts here. The tests below pin what a name adds: nothing for the empty one, 65
// for "A".
constexpr std::int32_t kSourceBase = 345698723;
constexpr std::int32_t kDestinationBase = 234986239;

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Takes over the reference that the open call or new hands out, without adding one. That is why a
// freshly opened output is expected to have a count of exactly 1.
template <class T>
RefPtr<T> Hold(T* object)
{
    return RefPtr<T>::Adopt(object);
}

TEST(VirtualPortIds, DependOnlyOnTheNameAndTheDirection)
{
    EXPECT_EQ(MIDI::VirtualEndpointID("A", false), kSourceBase + 65);
    EXPECT_EQ(MIDI::VirtualEndpointID("A", true), kDestinationBase + 65);
    EXPECT_EQ(MIDI::VirtualEndpointID("", false), kSourceBase);
    // A byte above 127 counts negatively: 0xC3 is -61.
    EXPECT_EQ(MIDI::VirtualEndpointID("\xC3", false), kSourceBase - 61);
    // The name's share cancels out, leaving 345698723 - 234986239 = 110712484, so a name must add
    // the same amount in both directions.
    EXPECT_EQ(MIDI::VirtualEndpointID("Quorvel HUI", false) - MIDI::VirtualEndpointID("Quorvel HUI", true),
              kSourceBase - kDestinationBase);
}

TEST(VirtualPorts, HostsSeeThemWithTheirIdsAndTalkThroughThemBothWays)
{
    MidiWorld world;
    auto output = Hold(MIDI::OpenVirtualOutput("Quorvel HUI"));
    auto input = Hold(MIDI::OpenVirtualInput("Quorvel HUI"));
    EXPECT_EQ(output->RefCount(), 1);
    const MidiObjectRef source = world.Source("Quorvel HUI");
    const MidiObjectRef destination = world.Destination("Quorvel HUI");
    ASSERT_NE(source, 0u) << "hosts list the virtual output as an input";
    ASSERT_NE(destination, 0u) << "and the virtual input as an output";
    EXPECT_EQ(MIDI::GetNumOutputs(), 0) << "the program never lists its own endpoints";

    EXPECT_EQ(MIDI::GetNumInputs(), 0);
    std::int32_t id = 0;
    // A second session plays the host, so the ids are read from the service and not from the port
    // objects that claim them.
    auto session = world.backend.CreateSession("Other", [] {});
    ASSERT_EQ(session->GetInteger(source, Platform::MidiProperty::UniqueID, id), Platform::MidiStatus::Ok);
    EXPECT_EQ(id, MIDI::VirtualEndpointID("Quorvel HUI", false));
    ASSERT_EQ(session->GetInteger(destination, Platform::MidiProperty::UniqueID, id), Platform::MidiStatus::Ok);
    EXPECT_EQ(id, MIDI::VirtualEndpointID("Quorvel HUI", true));
    EXPECT_EQ(output->GetPortHandle(), MIDI::VirtualEndpointID("Quorvel HUI", false));
    EXPECT_EQ(input->GetPortHandle(), MIDI::VirtualEndpointID("Quorvel HUI", true));
    EXPECT_TRUE(output->IsOpen());
    EXPECT_TRUE(input->IsOpen());

    // The short message and the sysex go out through different Write overloads, yet the host must
    // hear them as two entries in the order written.
    output->Write(MIDI::Event{0xB0, 0x07, 0x64, 0});
    const std::uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    EXPECT_TRUE(output->Write(MIDI::Sysex(sysex)));
    EXPECT_EQ(world.Heard("Quorvel HUI"), (std::vector<std::string>{"B0 07 64", "F0 7E 7F 06 01 F7"}));

    // One send carries a note and a sysex. The input must split them: the note comes out through
    // Poll and Pop, the sysex through PollSysex and PopSysex.
    world.Send("Quorvel HUI", {0x90, 0x3C, 0x40, 0xF0, 0x01, 0xF7});
    ASSERT_TRUE(input->Poll());
    const MIDI::Event event = input->Pop();
    EXPECT_EQ(event.status, 0x90u);
    EXPECT_EQ(event.data1, 0x3C);
    EXPECT_EQ(event.data2, 0x40);
    EXPECT_NE(event.time, 0u) << "a packet without a time is stamped on arrival";
    ASSERT_TRUE(input->PollSysex());
    EXPECT_EQ(input->PopSysex().bytes, (Bytes{0xF0, 0x01, 0xF7}));

    // Assigning an empty RefPtr drops the test's reference. The lookups that follow depend on no
    // other holder keeping the ports alive.
    output = {};
    input = {};
    EXPECT_EQ(world.Source("Quorvel HUI"), 0u) << "releasing a virtual port removes it";
    EXPECT_EQ(world.Destination("Quorvel HUI"), 0u);

    // A second run publishes the same ids again.
    output = Hold(MIDI::OpenVirtualOutput("Quorvel HUI"));
    EXPECT_EQ(output->GetPortHandle(), MIDI::VirtualEndpointID("Quorvel HUI", false));
}

TEST(VirtualPorts, ThatTheServiceRefusesThrowTheirErrors)
{
    // A bare backend is used so that the test itself decides when the client is opened, and can
    // try both refusals: no client, then a client whose ports fail.
    Platform::MemoryBackend backend;
    // No MIDI client is open.
    const auto output = [] { Hold(MIDI::OpenVirtualOutput("Quorvel MIDI")); };
    // ThrowsMessage calls the callable it is given, so the same two lambdas can be run again after
    // the client is open.
    const auto input = [] { Hold(MIDI::OpenVirtualInput("Quorvel MIDI")); };
    EXPECT_THAT(output, ThrowsMessage<GeneralError>(StrEq("cannot create virtual output")));
    EXPECT_THAT(input, ThrowsMessage<GeneralError>(StrEq("Cannot create virtual MIDI input")));

    ASSERT_TRUE(MIDI::Open("MidiQuorvelClient", nullptr));
    backend.FailPorts(true);
    EXPECT_THAT(output, ThrowsMessage<GeneralError>(StrEq("cannot create virtual output")));
    EXPECT_THAT(input, ThrowsMessage<GeneralError>(StrEq("Cannot create virtual MIDI input")));
    // The client was opened by hand here, so it has to be closed by hand before the backend goes
    // out of scope.
    MIDI::Close(nullptr);
}

TEST(VirtualPorts, NoInputOfTheLayerIsOneOfThem)
{
    MidiWorld world;
    // The one real source gives index 0 something to refer to; the open virtual input must not
    // raise the count to 2. Index -1 checks that an invalid index answers false.
    world.backend.AddSource(world.backend.AddDevice("Keys"), "Out");
    auto input = Hold(MIDI::OpenVirtualInput("Quorvel MIDI"));
    ASSERT_EQ(MIDI::GetNumInputs(), 1);
    EXPECT_FALSE(MIDI::IsVirtualInput(0));
    EXPECT_FALSE(MIDI::IsVirtualInput(-1));
}

// Merged input ---------------------------------------------------------------------------

using Testing::MidiTestInput;

TEST(MergedInput, OverNoInputsHasNothingAndIsNotOpen)
{
    // With no members, "every member is open" would hold trivially, so the expected false is a
    // rule of its own. Reading and purging must also cope with the empty list.
    MIDI::MergedInput merged({});
    EXPECT_FALSE(merged.Poll());
    EXPECT_EQ(merged.Pop(), MIDI::Event{}) << "status, data and time all 0";
    EXPECT_FALSE(merged.PollSysex());
    EXPECT_TRUE(merged.PopSysex().bytes.empty());
    merged.PurgeSysex();
    EXPECT_FALSE(merged.IsOpen());
    EXPECT_EQ(merged.GetPortHandle(), -1);
    EXPECT_EQ(merged.GetDeviceHandle(), -1);
}

TEST(MergedInput, TakesEveryEventOfTheFirstMemberBeforeTheNext)
{
    auto first = MidiTestInput::Create();
    auto second = MidiTestInput::Create();
    // These RefPtr constructors add a reference, unlike Adopt, so the test and the merged input
    // each own the members.
    auto merged = Hold(new MIDI::MergedInput({RefPtr<MIDI::Input>(first.get()), RefPtr<MIDI::Input>(second.get())}));
    second->Inject({0x91, 0x01, 0x01}, 5);
    first->Inject({0x90, 0x02, 0x02, 0x90, 0x03, 0x03}, 9);
    second->Inject({0x91, 0x04, 0x04}, 1);

    std::vector<int> order;
    while (merged->Poll())
        order.push_back(merged->Pop().data1);
    // Neither the order of injection nor the numbers 5, 9 and 1 passed with the bytes decide. The
    // first member's 2 and 3 come out before the second's 1 and 4, and within a member the order
    // of arrival is kept.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4}));
    // Popping after the last event yields a zeroed event, so a caller needs Poll to tell "nothing
    // left" from a real one.
    EXPECT_EQ(merged->Pop(), MIDI::Event{});

    second->Inject({0xF0, 0x01, 0xF7});
    first->Inject({0xF0, 0x02, 0xF7});
    ASSERT_TRUE(merged->PollSysex());
    EXPECT_EQ(merged->PopSysex().bytes, (Bytes{0xF0, 0x02, 0xF7}));
    // No PollSysex comes between the two pops: PopSysex must move on to the second member by
    // itself once the first is empty.
    EXPECT_EQ(merged->PopSysex().bytes, (Bytes{0xF0, 0x01, 0xF7}));

    first->Inject({0xF0, 0x03, 0xF7});
    second->Inject({0xF0, 0x04, 0xF7});
    // Checked on the members themselves, because a purge that stopped at the first would leave the
    // second's message behind.
    merged->PurgeSysex();
    EXPECT_FALSE(first->PollSysex());
    EXPECT_FALSE(second->PollSysex());
}

TEST(MergedInput, KeepsItsMembersAliveAndIsOpenWhileEveryMemberIs)
{
    auto first = MidiTestInput::Create();
    auto second = MidiTestInput::Create();
    auto merged = Hold(new MIDI::MergedInput({RefPtr<MIDI::Input>(first.get()), RefPtr<MIDI::Input>(second.get())}));
    // One reference is the test's and one the merged input's; the count falls back to 1 once the
    // merged input is released.
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_TRUE(merged->IsOpen());
    second->open = false;
    EXPECT_FALSE(merged->IsOpen());
    merged = {};
    EXPECT_EQ(first->RefCount(), 1);
}

// Device list ----------------------------------------------------------------------------

TEST(NullDeviceList, ListsNoDevicesSoTheLayerListsOnlyTheSystemsEndpoints)
{
    MidiWorld world;
    // A system endpoint is present so that the output count of 1 below can only come from the
    // backend, not from the device list.
    world.backend.AddDestination(world.backend.AddDevice("Synth"), "In");
    HaldmereDeviceList* list = NullDeviceList::Open("/nowhere");
    ASSERT_EQ(HaldmereDeviceList::Get(), list);
    EXPECT_EQ(list->NumDevices(), 0);
    EXPECT_EQ(list->DeviceType(0), "");
    // Index 3 lies beyond a list of 0 devices and still has to give an empty name; the create
    // calls answer null in the same way.
    EXPECT_EQ(list->DeviceName(3), "");
    EXPECT_EQ(list->CreateOutput(0), nullptr);
    EXPECT_EQ(list->CreateInput(0), nullptr);
    EXPECT_EQ(MIDI::GetNumOutputs(), 1);
    EXPECT_EQ(MIDI::GetNumInputs(), 0);
    // The list is reached through a global, so it is closed here to keep it from carrying over
    // into later tests.
    HaldmereDeviceList::Close();
    EXPECT_EQ(HaldmereDeviceList::Get(), nullptr);
}

} // namespace
