// The in-memory MIDI world that the layer's tests run on.
#include "platform/core/RunLoop.h"
#include "platform/midi/MemoryBackend.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform;
using Bytes = std::vector<std::uint8_t>;

TEST(MemoryMidi, SessionsSeeEachOthersVirtualEndpointsButNotTheirOwn)
{
    MemoryBackend world;
    world.AddSource(world.AddDevice("Synth"), "Out");
    auto server = MidiSession::Create("QuorvelServer", nullptr);
    auto client = MidiSession::Create("MidiQuorvelClient", nullptr);
    ASSERT_TRUE(server && client);

    MidiPacketList heard;
    auto source = client->CreateSource("Quorvel MIDI");
    auto destination = client->CreateDestination("Quorvel MIDI", [&](const MidiPacketList& p) {
        heard.insert(heard.end(), p.begin(), p.end());
    });
    EXPECT_EQ(client->NumberOfSources(), 1);
    EXPECT_EQ(server->NumberOfSources(), 2);
    ASSERT_EQ(server->Source(1), source->Endpoint());
    EXPECT_EQ(server->SetInteger(source->Endpoint(), MidiProperty::UniqueID, 5), MidiStatus::Failed);
    EXPECT_EQ(client->SetInteger(source->Endpoint(), MidiProperty::UniqueID, 5), MidiStatus::Ok);
    std::int32_t id = 0;
    EXPECT_EQ(server->GetInteger(source->Endpoint(), MidiProperty::UniqueID, id), MidiStatus::Ok);
    EXPECT_EQ(id, 5);

    MidiPacketList read;
    auto in = server->CreateInputPort("In", [&](const MidiPacketList& p) { read.insert(read.end(), p.begin(), p.end()); });
    ASSERT_EQ(in->Connect(source->Endpoint()), MidiStatus::Ok);
    ASSERT_EQ(source->Received({MidiPacket{3, {0x90, 1, 2}}}), MidiStatus::Ok);
    EXPECT_EQ(read, (MidiPacketList{MidiPacket{3, {0x90, 1, 2}}}));
    auto out = server->CreateOutputPort("Out");
    ASSERT_EQ(out->Send(destination->Endpoint(), {MidiPacket{0, {0xC0, 4}}}), MidiStatus::Ok);
    EXPECT_EQ(heard, (MidiPacketList{MidiPacket{0, {0xC0, 4}}}));
    EXPECT_EQ(world.CapturedBytes(destination->Endpoint()), Bytes({0xC0, 4}));

    // A session that goes takes its virtual endpoints with it.
    const MidiObjectRef gone = source->Endpoint();
    client.reset();
    EXPECT_EQ(server->NumberOfSources(), 1);
    EXPECT_EQ(server->GetInteger(gone, MidiProperty::UniqueID, id), MidiStatus::ObjectNotFound);
    EXPECT_EQ(source->Received({MidiPacket{0, {0xF8}}}), MidiStatus::Failed);
}

TEST(MemoryMidi, NotificationsArePostedToTheSessionsRunLoop)
{
    MemoryBackend world;
    int heard = 0;
    auto session = MidiSession::Create("QuorvelServer", [&] { ++heard; });
    world.NotifySetupChanged();
    EXPECT_EQ(heard, 0);
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(heard, 1);
    world.NotifySetupChanged();
    session.reset();
    RunLoop::Current().RunUntilIdle();
    EXPECT_EQ(heard, 1);
}

TEST(MemoryMidi, HeldSysexIsAbandonedWhenTheSessionGoes)
{
    MemoryBackend world;
    const MidiObjectRef in = world.AddDestination(world.AddDevice("Synth"), "In");
    auto session = MidiSession::Create("QuorvelServer", nullptr);
    auto out = session->CreateOutputPort("Out");
    world.HoldSysex(true);
    const std::uint8_t message[] = {0xF0, 0x01, 0xF7};
    int completions = 0;
    ASSERT_EQ(out->SendSysex(in, message, sizeof message, [&] { ++completions; }), MidiStatus::Ok);
    out.reset();
    EXPECT_EQ(world.HeldSysex(), 1);  // a message goes on after its port
    session.reset();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(world.HeldSysex(), 0);
    EXPECT_TRUE(world.Captured(in).empty());
}

} // namespace
