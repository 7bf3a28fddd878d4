// The RTAS wrapper in a host's process: the wrapper bundle in the host's "Plug-Ins"
// folder under the test plug-in's name, the test plug-in moved to "Plug-Ins (Unused)/
// Quorvel Plug-Ins", loaded by the test host with the staged client library and a fake
// server in the same process.
#include "FakeServer.h"
#include "RTASQuorvelClient/RTASQVClient.h"
#include "RtasHost.h"
#include "RtasTestPluginControl.h"
#include "client/QuorvelConnection.h"
#include "platform/hosts/audiounit/AudioUnitInterface.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace Rtas;
using ClientTests::FakeServer;
using ClientTests::RunInChild;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kPrivate = RTASQVClient::kChunkID;

// Lays out a host folder of its own for each test and runs the wrapper in a child process, since
// the wrapper keeps its state in a global that would otherwise carry over to the next test.
class RtasWrapper : public ::testing::Test {
protected:
    RtasWrapper()
    {
        // Set before any child starts, so that code which looks under HOME finds the temporary
        // folder and not the user's files.
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
        // Both bundles have the same name; the wrapper finds the second path from the first by its
        // folder names alone.
        wrapper = folder / "Pro Tools/Plug-Ins/Foo.dpm";
        twin = folder / "Pro Tools/Plug-Ins (Unused)/Quorvel Plug-Ins/Foo.dpm";
        Place(RTAS_WRAPPER, wrapper);
        Place(RTAS_TEST_PLUGIN, twin);
    }

    // Makes the smallest bundle the tests need: the code file at Contents/MacOS, named Foo like
    // its bundle.
    static void Place(const std::string& code, const std::string& bundle)
    {
        fs::create_directories(bundle + "/Contents/MacOS");
        fs::copy_file(code, bundle + "/Contents/MacOS/Foo");
    }

    // Opening a file that is already loaded gives the same library, so these are the counters of
    // the very copy the wrapper uses. The handle isn't closed, which keeps them readable after the
    // host has closed the plug-in.
    RtasTestPluginControl& Control()
    {
        void* library = dlopen((twin + "/Contents/MacOS/Foo").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        return *reinterpret_cast<RtasTestPluginControlProc>(dlsym(library, "RtasTestPluginControl"))();
    }

    // Asks the test plug-in directly, past the wrapper, to have an address to compare with.
    void* TwinRoutine(std::int32_t selector)
    {
        void* library = dlopen((twin + "/Contents/MacOS/Foo").c_str(), RTLD_NOW | RTLD_LOCAL);
        void* routine = nullptr;
        reinterpret_cast<GetRoutineDescriptorProc>(dlsym(library, kGetRoutineDescriptor))(selector, &routine);
        return routine;
    }

    // Runs body in a child with a fake server and the wrapper loaded.
    void WithWrapper(const std::function<void(FakeServer&, RtasHost&)>& body)
    {
        // The server exists before the wrapper loads, so a client can reach it as soon as an
        // instance is made.
        RunInChild([&] {
            FakeServer server;
            RtasHost host;
            ASSERT_EQ(host.Load(wrapper), 0);
            // Held to the end, so that a leak report can name the wrapper's code.
            dlopen((wrapper + "/Contents/MacOS/Foo").c_str(), RTLD_NOW | RTLD_LOCAL);
            body(server, host);
        });
    }

    Testing::TempFolder folder;
    std::string wrapper, twin;
};

// Keeps the order in which Received lists them, so the tests can take front and back as first and
// latest.
std::vector<UIEvent> Events(FakeServer& server, int id, std::int32_t type)
{
    std::vector<UIEvent> found;
    for (const UIEvent& e : server.Received<UIEvent>(id))
        if (e.type == type)
            found.push_back(e);
    return found;
}

// Waits until the server has everything the instance's client sent before: activating
// its window asks for focus. The instance also asked for focus when it opened: counting
// starts once that one is in, or it would pass for the answer to this activation.
void Sync(FakeServer& server, RtasHost& host, int id, Key1 key1, Key2 key2)
{
    ASSERT_TRUE(server.WaitForUIEvent(id, QuorvelConnection::UI_AUTO_FOCUS)) << "the opening's focus";
    // Counted before the activation; only a number above this proves that the new request arrived.
    const std::size_t before = Events(server, id, QuorvelConnection::UI_AUTO_FOCUS).size();
    ASSERT_EQ(host.Get<KeysProc>(kActivateWindow)(key1, key2), 0);
    EXPECT_TRUE(ClientTests::WaitUntil(
        [&] { return Events(server, id, QuorvelConnection::UI_AUTO_FOCUS).size() > before; }));
}

// The key comes from the plug-in. It stays 0 on failure, which the check reports.
Key2 Instantiate(RtasHost& host, Key1 key1)
{
    Key2 key2 = 0;
    EXPECT_EQ(host.Get<InstantiateProc>(kInstantiateProcess)(key1, &key2), 0);
    return key2;
}

} // namespace

TEST_F(RtasWrapper, LoadsItsMovedTwinAndHandsOnItsRoutines)
{
    WithWrapper([&](FakeServer&, RtasHost& host) {
        EXPECT_EQ(Control().loads, 1);
        // Equal addresses show that the host calls the plug-in without a detour for a routine the
        // wrapper doesn't take over.
        EXPECT_EQ(host.Routine(kGetControlValue), TwinRoutine(kGetControlValue)) << "the real routine";
        void* own = host.Routine(kUpdateControlValue);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, TwinRoutine(kUpdateControlValue)) << "the wrapper's own";
        void* none = nullptr;
        // The wrapper has no function for this selector either, so the answer comes from the
        // plug-in's own dispatcher.
        EXPECT_EQ(host.Describe(77, &none), kNoRoutine) << "the real answer";
        host.Close();
        EXPECT_EQ(Control().closes, 1);
    });
}

TEST_F(RtasWrapper, OneTimerServesEveryLoadOfTheProcess)
{
    WithWrapper([&](FakeServer&, RtasHost& host) {
        // The same library the host loaded, with the same global. Calling its entry point again is
        // a second load that finds the timer already set.
        void* code = dlopen((wrapper + "/Contents/MacOS/Foo").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_EQ(reinterpret_cast<NewPlugInProc>(dlsym(code, kNewPlugIn))(wrapper.c_str()), 0);
        EXPECT_EQ(Control().loads, 2);
        // Each pass of the event loop runs every due timer once. A pass that took longer
        // than the timer's 5 ms period (a loaded machine held the thread back) may run the
        // one timer again, and tells nothing: it is made again.
        ASSERT_TRUE(ClientTests::WaitUntil([] { return RunCurrentEventLoop(0) > 0; }));
        // The wait above sits out the half second before the first tick; from here on the timer is
        // due every 5 ms.
        int pass = 0;
        for (int tries = 0; pass < 3 && tries < 50; ++tries) {
            // Four periods, so the timer is surely due. A second timer would be due as well and
            // make the pass return 2.
            usleep(20000);
            const auto start = std::chrono::steady_clock::now();
            const int ran = RunCurrentEventLoop(0);
            // Only a slow pass is excused. A quick one with a count other than 1 goes on to the
            // check and fails.
            if (ran != 1 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(5))
                continue;
            EXPECT_EQ(ran, 1) << pass;
            ++pass;
        }
        EXPECT_EQ(pass, 3) << "too few passes were quick enough to tell";
        host.Close();
        // Long enough for a timer left behind to be due, so the 0 below means that there is none.
        usleep(20000);
        EXPECT_EQ(RunCurrentEventLoop(0), 0) << "closing removes it";
    });
}

TEST_F(RtasWrapper, AMissingTwinFailsToLoad)
{
    // Only the wrapper is left. WithWrapper can't be used here, as it expects the load to succeed.
    fs::remove_all(twin);
    RunInChild([&] {
        RtasHost host;
        EXPECT_EQ(host.Load(wrapper), kFileNotFound);
        void* routine = nullptr;
        // With no dispatcher the wrapper refuses every selector, before it looks at its own
        // functions.
        EXPECT_EQ(host.Describe(kGetControlValue, &routine), kNoRoutine);
    });
}

TEST_F(RtasWrapper, OneClientPerTypeUntilItsInstanceHadAChunk)
{
    WithWrapper([&](FakeServer& server, RtasHost& host) {
        const Key2 first = Instantiate(host, RtasTestPlugin::kTypeA);
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().size() == 1; }));
        // Gets a key from the plug-in but no client, as the first instance of this type had no
        // chunk yet. The later count of 2, not 3, confirms it.
        const Key2 second = Instantiate(host, RtasTestPlugin::kTypeA);
        EXPECT_NE(first, second);
        // Type B has no client so far, so a success would have made one; the failure must come
        // back as it is and add nothing.
        Control().failInstantiate = true;
        Key2 failed = 0;
        EXPECT_EQ(host.Get<InstantiateProc>(kInstantiateProcess)(RtasTestPlugin::kTypeB, &failed), -1);
        Control().failInstantiate = false;
        // Even a null chunk counts, since the wrapper marks the instance before it looks at the
        // chunk. The identifier isn't the private one, so the call also reaches the plug-in.
        const Chunk* none = nullptr;
        ASSERT_EQ(host.Get<SetChunkProc>(kSetChunk)(RtasTestPlugin::kTypeA, first, 0x43683031, none), 0);
        EXPECT_EQ(Control().chunksSet, std::vector<std::uint32_t>{0x43683031});
        const Key2 third = Instantiate(host, RtasTestPlugin::kTypeA);
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().size() == 2; }));
        // The latest client belongs to the third instance; freeing the first has to leave exactly
        // this one.
        const int thirdId = server.Clients().back();

        ASSERT_EQ(host.Get<KeysProc>(kFreeProcess)(RtasTestPlugin::kTypeA, first), 0);
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().size() == 1; }));
        EXPECT_EQ(server.Clients().back(), thirdId);
        (void)third;
    });
}

TEST_F(RtasWrapper, HostChangesAreReportedAndServerWritesEchoed)
{
    WithWrapper([&](FakeServer& server, RtasHost& host) {
        const Key1 key1 = RtasTestPlugin::kTypeB;
        const Key2 key2 = Instantiate(host, key1);
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().size() == 1; }));
        const int id = server.Clients().back();
        const auto update = host.Get<SetControlValueProc>(kUpdateControlValue);
        const auto relative = host.Get<SetControlValueProc>(kUpdateControlRelative);
        // Control 3 is reported as index 2, and the relative change of control 2 as index 1.
        ASSERT_EQ(update(key1, key2, 3, 5), 0);
        ASSERT_EQ(relative(key1, key2, 2, 1), 0);
        // None of these is a control of the type, so the count below stays at two.
        for (std::int32_t outside : {0, 5, -3})
            update(key1, key2, outside, 5);
        // Makes the count final: the focus request was sent after the reports, so once it is in,
        // no report is still on its way.
        Sync(server, host, id, key1, key2);
        auto reports = server.Received<ParamEvent>(id);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].index, 2);
        EXPECT_EQ(reports[0].kind, 0);
        EXPECT_EQ(reports[1].index, 1);

        // A server write goes to the plug-in on the next tick; the host's report of it
        // right after is its echo.
        ASSERT_TRUE(server.Send(id, ParamRequest{2, 1.0f, 0}));
        // The test has to run the event loop itself, because the client acts on the server's
        // request in a timer tick. The full value 1.0 arrives as the highest 32-bit number, and
        // the set is awaited because it follows the update.
        EXPECT_TRUE(ClientTests::WaitUntil([&] {
            RunCurrentEventLoop(0.01);
            const auto& writes = Control().writes;
            return !writes.empty() && writes.back().selector == kSetControlValue && writes.back().control == 3 &&
                   writes.back().value == 2147483647;
        }));
        // Ticks come only from running the event loop, which the test doesn't do again here, so
        // the countdown can't run out before this report.
        ASSERT_EQ(update(key1, key2, 3, 2147483647), 0);
        Sync(server, host, id, key1, key2);
        reports = server.Received<ParamEvent>(id);
        ASSERT_GE(reports.size(), 3u);
        EXPECT_EQ(reports.back().index, 2);
        EXPECT_EQ(reports.back().kind, 1) << "the echo of the server's write";
        // The control's number and its value as the plug-in's text, which shows that the report
        // describes the value just written.
        EXPECT_STREQ(reports.back().text, "3:2147483647");
    });
}

TEST_F(RtasWrapper, ThePrivateChunkCarriesTheInstance)
{
    WithWrapper([&](FakeServer& server, RtasHost& host) {
        const Key1 key1 = RtasTestPlugin::kTypeA;
        const Key2 key2 = Instantiate(host, key1);
        ASSERT_TRUE(ClientTests::WaitUntil([&] { return server.Clients().size() == 1; }));
        const int id = server.Clients().back();

        std::int32_t count = 0;
        ASSERT_EQ(host.Get<GetNumChunksProc>(kGetNumChunks)(key1, key2, &count), 0);
        // The test plug-in's two chunks and the private one, which therefore has index 3 below.
        EXPECT_EQ(count, 3);
        std::uint32_t chunkID = 0;
        const auto indexed = host.Get<GetIndexedChunkIDProc>(kGetIndexedChunkID);
        ASSERT_EQ(indexed(key1, key2, 3, &chunkID), 0);
        EXPECT_EQ(chunkID, kPrivate);
        ASSERT_EQ(indexed(key1, key2, 1, &chunkID), 0);
        EXPECT_EQ(chunkID, 0x43683031u);
        std::uint8_t name[64] = {};
        ASSERT_EQ(host.Get<DescribeChunkProc>(kDescribeChunk)(key1, key2, kPrivate, name), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Haldmere Quorvel Data");
        std::int32_t size = 0;
        ASSERT_EQ(host.Get<GetChunkSizeProc>(kGetChunkSize)(key1, key2, kPrivate, &size), 0);
        ASSERT_EQ(size, 116);

        // Aligned because it is used as a Chunk, and filled with 0xEE so that a field the wrapper
        // leaves alone can be told from one it sets to 0.
        alignas(8) std::uint8_t bytes[116];
        std::memset(bytes, 0xEE, sizeof bytes);
        auto* chunk = reinterpret_cast<Chunk*>(bytes);
        const auto get = host.Get<GetChunkProc>(kGetChunk);
        // A key without a record: the call fails and must not reach a client.
        EXPECT_EQ(get(key1, key2 + 1, kPrivate, chunk), 1) << "no such instance";
        ASSERT_EQ(get(key1, key2, kPrivate, chunk), 0);
        EXPECT_EQ(chunk->version, 1);
        EXPECT_EQ(chunk->manufacturerID, 0x41636D65u);
        EXPECT_EQ(chunk->productID, 0x50726F64u);
        EXPECT_EQ(chunk->plugInID, std::uint32_t(key2));
        EXPECT_EQ(chunk->chunkID, kPrivate);
        EXPECT_EQ(chunk->name[0], 0);
        EXPECT_EQ(bytes[0], 0xEE) << "the size is the host's";
        // The data starts at byte 64 with the identifier's four words, lowest byte first. They are
        // put together byte by byte, so the check holds whatever the machine's byte order.
        Quorvel::GUID saved;
        for (int i = 0; i < 4; ++i)
            saved.words[i] = std::uint32_t(bytes[64 + 4 * i]) | std::uint32_t(bytes[65 + 4 * i]) << 8 |
                             std::uint32_t(bytes[66 + 4 * i]) << 16 | std::uint32_t(bytes[67 + 4 * i]) << 24;
        // Straight after the 16 bytes of the identifier, 64 + 16 = 80.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 80)), "Foo") << "named after the plug-in";

        // Restored with a name that fills all 32 bytes and no terminator.
        std::memset(bytes + 80, 'x', 33);
        // Starts at 1, so the 0 has to come from the call. The chunk's name was just changed, and
        // it still counts as equal.
        std::uint8_t differs = 1;
        ASSERT_EQ(host.Get<CompareActiveChunkProc>(kCompareActiveChunk)(key1, key2, chunk, &differs), 0);
        EXPECT_EQ(differs, 0);
        const auto set = host.Get<SetChunkProc>(kSetChunk);
        chunk->size = size;  // the host's record of the chunk it read
        // Everything but the instance's key is right, so the key alone makes the wrapper drop the
        // chunk; the host still gets 0.
        chunk->plugInID = std::uint32_t(key2 + 9);
        ASSERT_EQ(set(key1, key2, kPrivate, chunk), 0) << "another instance's chunk is dropped";
        chunk->plugInID = std::uint32_t(key2);
        ASSERT_EQ(set(key1, key2, kPrivate, chunk), 0);
        Sync(server, host, id, key1, key2);
        const auto guids = Events(server, id, QuorvelConnection::UI_INSTANCE_GUID);
        // One from the opening, with 0, and one from the chunk that was accepted, with 1. The
        // dropped chunk would have made a third.
        ASSERT_EQ(guids.size(), 2u);
        EXPECT_EQ(guids[0].arg1, 0);
        EXPECT_EQ(guids[1].arg1, 1);
        EXPECT_EQ(guids[1].text, saved.ToString());
        // 33 characters were stored where a name holds 32, so the last one has to be cut off and
        // not read as part of the name.
        const auto names = Events(server, id, QuorvelConnection::UI_INSTANCE_NAME);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(std::string(names.back().text), std::string(32, 'x'));
        EXPECT_TRUE(Control().chunksSet.empty()) << "the private chunk stays the wrapper's";

        // A document's private chunk shorter than the wrapper's own is not read at all.
        std::vector<std::uint8_t> cut(sizeof(ChunkHeader) + 20, 'y');
        // The header is copied from the chunk accepted before, so the key fits and only the size
        // can be the reason to refuse it.
        auto* shorter = reinterpret_cast<Chunk*>(cut.data());
        static_cast<ChunkHeader&>(*shorter) = *chunk;
        // The true length, with 20 bytes of data where the wrapper reads 52.
        shorter->size = std::int64_t(cut.size());
        ASSERT_EQ(set(key1, key2, kPrivate, shorter), 0);
        Sync(server, host, id, key1, key2);
        // Still the two from before: the short chunk was answered with 0 but never reached the
        // client.
        EXPECT_EQ(Events(server, id, QuorvelConnection::UI_INSTANCE_GUID).size(), 2u) << "nothing loaded";
    });
}
