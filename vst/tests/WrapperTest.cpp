// The VST 2 wrapper in a host's process: the test host loads the wrapper copied beside
// the test plug-in, with the staged client library and a fake server in the same
// process. Loading and mirroring, what the host sees of every call in both directions,
// the hidden parameters and the chunk tail as byte tables, the client operations, and
// the editor helper.
#include "FakeServer.h"
#include "WrappedPlugin.h"
#include "client/QuorvelConnection.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"
#include "testing/RenameRace.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

using namespace Vst2;
using namespace WrapperTests;
using ClientTests::FakeServer;
using ClientTests::RunInChild;

namespace {

// The hidden parameters start at this index: n and n + 1 carry the eight bytes of the instance
// name, n + 2 to n + 5 the four words of the GUID, 5 to 10 in numbers.
constexpr int n = kRealParams;
// Stands between name and GUID in the chunk's tail, which is 8 + 4 + 16 = 28 bytes long; the older
// tail ends with it and has 12.
constexpr std::uint8_t kMagic[4] = {0x5B, 0x3F, 0x6A, 0xCD};

// GUID words and name bytes travel as floats, and comparing them as floats would mislead: the
// patterns 0x80000000 and 0 compare equal, and a NaN pattern differs from itself. Tests compare
// the bits instead.
std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Copies rather than converts, so a word such as 0x1000 arrives as that pattern and not as the
// number 4096.0.
float FromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Looks only at the last client in the server's list and gives nothing when there is none. A
// negative arg1 matches every event of the type; for UI_INSTANCE_GUID the tests pass 0 to find
// saves and 1 to find loads.
std::vector<UIEvent> Events(FakeServer& server, std::int32_t type, int arg1 = -1)
{
    std::vector<UIEvent> found;
    const auto clients = server.Clients();
    if (clients.empty())
        return found;
    for (const UIEvent& e : server.Received<UIEvent>(clients.back()))
        if (e.type == type && (arg1 < 0 || e.arg1 == arg1))
            found.push_back(e);
    return found;
}

// A parameter the edits of the tests never touch: asking for its value only marks a
// point in what the client sends.
constexpr int kUntouched = 0;

// Splits what the client sent by index: from 3, 0, 1 the default gives {3, 1}, and answers gives
// {0}, the replies to Flush. A client must be connected, since the list's last entry is taken
// unchecked.
std::vector<int> Reports(FakeServer& server, bool answers = false)
{
    std::vector<int> indices;
    for (const ParamEvent& e : server.Received<ParamEvent>(server.Clients().back()))
        if ((e.index == kUntouched) == answers)
            indices.push_back(e.index);
    return indices;
}

// Waits until the server has every report made before. A report made while the
// connection's own thread held the client goes out at that thread's next update, ahead of
// the answers that update gives; the second answer comes from an update that began after
// the first answer, so after every report made before this.
void Flush(FakeServer& server)
{
    const int id = server.Clients().back();
    for (int round = 0; round < 2; ++round) {
        // Counted before the request goes out, so that a quick answer still counts as a new one.
        const std::size_t before = Reports(server, true).size();
        // The value -1 makes this a question; the tests that write send a value from 0 to 1 in its
        // place.
        ASSERT_TRUE(server.Send(id, ParamRequest{kUntouched, -1.0f, 0}));
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return Reports(server, true).size() > before; }));
    }
}

// Waits until the server has everything sent before: a message that only this sends
// follows it on the socket.
void Sync(FakeServer& server, AEffect* effect)
{
    EXPECT_TRUE(server.SyncWith(*ClientOf(effect).GetConnection()));
}

// Runs body in a child process with a fake server and the test host holding the wrapper.
void WithWrapper(const WrappedPlugin& wrapped, const std::function<void(FakeServer&, Vst2Host&)>& body)
{
    // The host is declared after the server and so is destroyed first, while the server still
    // stands. An ASSERT that fails in here leaves only the lambda, not the calling test.
    RunInChild([&] {
        FakeServer server;
        Vst2Host host;
        ASSERT_TRUE(host.Load(wrapped.Wrapper())) << host.Error();
        body(server, host);
    });
}

// The host's open and first resume: the wrapper registers with the server.
void Start(Vst2Host& host)
{
    // Opening alone does not make the server open the client; the first resume does. Tests of the
    // state before that leave this helper out or call Open by itself.
    host.Open();
    host.Resume(true);
}

// Needs 16 readable bytes and takes each word lowest byte first: 1, 0, 0, 0 gives 1. Each byte is
// widened to unsigned before its shift, as a high byte of 0x80 or more shifted by 24 would not fit
// an int.
std::string GuidText(const std::uint8_t* words)
{
    Quorvel::GUID id;
    for (int i = 0; i < 4; ++i)
        id.words[i] = std::uint32_t(words[4 * i]) | std::uint32_t(words[4 * i + 1]) << 8 |
                      std::uint32_t(words[4 * i + 2]) << 16 | std::uint32_t(words[4 * i + 3]) << 24;
    return id.ToString();
}

} // namespace

TEST(Vst2Wrapper, MirrorsTheRealPluginWithSixHiddenParametersAndShowsOnlyItsOwnEffect)
{
    WrappedPlugin wrapped;
    RunInChild([&] {
        FakeServer server;
        Vst2Host host;
        ASSERT_TRUE(host.Load(wrapped.Wrapper())) << host.Error();
        AEffect* effect = host.Effect();
        EXPECT_EQ(effect->numParams, n + 6);
        EXPECT_EQ(effect->numPrograms, 3);
        EXPECT_EQ(effect->numInputs, 2);
        EXPECT_EQ(effect->numOutputs, 2);
        EXPECT_EQ(effect->initialDelay, 7);
        // The two values give 0x00260518. The host must not take the wrapper for the real plug-in,
        // so the ids have to differ.
        EXPECT_EQ(effect->uniqueID, 0x51547374 ^ 0x5172766C) << "an id of its own, the real one for the server";
        EXPECT_EQ(effect->version, 1200);
        EXPECT_EQ(effect->flags & effFlagsProgramChunks, effFlagsProgramChunks);
        // Calls the real plug-in made while loading, with its own effect, reach the host
        // with the wrapper's.
        ASSERT_FALSE(host.CallsOf(audioMasterCurrentId).empty());
        ASSERT_FALSE(host.CallsOf(audioMasterGetProductString).empty());
        for (const auto& call : host.Calls())
            EXPECT_TRUE(call.effect == nullptr || call.effect == effect) << "opcode " << call.opcode;

        Start(host);
        ASSERT_EQ(server.Opens().size(), 1u);
        EXPECT_EQ(server.Opens()[0].fileName, "Foo") << "the save name";
        // The last word is the real plug-in's id, not the mixed one the host reads above.
        EXPECT_EQ(server.Opens()[0].type, Quorvel::GUID(0xC0745B10, 0x94D353A0, 0x8BE44EF0, 0x51547374));
        host.Resume(false);
        host.Resume(true);
        EXPECT_EQ(server.Opens().size(), 1u) << "registered once over two resumes";
        // On effVendorSpecific the test plug-in calls the host with the opcode given as index. The
        // effect check is repeated after it because this call comes from a running plug-in, not
        // from one being loaded.
        host.Dispatch(effVendorSpecific, audioMasterGetVendorString, 0, nullptr, 0.0f);
        for (const auto& call : host.Calls())
            EXPECT_TRUE(call.effect == nullptr || call.effect == effect) << "opcode " << call.opcode;
    });
}

TEST(Vst2Wrapper, GivesNoEffectWithoutAnIniEntryOrToAHostThatAnswersNoVersion)
{
    WrappedPlugin unnamed(TEST_PLUGIN, false);
    // Control() loads the real library by itself, so the library being in memory proves nothing;
    // the count of instances tells whether the wrapper asked it for an effect.
    TestPluginControl& control = unnamed.Control();
    RunInChild([&] {
        FakeServer server;
        Vst2Host host;
        EXPECT_FALSE(host.Load(unnamed.Wrapper()));
        Vst2Host old;
        old.SetAnswer(audioMasterVersion, 0);
        EXPECT_FALSE(old.Load(unnamed.Wrapper()));
        EXPECT_EQ(control.instances, 0) << "nothing was loaded";
        EXPECT_TRUE(server.Clients().empty());
    });
    // The ini entry is right this time, so the version answer of 0 is the one reason left to
    // refuse. For the old host above, both reasons held.
    WrappedPlugin wrapped;
    RunInChild([&] {
        FakeServer server;
        Vst2Host old;
        old.SetAnswer(audioMasterVersion, 0);
        EXPECT_FALSE(old.Load(wrapped.Wrapper()));
        EXPECT_EQ(wrapped.Control().instances, 0) << "no wrapper was made";
        // A real plug-in that gives no effect.
        wrapped.Control().returnsNull = true;
        // This host keeps its usual version answer, so the load gets as far as the real plug-in
        // and fails on its null effect.
        Vst2Host host;
        EXPECT_FALSE(host.Load(wrapped.Wrapper()));
    });
}

TEST(Vst2Wrapper, TheOlderEntryNameGivesTheSame)
{
    WrappedPlugin wrapped;
    RunInChild([&] {
        FakeServer server;
        void* library = dlopen(wrapped.Wrapper().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr);
        EXPECT_NE(dlsym(library, "VSTPluginMain"), nullptr);
        // dlsym searches the library behind the handle and what that depends on, so the test
        // program's own main cannot be found in its place.
        auto older = reinterpret_cast<MainProc>(dlsym(library, "main"));
        ASSERT_NE(older, nullptr);
        Vst2Host host;  // answers for the effect once loaded
        ASSERT_TRUE(host.Load(wrapped.Wrapper()));
        EXPECT_EQ(host.Effect()->numParams, n + 6);
    });
}

TEST(Vst2Wrapper, ParameterOpcodesForHiddenParametersStayOffThePlugin)
{
    WrappedPlugin wrapped;
    TestPluginControl& control = wrapped.Control();
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        for (std::int32_t opcode : {effGetParamLabel, effGetParamDisplay, effGetParamName, effCanBeAutomated,
                                    effString2Parameter, effGetParameterProperties}) {
            char text[512] = {};
            // Index n is the first hidden parameter. The real plug-in has no such index, so the
            // wrapper answers 0 itself and the plug-in's count of calls stays at 0.
            EXPECT_EQ(host.Dispatch(opcode, n, 0, text), 0);
            EXPECT_EQ(control.CountOf(opcode, n), 0) << "opcode " << opcode;
        }
        // Index 4 is the last real parameter; together with the loop above it fixes the border
        // between n - 1 and n.
        EXPECT_EQ(host.Text(effGetParamName, n - 1), "Tone");
        EXPECT_EQ(control.CountOf(effGetParamName, n - 1), 1);
        // Other opcodes pass whatever the index.
        EXPECT_EQ(host.Dispatch(effGetVendorVersion, 1000), 1200);
    });
}

TEST(Vst2Wrapper, EditsInThePluginsOwnEditorAreReportedUntilTheyEnd)
{
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Start(host);
        // Reports kept for the connection's next update merge per parameter, so each
        // call's report is waited for before the next call.
        auto call = [&](std::int32_t opcode, int index) {
            host.Dispatch(effVendorSpecific, opcode, index);
            Flush(server);
        };
        call(audioMasterBeginEdit, 3);
        call(audioMasterIdle, 0);
        call(audioMasterIdle, 0);
        call(audioMasterEndEdit, 3);
        call(audioMasterIdle, 0);
        // One report each for the begin, the two idles and the end: 1 + 2 + 1 = 4.
        EXPECT_EQ(Reports(server), (std::vector<int>{3, 3, 3, 3})) << "the last idle came after the edit";
        EXPECT_EQ(host.CallsOf(audioMasterBeginEdit).size(), 1u) << "the host hears each call";
        EXPECT_EQ(host.CallsOf(audioMasterIdle).size(), 3u);

        // An automation call alone leaves the parameter touched.
        call(audioMasterAutomate, 1);
        call(audioMasterIdle, 0);
        call(audioMasterIdle, 0);
        // With no end of edit to follow, parameter 1 is reported by the automation call and again
        // by each of the two idles, hence three more entries.
        EXPECT_EQ(Reports(server), (std::vector<int>{3, 3, 3, 3, 1, 1, 1}));

        // The host's own changes are reported; the hidden ones are not.
        host.SetParameter(2, 1.0f);
        host.SetParameter(n + 2, 1.0f);
        Flush(server);
        // The hidden write to index 7 was made after the one to 2, so a report of it would show up
        // here as the last entry.
        EXPECT_EQ(Reports(server).back(), 2);
    });
}

TEST(Vst2Wrapper, AServerWriteReachesThePluginAndTheHostHearsIt)
{
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Start(host);
        const int id = server.Clients().back();
        ASSERT_TRUE(server.Send(id, ParamRequest{1, 0.75f, 0}));
        // Hosts on Linux run no loop of ours: idle calls read the server. The
        // wrapper's own thread may take the write too, setting the value just
        // before it tells the host, so wait for both.
        EXPECT_TRUE(ClientTests::WaitUntil([&] {
            host.Dispatch(effIdle);
            // The value 0.75 is exact in binary, so it comes through the message unrounded and
            // plain equality holds.
            return host.GetParameter(1) == 0.75f && !host.CallsOf(audioMasterAutomate).empty();
        }));
        const auto automated = host.CallsOf(audioMasterAutomate);
        // One server write must give the host one automation call, whichever thread took the
        // write.
        ASSERT_EQ(automated.size(), 1u);
        EXPECT_EQ(automated[0].index, 1);
        EXPECT_FLOAT_EQ(automated[0].opt, 0.75f);
        EXPECT_EQ(automated[0].effect, host.Effect());
    });
}

TEST(Vst2Wrapper, TheServerReachesThePluginWithoutIdleCallsOrAnEditor)
{
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Start(host);
        ASSERT_TRUE(server.Send(server.Clients().back(), ParamRequest{3, 0.25f, 0}));
        // No effIdle is dispatched and no editor opened in this test, so only the wrapper's own
        // thread can have read the message.
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return host.GetParameter(3) == 0.25f; }));
        // Waited for apart from the value, because the value is set shortly before the host is
        // told.
        EXPECT_TRUE(ClientTests::WaitUntil([&] { return !host.CallsOf(audioMasterAutomate).empty(); }));
    });
}

TEST(Vst2Wrapper, ClosingWaitsForAServerWriteTheRealPluginIsStillTaking)
{
    WrappedPlugin wrapped;
    TestPluginControl& control = wrapped.Control();
    // Makes each write in the real plug-in last long enough for the close below to fall into it.
    control.setParameterMs = 200;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Start(host);
        ASSERT_FALSE(server.Clients().empty());
        ASSERT_TRUE(server.Send(server.Clients().back(), ParamRequest{3, 0.25f, 0}));
        // Close must begin in the middle of the write. No idle call is made, so the write runs on
        // the connection's thread; on this thread the two could not overlap. The lock is held for
        // each look because the other thread changes the count.
        ASSERT_TRUE(ClientTests::WaitUntil([&] {
            std::lock_guard<std::mutex> hold(control.lock);
            return control.settingParameters > 0;
        }));
        host.Close();
        std::lock_guard<std::mutex> hold(control.lock);
        EXPECT_FALSE(control.closedWhileSetting) << "the plug-in was closed under the connection thread's write";
    });
}

// With a real chunk of 100 bytes the saved one has 128: the name at 100 to 107, the magic at 108
// to 111 and the GUID at 112 to 127. Two hosts follow each other on one server, the second
// restoring what the first saved.
TEST(Vst2Wrapper, TheChunkCarriesTheInstanceNameAndGuidInItsTail)
{
    WrappedPlugin wrapped;
    TestPluginControl& control = wrapped.Control();
    RunInChild([&] {
        FakeServer server;
        std::vector<std::uint8_t> saved;
        std::string savedGuid;
        {
            // The inner block destroys the first host before the second is loaded, so the name and
            // GUID found later can have come only through the saved bytes.
            Vst2Host host;
            ASSERT_TRUE(host.Load(wrapped.Wrapper()));
            Start(host);
            ClientOf(host.Effect()).SaveInstanceName("Lead Gtr");
            saved = host.SaveChunk();
            ASSERT_EQ(saved.size(), 128u);
            // The test plug-in fills its chunk so that this byte equals its own index, which shows
            // that the tail was added behind the real data and not over it.
            EXPECT_EQ(saved[99], 99) << "the real chunk in front";
            EXPECT_EQ(std::string(saved.begin() + 100, saved.begin() + 108), "Lead Gtr");
            EXPECT_TRUE(std::equal(kMagic, kMagic + 4, saved.begin() + 108));
            savedGuid = GuidText(saved.data() + 112);
            // The save event may still be on its way when SaveChunk returns; without the wait the
            // list could be short.
            Sync(server, host.Effect());
            const auto saves = Events(server, QuorvelConnection::UI_INSTANCE_GUID, 0);
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(std::string(saves[0].text), savedGuid) << "the server saves the map under it";
        }
        Vst2Host host;
        ASSERT_TRUE(host.Load(wrapped.Wrapper()));
        Start(host);
        EXPECT_EQ(host.RestoreChunk(saved), 1);
        // The tail is cut off before the real plug-in sees the chunk, so it gets back just the 100
        // bytes it gave.
        EXPECT_EQ(control.restored, std::vector<std::uint8_t>(saved.begin(), saved.begin() + 100));
        char name[256];
        ClientOf(host.Effect()).GetInstanceName(name);
        EXPECT_STREQ(name, "Lead Gtr");
        Sync(server, host.Effect());
        const auto loads = Events(server, QuorvelConnection::UI_INSTANCE_GUID, 1);
        // Earlier loads may be in the list too, so only the last one is compared.
        ASSERT_FALSE(loads.empty());
        EXPECT_EQ(std::string(loads.back().text), savedGuid);
        // The GUID is the host's to read as the hidden parameters, bit for bit.
        for (int i = 0; i < 4; ++i) {
            // Bytes 112 to 115 belong to parameter 7 and bytes 124 to 127 to parameter 10. They
            // are compared as bits, since a GUID word may be any float pattern, NaN included.
            std::uint32_t word = 0;
            std::memcpy(&word, saved.data() + 112 + 4 * i, 4);
            EXPECT_EQ(Bits(host.GetParameter(n + 2 + i)), word);
        }
    });
}

TEST(Vst2Wrapper, ChunksOfOtherFormsPassAsTheRulesSay)
{
    // One row is one chunk: its whole size, where the magic starts, how many bytes the real
    // plug-in should receive, and the name expected afterwards. The old name takes the eight bytes
    // before the magic, so magicAt must be 8 or more unless it is 0.
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t magicAt;  // 0: none
        std::size_t passed;
        const char* name;     // the instance name after
    };
    // In the first row the name is at 100 to 107 and the magic at 108 to 111, which leaves 100
    // bytes for the plug-in. With 13 bytes the tail starts at 1 and one byte is left. With 12
    // nothing would be left, so that chunk counts as the plug-in's own.
    const Case cases[] = {
        {"an old 12-byte tail gives the name only", 112, 108, 100, "OldName"},
        {"a 12-byte chunk passes whole, magic or not", 12, 8, 12, "Foo"},
        {"a chunk without either magic passes whole", 200, 0, 200, "Foo"},
        {"a 13-byte chunk with the old magic loses its tail", 13, 9, 1, "OldName"},
    };
    WrappedPlugin wrapped;
    TestPluginControl& control = wrapped.Control();
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Start(host);
        Quorvel::Client& client = ClientOf(host.Effect());
        for (const Case& c : cases) {
            // Set anew for each row; otherwise a name restored by one case could pass for the
            // result of the next.
            client.SaveInstanceName("Foo");
            const auto guidBefore = host.GetParameter(n + 2);
            std::vector<std::uint8_t> chunk(c.size, 0x11);
            if (c.magicAt) {
                // Eight bytes of a seven-letter name: the terminator is copied along and fills the
                // field.
                std::memcpy(chunk.data() + c.magicAt - 8, "OldName", 8);
                std::copy(kMagic, kMagic + 4, chunk.begin() + c.magicAt);
            }
            host.RestoreChunk(chunk);
            EXPECT_EQ(control.restored.size(), c.passed) << c.what;
            char name[256];
            client.GetInstanceName(name);
            EXPECT_STREQ(name, c.name) << c.what;
            // Neither the old tail nor a plain chunk carries a GUID, so restoring one must leave
            // the instance with the GUID it had.
            EXPECT_EQ(Bits(host.GetParameter(n + 2)), Bits(guidBefore)) << c.what << ": the GUID stays";
        }
        // A plug-in without a chunk of its own gives the tail alone.
        control.chunkSize = 0;
        // Name, magic and GUID: 8 + 4 + 16.
        EXPECT_EQ(host.SaveChunk().size(), 28u);
    });
}

TEST(Vst2Wrapper, HiddenParameterWritesCountOnlyOnceTheServerKnowsTheClient)
{
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Quorvel::Client& client = ClientOf(host.Effect());
        std::uint32_t words[2];
        // The name fills both words exactly, "Bass" in the first and " Gtr" in the second; no
        // terminator fits or is copied.
        std::memcpy(words, "Bass Gtr", 8);
        const float guidWord = host.GetParameter(n + 2);
        host.SetParameter(n, FromBits(words[0]));
        host.SetParameter(n + 1, FromBits(words[1]));
        host.SetParameter(n + 2, FromBits(0x12345678));
        char name[256];
        client.GetInstanceName(name);
        EXPECT_STREQ(name, "") << "ignored before Initialize";
        // The GUID write was dropped like the two name writes: the word read before is still
        // there, not 0x12345678.
        EXPECT_EQ(Bits(host.GetParameter(n + 2)), Bits(guidWord));

        Start(host);
        host.SetParameter(n, FromBits(words[0]));
        host.SetParameter(n + 1, FromBits(words[1]));
        client.GetInstanceName(name);
        EXPECT_STREQ(name, "Bass Gtr");
        EXPECT_EQ(Bits(host.GetParameter(n)), words[0]);
        // The effect has 5 + 6 = 11 parameters, 0 to 10, so this index is one past the end and
        // must read as 0.
        EXPECT_FLOAT_EQ(host.GetParameter(n + 6), 0.0f) << "nothing above the hidden ones";

        Sync(server, host.Effect());
        // Taken as the base, because saves sent earlier in the test count as well.
        const std::size_t saves = Events(server, QuorvelConnection::UI_INSTANCE_GUID, 0).size();
        host.GetParameter(n + 4);
        host.GetParameter(n + 5);
        Sync(server, host.Effect());
        // Two words were read but only one save came. A host reading the words in order therefore
        // causes a single save, on the last of them.
        EXPECT_EQ(Events(server, QuorvelConnection::UI_INSTANCE_GUID, 0).size(), saves + 1) << "reading n+5 saves";

        // Writing the GUID's last word loads the map of the GUID written.
        for (int i = 0; i < 4; ++i)
            host.SetParameter(n + 2 + i, FromBits(0x1000 + i));
        Sync(server, host.Effect());
        const auto loads = Events(server, QuorvelConnection::UI_INSTANCE_GUID, 1);
        ASSERT_FALSE(loads.empty());
        // The load names all four new words, so it was not sent before the last one was in.
        EXPECT_EQ(std::string(loads.back().text), Quorvel::GUID(0x1000, 0x1001, 0x1002, 0x1003).ToString());
    });
}

TEST(Vst2Wrapper, AChunkRestoredBeforeTheFirstResumeLoadsItsMapOnceTheServerKnowsTheClient)
{
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        std::vector<std::uint8_t> chunk(128, 0x22);
        // Name, magic and the GUID's words, lowest byte first, so the GUID restored is 1, 2, 3, 4.
        // It goes in at 100, behind 100 bytes for the real plug-in.
        const std::uint8_t tail[28] = {'R', 'e', 's', 't', 'o', 'r', 'e', 'd', 0x5B, 0x3F, 0x6A, 0xCD,
                                       1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
        std::copy(tail, tail + 28, chunk.begin() + 100);
        host.Open();
        host.RestoreChunk(chunk);
        Sync(server, host.Effect());
        // A load may already have been sent at the restore, but the server had not opened the
        // client then. What counts below is how many follow this number, not the number itself.
        const std::size_t early = Events(server, QuorvelConnection::UI_INSTANCE_GUID, 1).size();
        EXPECT_TRUE(server.Opens().empty()) << "asked before the server opened the client";
        host.Resume(true);
        ASSERT_EQ(server.Opens().size(), 1u);
        Sync(server, host.Effect());
        const auto loads = Events(server, QuorvelConnection::UI_INSTANCE_GUID, 1);
        ASSERT_EQ(loads.size(), early + 1) << "asked again after Initialize";
        EXPECT_EQ(std::string(loads.back().text), Quorvel::GUID(1, 2, 3, 4).ToString());
        host.Resume(false);
        host.Resume(true);
        Sync(server, host.Effect());
        // A later resume must not load again: the host has only paused, and the map belongs to the
        // restore before the first start.
        EXPECT_EQ(Events(server, QuorvelConnection::UI_INSTANCE_GUID, 1).size(), loads.size()) << "only the first time";
    });
}

TEST(Vst2Wrapper, DescribesParametersFromTheirProperties)
{
    struct Case {
        int index;
        const char* name;
        int min, max, step;
    };
    // A float step of 0.25 cuts the range 0 to 1 into 1 / 0.25 = 4 steps, so Gain runs from 0 to
    // 4. A step of 0 gives nothing to divide by, and Mix gets 0 to 100 like a parameter without
    // properties. An integer step keeps the plug-in's own bounds, even negative ones.
    const Case cases[] = {
        {0, "Gain", 0, 4, 1},      // float step 0.25
        {1, "Mix", 0, 100, 1},     // float step 0
        {2, "Bypass", 0, 1, 1},    // switch
        {3, "Pitch", -12, 12, 1},  // integer step
        {4, "Tone", 0, 100, 1},    // no properties: the defaults
    };
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Quorvel::Client& client = ClientOf(host.Effect());
        for (const Case& c : cases) {
            Quorvel::ParamInfo info;
            ASSERT_TRUE(client.GetParamInfo(c.index, info));
            EXPECT_STREQ(info.name, c.name);
            EXPECT_EQ(info.min, c.min) << c.name;
            EXPECT_EQ(info.max, c.max) << c.name;
            EXPECT_EQ(info.step, c.step) << c.name;
        }
        Quorvel::ParamInfo info;
        // The host counts 11 parameters, but the client side knows only the real five: index 5 is
        // refused like a negative one.
        EXPECT_FALSE(client.GetParamInfo(n, info));
        EXPECT_FALSE(client.GetParamInfo(-1, info));
        EXPECT_EQ(client.GetNumParams(), n);
    });
}

TEST(Vst2Wrapper, ClientOperationsReachTheRealPluginAndTheHost)
{
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        Quorvel::Client& client = ClientOf(host.Effect());
        char text[1024];
        client.GetName(text);
        EXPECT_STREQ(text, "Test Gain");
        client.GetMfr(text);
        EXPECT_STREQ(text, "Haldmere Tests");
        client.GetType(text);
        EXPECT_STREQ(text, "VST FX");
        client.GetSaveName(text);
        EXPECT_STREQ(text, "Foo");

        client.SaveInstanceName("Ten chars!");
        client.GetInstanceName(text);
        // The name field holds eight bytes, so the ten given lose their last two.
        EXPECT_STREQ(text, "Ten char");
        // Exactly eight bytes: two for each accented letter, one each for the t and the space, and
        // two that are not valid UTF-8. They must come back unchanged, so the name is handled as
        // bytes and not as text.
        client.SaveInstanceName("\xC3\xA9t\xC3\xA9 \x80\xFF");
        client.GetInstanceName(text);
        EXPECT_STREQ(text, "\xC3\xA9t\xC3\xA9 \x80\xFF");

        host.SetParameter(0, 0.5f);
        EXPECT_FLOAT_EQ(client.GetParamValue(0, text), 0.5f);
        EXPECT_STREQ(text, "0.50");
        // A hidden index reads as 0 through the client, although the host can read a name word
        // there.
        EXPECT_FLOAT_EQ(client.GetParamValue(n, text), 0.0f);

        client.SetParamValue(2, 1.0f);
        client.SetParamValue(2, 1.5f);
        client.SetParamValue(n, 0.5f);
        EXPECT_FLOAT_EQ(host.GetParameter(2), 1.0f);
        // Of the three writes only the first counts: 1.5 lies above the range and n is hidden. A
        // refused write neither changes the value nor reaches the host.
        ASSERT_EQ(host.CallsOf(audioMasterAutomate).size(), 1u);
        client.TouchParam(2, true);
        client.TouchParam(2, false);
        client.TouchParam(n, true);
        // The touch of the hidden index starts no edit, so the host hears one begin and one end,
        // both for parameter 2.
        EXPECT_EQ(host.CallsOf(audioMasterBeginEdit).size(), 1u);
        EXPECT_EQ(host.CallsOf(audioMasterEndEdit).size(), 1u);

        EXPECT_EQ(client.GetNumPresets(), 3);
        client.SetCurrentPreset(1);
        char preset[512];
        EXPECT_EQ(client.GetCurrentPreset(preset), 1);
        EXPECT_STREQ(preset, "Warm");
    });
}

// A host lists the wrapper apart from the real plug-in: the real name marked, cut to the
// host's field, never inside a character; the server still gets the real name.
TEST(Vst2Wrapper, TheHostSeesTheRealNameMarkedAndTheServerTheRealOne)
{
    // The mark with its space takes 10 bytes and the terminator 1, so a 32-byte field leaves 21
    // for the name: "Dragonfly Early Refle" is just that long. In the third row byte 21 is the
    // first half of a two-byte letter, so the cut moves back to 20. An empty name gets no mark.
    const struct {
        const char* real;
        const char* effect;   // what the host's 32-byte field gets
        const char* product;  // and its 64-byte field
    } cases[] = {
        {"Test Gain", "Test Gain (Quorvel)", "Test Gain (Quorvel)"},
        {"Dragonfly Early Reflections", "Dragonfly Early Refle (Quorvel)", "Dragonfly Early Reflections (Quorvel)"},
        {"aaaaaaaaaaaaaaaaaaaa\xC3\xA9t\xC3\xA9", "aaaaaaaaaaaaaaaaaaaa (Quorvel)",
         "aaaaaaaaaaaaaaaaaaaa\xC3\xA9t\xC3\xA9 (Quorvel)"},
        {"", "", ""},
    };
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer&, Vst2Host& host) {
        Start(host);
        for (const auto& c : cases) {
            // Changed while the wrapper is loaded: the name has to be asked of the real plug-in at
            // each call, not kept from the load.
            wrapped.Control().name = c.real;
            char effect[32], product[64];
            // Filled beforehand so that the empty name of the last row can pass only if a
            // terminator was written.
            std::memset(effect, 'x', sizeof effect);
            std::memset(product, 'x', sizeof product);
            EXPECT_EQ(host.Dispatch(effGetEffectName, 0, 0, effect), 1) << c.real;
            EXPECT_EQ(host.Dispatch(effGetProductString, 0, 0, product), 1) << c.real;
            EXPECT_STREQ(effect, c.effect);
            EXPECT_STREQ(product, c.product);
            char real[1024];
            ClientOf(host.Effect()).GetName(real);
            EXPECT_STREQ(real, c.real) << "the server's name";
        }
        char vendor[64];
        host.Dispatch(effGetVendorString, 0, 0, vendor);
        EXPECT_STREQ(vendor, "Haldmere Tests") << "the maker stays";
    });
}

TEST(Vst2Wrapper, ASynthIsAnInstrumentThatWantsMidiAtEveryResume)
{
    WrappedPlugin wrapped;
    // Set before the wrapper is loaded, because it mirrors the effect the real plug-in gives at
    // that moment.
    wrapped.Control().flags = effFlagsIsSynth | effFlagsCanReplacing;
    wrapped.Control().doubleProcessing = false;
    TestPluginControl& control = wrapped.Control();
    WithWrapper(wrapped, [&](FakeServer& server, Vst2Host& host) {
        char type[1024];
        ClientOf(host.Effect()).GetType(type);
        EXPECT_STREQ(type, "VSTi");
        Start(host);
        host.Resume(true);
        // One for the resume in Start and one for the second, though no suspend came between them.
        EXPECT_EQ(host.CallsOf(audioMasterWantMidi).size(), 2u);
        // Without the real double processing, the call does nothing.
        host.Process(16, true);
        host.Process(16);
        EXPECT_EQ(control.doubleCalls, 0);
        // Counts the single-precision call only; the double one before it was not turned into a
        // single one.
        EXPECT_EQ(control.processCalls, 1);
    });
}

TEST(Vst2Wrapper, TheEditorsWindowAsksForFocusAndNamesTheInstance)
{
    WrappedPlugin wrapped;
    RunInChild([&] {
        FakeServer server;
        // Window and view are declared outside the host's block so that they outlive the wrapper;
        // the end of the test depends on it.
        Platform::NativeWindow window{{0, 0, 400, 300}};
        auto content = std::make_unique<Platform::UiView>();
        content->SetWindow(&window);
        {
            Vst2Host host;
            ASSERT_TRUE(host.Load(wrapped.Wrapper()));
            Start(host);
            Sync(server, host.Effect());
            const std::size_t focus = Events(server, QuorvelConnection::UI_AUTO_FOCUS).size();
            // Opened before the window is shown, so that becoming key is an event of its own and
            // adds its own focus message to the count below.
            host.Dispatch(effEditOpen, 0, 0, content.get());
            window.Show();
            ASSERT_EQ(content->Subviews().size(), 1u) << "the helper's hidden view";
            window.SetTitle("Verse Gtr");
            // A new title is noticed at the window's update, so each title needs one.
            window.Update();
            window.SetTitle("Caf\xC3\xA9");
            window.Update();
            Sync(server, host.Effect());
            // Attach, the open itself, and the window becoming key.
            EXPECT_EQ(Events(server, QuorvelConnection::UI_AUTO_FOCUS).size(), focus + 3);
            const auto names = Events(server, QuorvelConnection::UI_INSTANCE_NAME);
            ASSERT_FALSE(names.empty());
            // Nine bytes were cut to eight. The accented title came later, so had it been used, it
            // would be the last name here.
            EXPECT_STREQ(names.back().text, "Verse Gt") << "a title without ASCII form changes nothing";

            // A host's native window id is never taken for a view.
            host.Dispatch(effEditClose);
            EXPECT_TRUE(content->Subviews().empty());
            std::uintptr_t nativeWindow = 0x3a00007;
            // The number is a window id and not an address, so the wrapper must get through open
            // and close without reading from it.
            host.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(nativeWindow));
            host.Dispatch(effEditClose);
            host.Dispatch(effEditOpen, 0, 0, content.get());
        }  // closed with its editor's window open
        // The host and its wrapper are gone here, but the window lives on. Whatever the editor had
        // hooked to it must be gone too, or these events would call into a destroyed object.
        window.ResignKey();
        window.BecomeKey();
        window.SetTitle("After");
        window.Update();
        window.Close();
        content->SetWindow(nullptr);
    });
}

// The editor's watch renames the instance on a thread of its own while the host saves its
// chunk and reads the hidden parameters: the host gets a whole name every time, one of
// those the watch gave.
TEST(Vst2Wrapper, ANameGivenOnTheWatchsThreadReachesTheHostWhole)
{
    WrappedPlugin wrapped;
    WithWrapper(wrapped, [&](FakeServer&, Vst2Host& host) {
        Start(host);
        Quorvel::Client& client = ClientOf(host.Effect());
        // The names differ in every byte but the space, so a mixture such as "Bass Gtr" would turn
        // up as a third entry in the set.
        const std::string names[2] = {"Lead Gtr", "Bass Syn"};
        const std::set<std::string> seen = Testing::NamesReadWhileRenamed(
            names, [&](const char* name) { client.SaveInstanceName(name); },
            [&](std::set<std::string>& found) {
                const std::vector<std::uint8_t> chunk = host.SaveChunk();
                // Counted from the end, where the tail of 28 bytes starts with the name; the size
                // of the real chunk does not matter.
                found.insert(std::string(chunk.end() - 28, chunk.end() - 20));
                // These reads only add to the traffic during the renaming. A rename may fall
                // between the two calls, so their halves are not joined and compared.
                host.GetParameter(n);
                host.GetParameter(n + 1);
                char name[256];
                client.GetInstanceName(name);
                found.insert(name);
            });
        // Equality asks for two things: no torn name was seen, and each of the two names was seen
        // at least once, so the renaming really ran during the reads.
        EXPECT_EQ(seen, std::set<std::string>(names, names + 2));
    });
}

// Debian's dragonfly plug-ins (scripts/setup installs them) wrapped like any other.
TEST(Vst2Wrapper, WrapsAnInstalledPlugin)
{
    const std::string real = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << "dragonfly-reverb-vst is not installed";
    WrappedPlugin wrapped(real);
    RunInChild([&] {
        FakeServer server;
        Vst2Host host;
        ASSERT_TRUE(host.Load(wrapped.Wrapper())) << host.Error();
        // The number of real parameters is not known here, so it is taken from the wrapper's count
        // less the six hidden ones.
        const int params = host.Effect()->numParams - 6;
        ASSERT_GT(params, 0);
        Start(host);
        ASSERT_EQ(server.Opens().size(), 1u);
        Quorvel::ParamInfo info;
        ASSERT_TRUE(ClientOf(host.Effect()).GetParamInfo(0, info));
        // The client's name field is shorter than what the plug-in may give the host, so only the
        // first 32 bytes are compared.
        EXPECT_EQ(std::string(info.name), host.Text(effGetParamName, 0).substr(0, 32));
        for (int i = 0; i < 8; ++i)
            host.Process(512);
        const auto chunk = host.SaveChunk();
        // The plug-in's own part may have any size, even none, but the 28 bytes of the tail must
        // be there.
        EXPECT_GE(chunk.size(), 28u);
        host.RestoreChunk(chunk);
        host.Resume(false);
        // Closed here rather than left to the destructor, so that a crash while closing falls
        // inside the child's run.
        host.Close();
    }, 60);
}
