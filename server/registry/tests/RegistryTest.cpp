// The registry as a client process sees it: every test maps the registry block (in this
// program's own namespace) itself and speaks to the server through the header's bytes only.
#include "common/Folders.h"
#include "server/protocol/MidiClientMem.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/ServerData.h"
#include "midi/Errors.h"
#include "midi/Process.h"
#include "midi/SharedMemory.h"
#include "platform/core/RunLoop.h"
#include "server/clients/ServerClient.h"
#include "server/protocol/OSXMutex.h"
#include "server/registry/QuorvelServer.h"

#include "testing/DeadProcess.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The 308-byte header and 253 slots of 704 bytes: 308 + 178112 = 178420, so the last slot ends
// exactly where the block does.
constexpr std::size_t kSize = 178420;
// The fields are packed: the file name has the 265 bytes from 19 up to 284, the GUID the 16 from
// 284 up to 300. The caller's id at 304 ends the header at 308, where slot 0 begins. The server's
// process number, at offset 0, has no constant here.
constexpr std::size_t kMagic = 4, kCount = 8, kNextId = 12, kAdd = 16, kRemove = 17, kOpen = 18, kFileName = 19,
                      kGUID = 284, kResult = 300, kCaller = 304;
// Offsets within one slot, to be added to Slot(i). The name takes 261 bytes (20 to 281), the
// manufacturer 261 (281 to 542) and the type 33 (542 to 575).
constexpr std::size_t kSlotId = 0, kSlotPid = 4, kSlotParams = 8, kSlotName = 20, kSlotMfr = 281, kSlotType = 542,
                      kSlotServerPath = 575;
// A running server keeps kLive at kMagic, and an orderly shutdown replaces it with kLost. A server
// that died leaves kLive behind, so the magic alone does not prove that one runs.
constexpr std::uint32_t kLive = 0x0A0703A9, kLost = 0xDEADBEEF;

// Takes a slot index, not a client id: the two part as soon as a freed slot is used again. Slot(1)
// is 308 + 704 = 1012.
std::size_t Slot(int i)
{
    return 308 + 704 * std::size_t(i);
}

// A client's view of the block: raw bytes at the documented offsets.
class RawRegistry {
public:
    // Without create, a missing block makes the mapping throw MemoryError. The destructor does not
    // run for an object whose constructor threw, so there is nothing to unmap then.
    explicit RawRegistry(bool create = false)
        : m_Bytes(static_cast<unsigned char*>(Process::MapSharedBlock(Process::SharedBlockName(GetHostMemoryName(), kRegistryId), kSize, create)))
    {
    }
    // Gives up this view only; the block's name and the server's mapping stay as they are.
    ~RawRegistry() { munmap(m_Bytes, kSize); }

    std::int32_t I32(std::size_t at) const
    {
        // Copied through memcpy because a char buffer may not be read through an int pointer, and
        // this way the offset needs no alignment.
        std::int32_t v;
        std::memcpy(&v, m_Bytes + at, 4);
        return v;
    }
    std::uint32_t U32(std::size_t at) const { return std::uint32_t(I32(at)); }
    void SetI32(std::size_t at, std::int32_t v) { std::memcpy(m_Bytes + at, &v, 4); }
    unsigned char& Byte(std::size_t at) { return m_Bytes[at]; }
    std::string Text(std::size_t at, std::size_t size) const
    {
        // strnlen stops at the field's size, so a text that fills its field without a terminator
        // does not run on into the next field.
        return std::string(reinterpret_cast<const char*>(m_Bytes + at), strnlen(reinterpret_cast<const char*>(m_Bytes + at), size));
    }
    // Writes the terminator as well and checks no bound: the caller has to keep text.size() + 1
    // within the field.
    void SetText(std::size_t at, const std::string& text) { std::memcpy(m_Bytes + at, text.c_str(), text.size() + 1); }
    void Fill(std::size_t at, std::size_t count, unsigned char value) { std::memset(m_Bytes + at, value, count); }

    // Raises a request the way the client library does.
    void Raise(std::size_t request, int caller = -1)
    {
        // The request byte goes last, so that the caller's id is in place when the server sees the
        // request. Clearing the result first means that a 1 found afterwards belongs to this
        // request and not to an earlier one.
        Byte(kResult) = 0;
        SetI32(kCaller, caller);
        Byte(request) = 1;
    }
    int SlotOf(int id) const
    {
        // Searches by id because a slot's index says nothing about its client. Free slots carry
        // the id -1, so searching for -1 finds the first free slot.
        for (int i = 0; i < 253; ++i)
            if (I32(Slot(i) + kSlotId) == id)
                return i;
        return -1;
    }

private:
    unsigned char* m_Bytes;
};

// A server of an earlier test of this program may still hold the registry for a moment:
// wait for it to go (30 s at most) instead of failing or taking its block.
void WaitUntilNoServerRuns()
{
    Testing::WaitUntil(
        [] {
            try {
                RawRegistry raw;
                // Either sign is enough: a magic that is not live, or a recorded process that is
                // gone. The second covers a server that died without clearing its magic.
                return raw.U32(kMagic) != kLive || !Process::IsProcessAlive(raw.I32(0));
            } catch (const MemoryError&) {
                // No block under the name means that no server holds the registry.
                return true;
            }
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
}

std::unique_ptr<QuorvelServer> StartServer()
{
    // Another server may start between the wait and the constructor, so a refusal leads to a new
    // wait, ten times at most. The last attempt stands outside the try, so its ServerRunningError
    // reaches the test instead of being swallowed.
    for (int attempt = 0; attempt < 10; ++attempt) {
        WaitUntilNoServerRuns();
        try {
            return std::make_unique<QuorvelServer>();
        } catch (const ServerRunningError&) {
        }
    }
    return std::make_unique<QuorvelServer>();
}

class Registry : public ::testing::Test {
protected:
    Registry() : server(StartServer()), raw() {}

    // Registers a client as the client library does; returns its id.
    int AddClient(int parameters = 0, const std::string& name = "Client")
    {
        // Read before the request, because the server gives the new client the number found here
        // and then raises it. Read afterwards, it would be the id of the next client.
        const int id = raw.I32(kNextId);
        raw.Raise(kAdd);
        server->ProcessClientEvents(5);
        EXPECT_EQ(raw.Byte(kAdd), 0);
        EXPECT_EQ(raw.Byte(kResult), 0);
        const int slot = raw.SlotOf(id);
        EXPECT_GE(slot, 0);
        // The client fills in its own slot once the add is answered. The process number must be
        // this process's, or the server refuses later remove and open requests for the slot.
        raw.SetI32(Slot(slot) + kSlotPid, getpid());
        raw.SetI32(Slot(slot) + kSlotParams, parameters);
        raw.SetText(Slot(slot) + kSlotName, name);
        return id;
    }
    void Open(int id, const std::string& fileName = "File", const char* guid = "{11111111-2222-3333-4444-555555555555}")
    {
        // The file name and the GUID lie in the header, one copy for all clients, so they are
        // written before the request is raised and hold for that one open. The answer is in
        // kResult when this returns.
        raw.SetText(kFileName, fileName);
        const Quorvel::GUID type(guid);
        std::memcpy(&raw.Byte(kGUID), type.words, 16);
        raw.Raise(kOpen, id);
        server->ProcessClientEvents(5);
    }
    void Remove(int id)
    {
        raw.Raise(kRemove, id);
        server->ProcessClientEvents(5);
    }

    // Declared before raw because members are built in this order: raw maps an existing block and
    // throws if no server has made one. Destruction runs backwards, so the view goes before the
    // server.
    std::unique_ptr<QuorvelServer> server;
    RawRegistry raw;
};

} // namespace

TEST(RegistryStamp, AFreshRegistryIsStampedWhateverTheBlockHeldAndLostAtTheEnd)
{
    WaitUntilNoServerRuns();
    {
        RawRegistry old(true);
        // A new block would read as zeros by itself. With 0xAB everywhere, each 0 and -1 checked
        // below must have been written by the server.
        old.Fill(0, kSize, 0xAB);
    }
    auto server = StartServer();
    RawRegistry raw;
    EXPECT_EQ(raw.U32(kMagic), kLive);
    EXPECT_EQ(raw.I32(0), getpid());
    EXPECT_EQ(raw.I32(kCount), 0);
    EXPECT_EQ(raw.I32(kNextId), 0);
    // The OR is 0 only if all four bytes are, so one check covers the three requests and the
    // result.
    EXPECT_EQ(raw.Byte(kAdd) | raw.Byte(kRemove) | raw.Byte(kOpen) | raw.Byte(kResult), 0);
    for (int i = 0; i < 253; ++i) {
        ASSERT_EQ(raw.I32(Slot(i) + kSlotId), -1) << "slot " << i;
        ASSERT_EQ(raw.Byte(Slot(i) + kSlotName), 0) << "slot " << i;
    }
    // raw keeps its mapping after the name is removed, so the lost stamp can still be read here,
    // while a new mapping fails.
    server.reset();
    EXPECT_EQ(raw.U32(kMagic), kLost);
    EXPECT_THROW(RawRegistry(false), MemoryError) << "the block's name is removed";
}

TEST(RegistryStamp, ASecondServerLeavesALiveRegistryAloneButTakesOverAStaleOne)
{
    auto first = StartServer();
    RawRegistry raw;
    raw.Raise(kAdd);
    first->ProcessClientEvents(5);
    ASSERT_EQ(raw.I32(kCount), 1);

    try {
        // Refused although both servers would live in the same process, and before anything is
        // stamped: the count and slot 0 still hold the client added above.
        QuorvelServer second;
        FAIL() << "a second server started over a live registry";
    } catch (const ServerRunningError& e) {
        EXPECT_EQ(e.ProcessId(), getpid());
        EXPECT_EQ(std::string(e.what()), "QuorvelServer is already running (process " + std::to_string(getpid()) + ")");
    }
    EXPECT_EQ(raw.U32(kMagic), kLive);
    EXPECT_EQ(raw.I32(kCount), 1);
    EXPECT_EQ(raw.I32(Slot(0) + kSlotId), 0) << "the live registry is untouched";
    first.reset();

    // A block left by a server that died without clearing its magic, whether its process
    // number is free or another process has it by now (here this one, as when a later
    // program got the number).
    for (const int recorded : {Testing::DeadProcessId(), int(getpid())}) {
        // Has to come before the stale block is written. With this process's number and the live
        // magic, that block looks like a running server, and the wait would last its full 30
        // seconds. For the same reason the server below is built directly and not through
        // StartServer.
        WaitUntilNoServerRuns();
        RawRegistry stale(true);
        stale.SetI32(kMagic, std::int32_t(kLive));
        stale.SetI32(0, recorded);
        // The count of 7 belongs to clients of the dead server and must go back to 0, while the
        // next id of 41 must survive.
        stale.SetI32(kCount, 7);
        stale.SetI32(kNextId, 41);
        QuorvelServer next;
        EXPECT_EQ(stale.I32(0), getpid()) << "recorded " << recorded;
        EXPECT_EQ(stale.I32(kCount), 0);
        // A client of the dead server may still run with this block mapped: no client of
        // this server may get its id.
        EXPECT_EQ(stale.I32(kNextId), 41);
    }
}

// Another user on the machine made, locked and filled every shared-memory object under the
// names this user's system has (as a running system of theirs, or to lock everyone out):
// the server starts anyway, and its registry and locks are its own.
TEST(RegistryStamp, AnotherUsersObjectsUnderTheSystemsNamesNeitherStopNorReachTheServer)
{
    // Only root may change to another user id, so without it the test is skipped and not failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string stem = GetHostMemoryName();
    const std::vector<std::string> names = {Process::SharedBlockName(stem, kRegistryId),
                                            Process::SharedBlockName(stem, kMidiClientMemId), stem + "Start", GetClientLockName()};
    // The child writes one byte when all objects are made and locked; the parent starts no server
    // before that.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        // If the parent ends without killing the child, SIGALRM ends it after 20 seconds, so that
        // it does not hold its locks for good.
        alarm(20);  // watchdog
        close(ready[0]);
        // The group must change first: once the root user id is given up, setgid would be refused.
        if (setgid(64170) != 0 || setuid(64170) != 0)
            _exit(1);
        for (const std::string& name : names) {
            // The descriptor is left open, because closing the last one would release the flock
            // taken on the next line.
            const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ftruncate(fd, off_t(kSize)) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
                _exit(2);
            void* block = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (block == MAP_FAILED)
                _exit(3);
            // A process number that is alive and the live magic, in header order: read as a
            // registry, this would pass for a running server.
            const std::int32_t header[2] = {getpid(), std::int32_t(kLive)};
            std::memcpy(block, header, sizeof header);
        }
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(4);
        // The child must stay alive, since both its locks and its process number would be gone
        // with it.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that exits early makes the read
    // return 0. With the copy open, the read would wait forever.
    close(ready[1]);
    char byte = 0;
    const bool made = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    // Needed on both ways out of the test, as the child and the named objects outlive a failed
    // check. waitpid collects the killed child, and then the names are removed, which root may do
    // for another user's objects.
    auto cleanUp = [&] {
        kill(other, SIGKILL);
        waitpid(other, nullptr, 0);
        for (const std::string& name : names)
            shm_unlink(name.c_str());
    };
    if (!made) {
        cleanUp();
        FAIL() << "the other user could not make the objects";
    }

    // Caught here so that an exception from the server becomes a failure and cleanUp below still
    // runs.
    try {
        auto server = StartServer();
        RawRegistry raw;
        EXPECT_EQ(raw.I32(0), getpid()) << "the registry is this user's";
        EXPECT_EQ(raw.U32(kMagic), kLive);
        raw.Raise(kAdd);
        server->ProcessClientEvents(5);
        EXPECT_EQ(raw.I32(kCount), 1);
        Process::OSXMutex lock(GetClientLockName());
        EXPECT_TRUE(lock.Lock(100)) << "the client lock is this user's";
        lock.Unlock();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    cleanUp();
}

TEST(RegistryStamp, OfTwoServersStartedAtOnceExactlyOneRuns)
{
    WaitUntilNoServerRuns();
    for (int round = 0; round < 20; ++round) {
        // Declared inside the loop, so the server that won is destroyed at the end of its round
        // and the next round starts with none running.
        std::unique_ptr<QuorvelServer> servers[2];
        std::atomic<int> ready{0}, refused{0};
        auto start = [&](int i) {
            ++ready;
            // Each thread spins until both are here, so that the two constructors overlap as
            // closely as possible.
            while (ready.load() < 2) {
            }
            try {
                // Each thread writes its own element, so no lock is needed, and the joins make
                // both visible to the test's thread.
                servers[i] = std::make_unique<QuorvelServer>();
            } catch (const ServerRunningError&) {
                ++refused;
            }
        };
        std::thread a(start, 0), b(start, 1);
        a.join();
        b.join();
        // 0 would mean that two servers share one registry, 2 that they refused each other and
        // none runs.
        ASSERT_EQ(refused.load(), 1) << "round " << round;
        RawRegistry raw;
        EXPECT_EQ(raw.U32(kMagic), kLive) << "the refused one left the registry alone";
    }
}

TEST_F(Registry, RequestsRaisedTogetherAreServedOpenThenRemoveThenAddOnePerTick)
{
    const int id = AddClient(3);
    // The header has a single caller field, so the open and the remove below both refer to this
    // id. Their bytes are set directly, next to the add that is still pending.
    raw.Raise(kAdd, id);
    raw.Byte(kRemove) = 1;
    raw.Byte(kOpen) = 1;

    server->ProcessClientEvents(5);
    EXPECT_EQ(raw.Byte(kOpen), 0);
    EXPECT_EQ(raw.Byte(kRemove), 1);
    EXPECT_EQ(raw.Byte(kAdd), 1);
    EXPECT_EQ(raw.Byte(kResult), 0);
    // The open is served first, while the client still exists; after the remove it would find none
    // and fail.
    ASSERT_NE(server->GetClientByID(id), nullptr);
    EXPECT_TRUE(server->GetClientByID(id)->IsOpen());

    server->ProcessClientEvents(5);
    EXPECT_EQ(raw.Byte(kRemove), 0);
    EXPECT_EQ(raw.Byte(kAdd), 1);
    EXPECT_EQ(server->GetClientByID(id), nullptr);
    EXPECT_EQ(raw.I32(kCount), 0);

    server->ProcessClientEvents(5);
    EXPECT_EQ(raw.Byte(kAdd), 0);
    EXPECT_EQ(raw.Byte(kResult), 0);
    EXPECT_EQ(raw.I32(kCount), 1);
    // The first client had id 0 and the pending add took 1, which leaves 2. The remove had freed
    // slot 0, so the new client sits there.
    EXPECT_EQ(raw.I32(kNextId), 2);
    EXPECT_EQ(raw.I32(Slot(0) + kSlotId), 1);
}

TEST_F(Registry, TheAddAfter253ClientsIsAnsweredWithAFailure)
{
    // Gives out the ids 0 to 252 and fills every slot.
    for (int i = 0; i < 253; ++i)
        AddClient();
    EXPECT_EQ(raw.I32(kCount), 253);
    raw.Raise(kAdd);
    server->ProcessClientEvents(5);
    EXPECT_EQ(raw.Byte(kAdd), 0);
    EXPECT_EQ(raw.Byte(kResult), 1);
    EXPECT_EQ(raw.I32(kCount), 253);
    // The refused add does not use up an id: the next one stays 253.
    EXPECT_EQ(raw.I32(kNextId), 253);
    EXPECT_EQ(raw.I32(Slot(252) + kSlotId), 252);
}

TEST_F(Registry, IdsAreNeverReusedButFreedSlotsAre)
{
    AddClient(1, "Zero");
    AddClient(1, "One");
    AddClient(1, "Two");
    // Left behind by the client with id 1, so that the check below can tell a cleared slot from
    // one merely handed on.
    raw.SetText(Slot(1) + kSlotMfr, "Maker");
    Remove(1);
    EXPECT_EQ(raw.Byte(kResult), 0);
    EXPECT_EQ(raw.I32(Slot(1) + kSlotId), -1);
    EXPECT_EQ(raw.I32(kCount), 2);

    raw.Raise(kAdd);
    server->ProcessClientEvents(5);
    EXPECT_EQ(raw.I32(Slot(1) + kSlotId), 3) << "id 3 in the slot that id 1 had";
    EXPECT_EQ(raw.Text(Slot(1) + kSlotMfr, 261), "") << "the slot was cleared for its new client";
    EXPECT_EQ(raw.I32(kCount), 3);
    EXPECT_EQ(raw.I32(kNextId), 4);
}

TEST_F(Registry, WhatAClientWritesIntoItsSlotIdNeverMakesTwoClientsOfOneSlot)
{
    const int liar = AddClient(1, "Liar");
    const int slot = raw.SlotOf(liar);
    // -1 is the mark of a free slot. If the server trusted it, the next add would land here and
    // two clients would share one slot.
    raw.SetI32(Slot(slot) + kSlotId, -1);
    const int next = AddClient(1, "Next");
    EXPECT_NE(raw.SlotOf(next), slot) << "the slot is still the liar's";
    EXPECT_EQ(raw.I32(Slot(slot) + kSlotId), liar) << "its id was put back";
    EXPECT_EQ(raw.I32(kCount), 2);

    Remove(liar);
    EXPECT_EQ(server->GetClientByID(liar), nullptr);
    EXPECT_NE(server->GetClientByID(next), nullptr);
    EXPECT_EQ(raw.I32(kCount), 1) << "one quit takes the count down by one";
}

TEST_F(Registry, ARequestForASlotThatNamesAnotherProcessIsRefused)
{
    // A client of an earlier server carries the id of this server's client.
    const int id = AddClient(1);
    const int slot = raw.SlotOf(id);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = raw.Text(Slot(slot) + kSlotServerPath, 64);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Lets the server take in the connection before the slot is changed.
    Platform::RunLoop::Current().RunUntilIdle();

    raw.SetI32(Slot(slot) + kSlotPid, getpid() + 1);  // the slot names another process
    Remove(id);
    EXPECT_EQ(raw.Byte(kResult), 1);
    EXPECT_NE(server->GetClientByID(id), nullptr);
    Open(id);
    EXPECT_EQ(raw.Byte(kResult), 1);
    EXPECT_FALSE(server->GetClientByID(id)->IsOpen());

    // Only the process number is put back, and the same remove now succeeds, so the number alone
    // caused both refusals.
    raw.SetI32(Slot(slot) + kSlotPid, getpid());
    Remove(id);
    EXPECT_EQ(raw.Byte(kResult), 0);
    EXPECT_EQ(server->GetClientByID(id), nullptr);
    close(socket);
}

TEST_F(Registry, RemoveAndOpenRequestsThatFindNoClient)
{
    // The two requests differ: a remove for an unknown id succeeds, as the client is gone either
    // way, while an open has nothing to work on and answers 1.
    Remove(5);
    EXPECT_EQ(raw.Byte(kRemove), 0);
    EXPECT_EQ(raw.Byte(kResult), 0) << "a remove with no clients succeeds";
    EXPECT_EQ(raw.I32(kCount), 0);

    AddClient();
    Remove(9);
    EXPECT_EQ(raw.Byte(kResult), 0);
    EXPECT_EQ(raw.I32(kCount), 1) << "nothing else was removed";

    Open(9);
    EXPECT_EQ(raw.Byte(kOpen), 0);
    EXPECT_EQ(raw.Byte(kResult), 1) << "an open for an id without proxy fails";
}

TEST_F(Registry, ASecondOpenRequestDoesNotOpenTheClientAgain)
{
    const int id = AddClient(2);
    Open(id, "First");
    ASSERT_EQ(raw.Byte(kResult), 0);
    Open(id, "Second");
    EXPECT_EQ(raw.Byte(kOpen), 0);
    EXPECT_EQ(raw.Byte(kResult), 0);
    // The second request is answered with success, but the name it carried is not taken over.
    EXPECT_EQ(server->GetClientByID(id)->GetFileName(), "First");
}

TEST_F(Registry, TextsWrittenByClientsAreReadWithTheirBounds)
{
    const int id = AddClient(4);
    // The byte offset of the slot and not its index, ready for adding the field offsets.
    const std::size_t slot = Slot(raw.SlotOf(id));
    // Each fill covers its field to the last byte and leaves no terminator, so a reader without a
    // bound would run into the next field.
    raw.Fill(slot + kSlotName, 261, 'N');
    raw.Fill(slot + kSlotMfr, 261, 'M');
    raw.Fill(slot + kSlotType, 33, 'T');
    raw.Fill(kFileName, 265, 'F');
    const Quorvel::GUID type("{11111111-2222-3333-4444-555555555555}");
    std::memcpy(&raw.Byte(kGUID), type.words, 16);
    raw.Raise(kOpen, id);
    server->ProcessClientEvents(5);
    ASSERT_EQ(raw.Byte(kResult), 0);

    // Of the 265 bytes filled, 261 are taken as the file name.
    EXPECT_EQ(server->GetClientByID(id)->GetFileName(), std::string(261, 'F'));
    EXPECT_EQ(server->GetClientByID(id)->GetUniqueID(), type);
    const auto infos = server->GetAllClientInfo();
    ASSERT_EQ(infos.size(), 1u);
    // The slot texts keep their last byte for the terminator: 261 bytes give 260 characters, and
    // the 33 of the type give 32.
    EXPECT_EQ(infos[0].clientName, std::string(260, 'N'));
    EXPECT_EQ(infos[0].mfrName, std::string(260, 'M'));
    EXPECT_EQ(infos[0].typeName, std::string(32, 'T'));
    EXPECT_EQ(infos[0].id, id);
    EXPECT_EQ(infos[0].numParameters, 4);
}

TEST_F(Registry, EachClientGetsAPrivateServerSocketThatGoesWithIt)
{
    const int id = AddClient();
    const std::string path = raw.Text(Slot(raw.SlotOf(id)) + kSlotServerPath, 64);
    ASSERT_EQ(path.size(), SocketPathPrefix().size() + 45);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(path.rfind(SocketPathPrefix() + "{", 0), 0u);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Read and write for the owner only, so other ordinary users cannot connect.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);

    Remove(id);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket file goes with the client";
}

TEST_F(Registry, ClientsShownInBrowsersComeFirstAndHiddenOnesAreNotListed)
{
    // One client for each reason to be hidden: no parameters, the name of the third, the ReWire
    // GUID of the fourth. Only the second is listed.
    const int none = AddClient(0, "NoParameters");
    const int synth = AddClient(2, "Synth");
    const int hidden = AddClient(5, "Klopfgeist");
    const int rewire = AddClient(4, "Transport");
    Open(rewire, "ReWire", "{8DA8E7E9-8777-416b-A11F-88462113D258}");
    Open(synth);

    EXPECT_EQ(server->FindReWireTransport(), server->GetClientByID(rewire));
    EXPECT_EQ(server->GetNumActiveClients(), 1);
    EXPECT_TRUE(server->ShouldListClientInBrowser(0));
    for (int position = 1; position < 4; ++position)
        EXPECT_FALSE(server->ShouldListClientInBrowser(position));
    const auto infos = server->GetAllClientInfo();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].clientName, "Synth");
    EXPECT_EQ(infos[0].id, synth);

    // The hidden ones keep their order behind the shown one.
    raw.SetI32(Slot(raw.SlotOf(none)) + kSlotParams, 1);
    // Has the server order its clients by the parameter count just changed. The order is then
    // synth, none, and the two hidden ones behind them.
    server->SortClients();
    EXPECT_TRUE(server->ShouldListClientInBrowser(0));
    EXPECT_TRUE(server->ShouldListClientInBrowser(1));
    const auto after = server->GetAllClientInfo();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, synth);
    EXPECT_EQ(after[1].id, none);
    EXPECT_NE(server->GetClientByID(hidden), nullptr);
}

TEST_F(Registry, AClientWhoseProcessDiedIsRemovedWithinElevenTicks)
{
    const int first = AddClient(1);
    const int second = AddClient(1);
    const int alive = AddClient(1);
    // Their processes connected and died; the slots still name this live process.
    for (const int id : {first, second})
        ASSERT_GT(Testing::DeadPeerOf(raw.Text(Slot(raw.SlotOf(id)) + kSlotServerPath, 64)), 0);
    Platform::RunLoop::Current().RunUntilIdle();
    // Each add ran one tick of the pass: the clients' liveness counters differ, so let
    // every counter come round once and start from the same tick.
    for (int tick = 0; tick < 11 && server->GetClientByID(first); ++tick)
        server->ProcessClientEvents(5);
    ASSERT_EQ(server->GetClientByID(first), nullptr) << "found within 11 ticks";
    EXPECT_EQ(raw.I32(Slot(0) + kSlotId), -1);
    for (int tick = 0; tick < 11 && server->GetClientByID(second); ++tick)
        server->ProcessClientEvents(5);
    EXPECT_EQ(server->GetClientByID(second), nullptr);
    EXPECT_NE(server->GetClientByID(alive), nullptr);
    // Both dead clients were counted down, as with an ordinary remove.
    EXPECT_EQ(raw.I32(kCount), 1);
}

TEST_F(Registry, ClosingAllClientsFreesTheirSlotsAndLeavesTheCount)
{
    AddClient();
    AddClient();
    server->CloseAllClients();
    EXPECT_EQ(raw.I32(Slot(0) + kSlotId), -1);
    EXPECT_EQ(raw.I32(Slot(1) + kSlotId), -1);
    // Unlike a remove, closing all clients does not lower the count, although both slots are free
    // again.
    EXPECT_EQ(raw.I32(kCount), 2);
    EXPECT_EQ(server->GetClientByID(0), nullptr);
}

TEST(RegistryConstants, TheReWireIdIsItsText)
{
    EXPECT_EQ(REWIRE_ID, Quorvel::GUID("{8DA8E7E9-8777-416b-A11F-88462113D258}"));
}
