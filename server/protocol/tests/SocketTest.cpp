// Both queue ends on real sockets, each against a peer that speaks raw bytes.
#include "SDK/include/GUID.h"
#include "platform/core/RunLoop.h"
#include "server/protocol/HeteroQueueReader.h"
#include "server/protocol/HeteroQueueWriter.h"
#include "server/protocol/QueueInfo.h"
#include "server/protocol/QueueReader.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// Puts the type and the length in front of the payload. The length is a single byte, so a payload
// has to stay within 255 bytes.
Bytes Frame(std::uint8_t type, Bytes payload)
{
    payload.insert(payload.begin(), {type, std::uint8_t(payload.size())});
    return payload;
}

// A text field as it lies in a record: the characters, then zeros up to size. The text must not be
// longer than size, because its full length is copied.
Bytes Text(const char* text, std::size_t size)
{
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(), text, std::strlen(text));
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Runs this thread's loop until done() holds; false after 5 s (a watchdog, not a wait).
template <class Done>
bool PumpUntil(Done done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The condition is tested before the first turn, so one that already holds runs nothing. The
    // ends under test do socket work on this thread's loop, which is why waiting here means
    // running it.
    while (!done()) {
        Platform::RunLoop::Current().RunOnce(10);
        if (Clock::now() > deadline)
            return false;
    }
    return true;
}

sockaddr_un Address(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the zeroed field, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A blocking client socket connected to path; -1 when the connection is refused.
int RawConnect(const std::string& path)
{
    // A UNIX connect completes once the connection is queued at the listener, before it is
    // accepted. A test can therefore connect here first and run the reader's loop afterwards on
    // the same thread.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendAll(int fd, const Bytes& bytes)
{
    // A failed ASSERT leaves this helper, not the test that called it; the test goes on with the
    // failure recorded.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// Reads until count bytes arrived, the peer closed, or a second passed.
Bytes ReadBytes(int fd, std::size_t count)
{
    Bytes bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (bytes.size() < count && Clock::now() < deadline) {
        pollfd polled{fd, POLLIN, 0};
        if (poll(&polled, 1, 50) <= 0)
            continue;
        unsigned char piece[4096];
        // Asks for no more than is still missing, so the bytes of a following frame stay in the
        // socket for the next call.
        const ssize_t n = recv(fd, piece, std::min(sizeof piece, count - bytes.size()), 0);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), piece, piece + n);
    }
    return bytes;
}

// The far end of a writer: a listening socket whose path it publishes on request.
class RawPeer {
public:
    // The socket listens from construction on, while the info stays untouched until Publish. A
    // writer that finds no path is thus kept apart from one that finds nobody listening.
    explicit RawPeer(QueueInfo& info) : m_Info(info), m_Path(NewSocketPath())
    {
        m_Listener = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = Address(m_Path);
        EXPECT_EQ(bind(m_Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_Listener, 4), 0);
    }
    ~RawPeer()
    {
        CloseConnection();
        if (m_Listener >= 0)
            close(m_Listener);
        // Closing a bound socket leaves its file in place, so it is removed by name.
        unlink(m_Path.c_str());
    }
    void Publish() { WriteQueuePath(m_Info, m_Path); }
    // A listening socket polls readable while a connection waits; the zero timeout makes this a
    // look without waiting.
    bool HasPendingConnection() const
    {
        pollfd polled{m_Listener, POLLIN, 0};
        return poll(&polled, 1, 0) > 0;
    }
    // Accepts once and hands out the same descriptor afterwards. The listener blocks, so this is
    // called when the writer has already connected.
    int Accept()
    {
        if (m_Connection < 0)
            m_Connection = accept(m_Listener, nullptr, nullptr);
        return m_Connection;
    }
    void CloseConnection()
    {
        if (m_Connection >= 0)
            close(m_Connection);
        m_Connection = -1;
    }
    void CloseAll()
    {
        CloseConnection();
        close(m_Listener);
        // Keeps the destructor from closing the same number again, which may by then stand for
        // another descriptor.
        m_Listener = -1;
    }

private:
    // Held by reference, so the info must outlive the peer.
    QueueInfo& m_Info;
    std::string m_Path;
    int m_Listener = -1;
    int m_Connection = -1;
};

// Clears the padding along with the members. CheckBothWays compares whole records byte by byte,
// and leftover padding, such as the three bytes after the text of a ParamEvent, would make it fail
// at random.
template <class T>
T Zeroed()
{
    T record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    return record;
}

// The record has exactly the payload's bytes, a writer sends it as one frame of them,
// and a reader turns the same frame back into the record.
template <class T>
void CheckBothWays(const char* name, const T& record, const Bytes& payload)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(payload.size(), sizeof(T));
    EXPECT_EQ(Bytes(reinterpret_cast<const unsigned char*>(&record), reinterpret_cast<const unsigned char*>(&record) + sizeof(T)),
              payload)
        << "layout";

    QueueInfo peerInfo{};
    RawPeer peer(peerInfo);
    peer.Publish();
    HeteroQueueWriter writer(peerInfo);
    ASSERT_TRUE(writer.Push(record));
    // Two header bytes come on top of the record: a ParamHint of 8 bytes arrives as 10.
    EXPECT_EQ(ReadBytes(peer.Accept(), sizeof(T) + 2), Frame(T::kType, payload));

    QueueInfo readerInfo{};
    HeteroQueueReader reader(readerInfo);
    // Tells the reader to expect T. It has to happen before the loop parses the client's frame,
    // because frames of a type nobody expects are skipped.
    QueueReader<T> typed(reader);
    const int client = RawConnect(ReadQueuePath(readerInfo));
    ASSERT_GE(client, 0);
    SendAll(client, Frame(T::kType, payload));
    ASSERT_TRUE(PumpUntil([&] { return typed.Poll(); }));
    T received;
    ASSERT_TRUE(typed.Take(received));
    EXPECT_EQ(std::memcmp(&received, payload.data(), sizeof(T)), 0);
    close(client);
}

} // namespace

TEST(SocketProtocol, EachRecordTravelsAsItsExactBytesBothWays)
{
    auto request = Zeroed<ParamRequest>();
    request.index = 5;
    request.value = 0.5f;
    // Eight different bytes, so the payload's 8, 7, 6 down to 1 show both the little-endian order
    // and the place of the field at offset 8.
    request.time = 0x0102030405060708ull;
    CheckBothWays("ParamRequest", request,
                  {5, 0, 0, 0, 0, 0, 0, 0x3F, 8, 7, 6, 5, 4, 3, 2, 1});

    auto event = Zeroed<ParamEvent>();
    event.index = 7;
    event.kind = 1;
    event.value = 0.25f;
    SetValueText(event, "1.50");
    CheckBothWays("ParamEvent", event, Join({{7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3E}, Text("1.50", 33), {0, 0, 0}}));

    // Type 6 takes four bytes, the two arguments one each, then two bytes of padding bring the
    // value to offset 8, where -1 is four bytes of 0xFF.
    CheckBothWays("UIEvent", MakeUIEvent(6, 1, 2, -1, "AB"),
                  Join({{6, 0, 0, 0, 1, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, Text("AB", 39), {0}}));

    CheckBothWays("TransportEvent", TransportEvent{2, 1.0f}, {2, 0, 0, 0, 0, 0, 0x80, 0x3F});

    // 300 is 0x12C, sent low byte first as 0x2C and 1.
    CheckBothWays("ParamInfoRequest", ParamInfoRequest{300}, {0x2C, 1, 0, 0});

    // The name takes 33 bytes and three of padding, so min starts at offset 36; -10 is there as F6
    // FF FF FF.
    auto info = Zeroed<ParamInfoEvent>();
    info.info.SetName("Gain");
    info.info.min = -10;
    info.info.max = 10;
    info.info.step = 0;
    info.index = 9;
    CheckBothWays("ParamInfoEvent", info,
                  Join({Text("Gain", 33), {0, 0, 0}, {0xF6, 0xFF, 0xFF, 0xFF}, {10, 0, 0, 0}, {0, 0, 0, 0}, {9, 0, 0, 0}}));

    CheckBothWays("ParamHint", ParamHint{3, 8}, {3, 0, 0, 0, 8, 0, 0, 0});
}

TEST(SocketProtocol, AReaderPublishesAPrivateFreshPathAndRemovesItsFile)
{
    QueueInfo info{};
    std::string path;
    {
        HeteroQueueReader reader(info);
        path = ReadQueuePath(info);
        EXPECT_EQ(path, reader.Path());
        // 45 is the GUID with its braces, 38 characters, and the 7 of ".socket".
        ASSERT_EQ(path.size(), SocketPathPrefix().size() + 45);
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the path begins with the prefix and a brace.
        EXPECT_EQ(path.rfind(SocketPathPrefix() + "{", 0), 0u);
        EXPECT_EQ(path.substr(path.size() - 7), ".socket");
        Quorvel::GUID guid;
        EXPECT_TRUE(Quorvel::GUID::Parse(path.substr(SocketPathPrefix().size(), 38).c_str(), guid));
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        QueueInfo other{};
        HeteroQueueReader second(other);
        EXPECT_NE(ReadQueuePath(other), path) << "every reader has a path of its own";
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the socket file is removed with the reader";
}

TEST(SocketProtocol, OnlyTheFirstConnectionIsServedAndLaterOnesAreClosed)
{
    QueueInfo info{};
    HeteroQueueReader reader(info);
    QueueReader<TransportEvent> transports(reader);
    const std::string path = ReadQueuePath(info);
    const int first = RawConnect(path);
    const int second = RawConnect(path);  // pending before the reader's loop ran
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // The two frames carry different transports, 1 and 2. A collapse merges equal transports but
    // not these, so a message from the second connection would show up as a second entry at the
    // end.
    SendAll(first, Frame(3, {1, 0, 0, 0, 0, 0, 0, 0}));
    SendAll(second, Frame(3, {2, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(PumpUntil([&] { return transports.Poll(); }));
    EXPECT_TRUE(ReadBytes(second, 1).empty()) << "the second connection is closed, not left open";

    const int third = RawConnect(path);
    EXPECT_LT(third, 0) << "nobody listens once the peer is served";
    if (third >= 0)
        close(third);

    // Lets the loop finish what is still pending before the result is counted; otherwise a late
    // message could be missed.
    Platform::RunLoop::Current().RunUntilIdle();
    const auto all = transports.Collapse();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].transport, 1);
    close(first);
    close(second);
}

TEST(SocketProtocol, APeerOfAnotherUserIsRefusedAndDoesNotTakeThePlaceOfTheRealOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QueueInfo info{};
    HeteroQueueReader reader(info);
    QueueReader<TransportEvent> transports(reader);
    const std::string path = ReadQueuePath(info);

    // As user 65534: 0 when the connection is refused, 1 when connected and then
    // closed by the reader, 2 otherwise.
    auto foreignPeer = [&] {
        const pid_t child = fork();
        // The child leaves by _exit on each path, so it runs no destructors of the objects it
        // shares with the parent by copy, among them the reader that would remove the socket file.
        if (child == 0) {
            alarm(5);  // watchdog
            // The group goes first: after setuid the process no longer has the right to change it.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            const int fd = RawConnect(path);
            // Connecting needs write permission on the socket file, so mode 0600 shows up as
            // EACCES. Any other error is reported as 2 and fails the test.
            if (fd < 0)
                _exit(errno == EACCES ? 0 : 2);
            const Bytes frame = Frame(3, {6, 0, 0, 0, 0, 0, 0, 0});
            send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
            unsigned char byte;
            const ssize_t n = recv(fd, &byte, 1, 0);
            // A close by the reader arrives as end of stream, or as ECONNRESET when it closes with
            // the frame still unread. Both count as refused after connecting.
            _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 1 : 2);
        }
        int status = -1;
        // The reader refuses the peer from this thread's loop. A blocking waitpid would stop the
        // loop and leave the child in recv until its alarm, hence WNOHANG inside the pump.
        EXPECT_TRUE(PumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    EXPECT_EQ(foreignPeer(), 0) << "the socket file is private to its user";
    // With mode 0666 the file no longer keeps the other user out, so the second run reaches the
    // check of the peer's credentials.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(foreignPeer(), 1) << "with the file opened up, the peer check still closes the connection";

    // The refused peer sent transport 6 and this one sends 1. A single event with transport 1
    // shows both that the frame was dropped and that the reader went on listening after the
    // refusal.
    const int client = RawConnect(path);
    ASSERT_GE(client, 0);
    SendAll(client, Frame(3, {1, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(PumpUntil([&] { return transports.Poll(); }));
    const auto all = transports.Collapse();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].transport, 1) << "nothing of the refused peer was parsed";
    close(client);
}

// The peer's socket went and another user bound the published path (the file of /tmp is
// free once the peer removed it): the writer sends that user nothing.
TEST(SocketProtocol, AWriterSendsNothingToASocketOfAnotherUserAtThePublishedPath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string path = NewSocketPath();
    // The child writes one byte when its socket listens, and the parent waits for that byte before
    // it makes the writer.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // As user 65534: exits with the count of bytes it received (at most 100).
    const pid_t child = fork();
    if (child == 0) {
        alarm(5);  // watchdog
        close(ready[0]);
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = Address(path);
        if (setgid(65534) != 0 || setuid(65534) != 0 ||
            bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            chmod(path.c_str(), 0666) != 0 || listen(listener, 4) != 0)
            _exit(200);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(201);
        pollfd polled{listener, POLLIN, 0};
        // No connection within 1.5 s counts as nothing received, the result that the test wants.
        if (poll(&polled, 1, 1500) <= 0)
            _exit(0);
        const int fd = accept(listener, nullptr, nullptr);
        const Bytes got = ReadBytes(fd, 100);
        unlink(path.c_str());
        // The count stays at 100 or below, so it cannot be taken for the setup failures 200 and
        // 201.
        _exit(int(got.size()));
    }
    // While the parent held this end open, its read could not see end of file if the child quit
    // early, and would wait for ever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other user's socket did not come up";
    close(ready[0]);

    QueueInfo info{};
    WriteQueuePath(info, path);
    HeteroQueueWriter writer(info);
    EXPECT_FALSE(writer.Push(TransportEvent{1, 0.5f}));
    // The second push shows that the refusal holds beyond the first attempt.
    EXPECT_FALSE(writer.Push(TransportEvent{2, 0.5f}));
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bytes reached the other user's socket";
    // The child removes the file after accepting a connection, but not when its poll times out, so
    // the expected outcome leaves it to be removed here.
    unlink(path.c_str());
}

TEST(SocketProtocol, APeerThatClosesLeavesItsMessagesAndNoBusySource)
{
    QueueInfo info{};
    HeteroQueueReader reader(info);
    QueueReader<ParamHint> hints(reader);
    const int client = RawConnect(ReadQueuePath(info));
    // The unfinished frame announces 8 payload bytes and brings one, so it must not yield a hint.
    SendAll(client, Join({Frame(6, {1, 0, 0, 0, 2, 0, 0, 0}), Bytes{6, 8, 1}}));  // the second frame unfinished
    close(client);
    ASSERT_TRUE(PumpUntil([&] { return !reader.IsConnected() && hints.Poll(); }));
    int handled = 0;
    // A socket whose peer has closed stays readable. If it were left in the loop, each turn would
    // find it ready again and the count would run up to 1000.
    while (Platform::RunLoop::Current().RunOnce(0) && handled < 1000)
        ++handled;
    EXPECT_LT(handled, 1000) << "a closed connection must leave the run loop";
    const auto all = hints.Collapse();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].hint, 2);
}

TEST(SocketProtocol, AWriterSendsNothingUntilThePeerPublishedItsPath)
{
    QueueInfo info{};
    RawPeer peer(info);
    HeteroQueueWriter writer(info);
    EXPECT_FALSE(writer.Push(ParamInfoRequest{1}));
    EXPECT_FALSE(writer.IsConnected());
    EXPECT_FALSE(peer.HasPendingConnection());

    peer.Publish();
    EXPECT_TRUE(writer.Push(ParamInfoRequest{2})) << "the first push after publication connects";
    // Type 4, length 4 and index 2: the push refused before publication was not kept and sent
    // later.
    EXPECT_EQ(ReadBytes(peer.Accept(), 6), (Bytes{4, 4, 2, 0, 0, 0}));
}

TEST(SocketProtocol, AWriterWhosePeerIsGoneFailsWithoutASignal)
{
    QueueInfo info{};
    RawPeer peer(info);
    peer.Publish();
    HeteroQueueWriter writer(info);
    // No push has happened yet, so the writer connected when it was constructed, the path being
    // published by then.
    ASSERT_GE(peer.Accept(), 0);
    // The listener goes too, so the pushes that follow cannot succeed by connecting again.
    peer.CloseAll();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writer.Push(TransportEvent{0, 1.0f})) << "and the process is still here: no SIGPIPE";
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(writer.Push(TransportEvent{0, 1.0f}));
    const std::string said = testing::internal::GetCapturedStderr();
    // All 101 pushes fail, yet the loss is reported once. The number 32 in the message is EPIPE on
    // Linux.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line for the lost connection:\n" << said;
    EXPECT_NE(said.find("Push error: 32"), std::string::npos) << said;
}

TEST(SocketProtocol, FramesGoOutWholeFromSeveralThreadsAndWhenTheSocketIsFull)
{
    QueueInfo info{};
    RawPeer peer(info);
    peer.Publish();
    HeteroQueueWriter writer(info);
    const int connection = peer.Accept();
    ASSERT_GE(connection, 0);

    HeteroQueueParser parser;
    parser.Expect(UIEvent::kType);
    std::size_t received = 0;
    auto drain = [&](int waitMs) {
        unsigned char piece[4096];
        pollfd polled{connection, POLLIN, 0};
        // waitMs is the silence that ends the drain, not its total length. Reads of up to 4096
        // bytes cut the 54-byte frames at arbitrary places, which the parser has to join.
        while (poll(&polled, 1, waitMs) > 0) {
            const ssize_t n = recv(connection, piece, sizeof piece, MSG_DONTWAIT);
            if (n <= 0)
                break;
            parser.ParseData(int(n), piece);
            received += std::size_t(n);
        }
    };

    // Two senders while the peer reads.
    std::atomic<int> sent{0};
    // The tag travels in arg1 and the running number in value, so the check at the end can follow
    // the order of one sender however the threads interleave.
    auto sender = [&](std::uint8_t tag) {
        for (int i = 0; i < 300; ++i)
            sent += writer.Push(MakeUIEvent(5, tag, 0, i, "frame")) ? 1 : 0;
    };
    std::thread a(sender, 1), b(sender, 2);
    std::atomic<bool> done{false};
    // A third thread waits for the senders, because this one has to keep reading: joining them
    // here would let the socket fill and make their pushes fail.
    std::thread joiner([&] {
        a.join();
        b.join();
        done = true;
    });
    while (!done)
        drain(5);
    joiner.join();
    // Takes what was sent between the last drain and the end of the senders, so that the next
    // phase starts with an empty socket.
    drain(50);

    // The peer stops reading: pushes succeed until the socket is full, then fail whole.
    int accepted = 0;
    while (writer.Push(MakeUIEvent(5, 3, 0, accepted, "frame")) && accepted < 100000)
        ++accepted;
    EXPECT_FALSE(writer.Push(MakeUIEvent(5, 3, 0, -1, "frame")));
    sent += accepted;
    drain(50);

    // received counts raw bytes, 54 for a frame. A fragment of a refused frame would add bytes
    // that no successful push accounts for.
    EXPECT_EQ(received, std::size_t(sent) * (2 + sizeof(UIEvent))) << "no part of a failed frame went out";
    // Indexed by the tag, 1 to 3. The running numbers start at 0, so -1 lets the first frame pass
    // as an increase.
    int lastOf[4] = {-1, -1, -1, -1};
    int count = 0;
    UIEvent event;
    while (parser.Read(event)) {
        ++count;
        ASSERT_GE(event.arg1, 1);
        ASSERT_LE(event.arg1, 3);
        // A push that found the socket full for 10 ms dropped its frame, so gaps are allowed.
        EXPECT_GT(event.value, lastOf[event.arg1]) << "each sender's frames arrive whole and in order";
        lastOf[event.arg1] = event.value;
        EXPECT_STREQ(event.text, "frame");
    }
    EXPECT_EQ(count, sent.load());
}

TEST(SocketProtocol, AWriterWithABacklogKeepsWhatDoesNotFitAndSendsItInOrderAsThePeerReads)
{
    QueueInfo info{};
    RawPeer peer(info);
    peer.Publish();
    HeteroQueueWriter writer(info, 64 * 1024);
    const int connection = peer.Accept();
    ASSERT_GE(connection, 0);

    // Far more than the socket holds, and not a single wait.
    constexpr int kFrames = 4000;
    const auto start = Clock::now();
    // A frame has 6 bytes, so 4000 of them make 24000 and would fit the backlog of 65536 even if
    // the socket took none. Not one push may fail.
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(writer.Push(ParamInfoRequest{i})) << i;
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_GT(writer.BacklogSize(), 0u);

    HeteroQueueParser parser;
    QueueReader<ParamInfoRequest> requests(parser);
    std::vector<int> got;
    // Pumping gives the writer its turns to send the backlog, while the condition reads 100 bytes
    // at a time: 16 frames and 4 bytes of the next, so frames are cut again and again.
    ASSERT_TRUE(PumpUntil([&] {
        unsigned char piece[100];  // a slow reader: a little at a time
        const ssize_t n = recv(connection, piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0)
            parser.ParseData(int(n), piece);
        ParamInfoRequest request;
        while (requests.Take(request))
            got.push_back(request.index);
        return got.size() == std::size_t(kFrames);
    }));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(got[std::size_t(i)], i);
    EXPECT_EQ(writer.BacklogSize(), 0u);
    EXPECT_FALSE(writer.HasOverflowed());

    // A peer that reads no more: refused at the bound, and marked.
    int accepted = 0;
    // The limit on the count ends the loop if the writer accepts without bound; the checks below
    // then fail instead of the test hanging.
    while (writer.Push(ParamInfoRequest{accepted}) && accepted < 1000000)
        ++accepted;
    EXPECT_TRUE(writer.HasOverflowed());
    EXPECT_LE(writer.BacklogSize(), 64u * 1024);
}

TEST(SocketProtocol, AClientsWriterLosesNothingToABusyPeerAndSendsWhatWaitsAtItsNextPushOrFlush)
{
    QueueInfo info{};
    RawPeer peer(info);
    peer.Publish();
    // A client's threads belong to its host: no run loop of this thread ever runs here.
    std::unique_ptr<HeteroQueueWriter> writer;
    std::thread([&] {
        writer = std::make_unique<HeteroQueueWriter>(info, 16 * 1024, HeteroQueueWriter::Drain::OnPush);
    }).join();
    const int connection = peer.Accept();
    ASSERT_GE(connection, 0);

    // The peer reads nothing meanwhile (a server in a device scan): far more frames than
    // the socket holds, none refused and none waited for.
    constexpr int kFrames = 1500;
    // The capture runs from here to the end, so the single line expected there also shows that
    // mere waiting in the backlog is not reported.
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    std::thread([&] {
        for (int i = 0; i < kFrames; ++i)
            EXPECT_TRUE(writer->Push(ParamInfoRequest{i})) << i;
    }).join();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_GT(writer->BacklogSize(), 0u);

    // The peer reads again: what waits goes out at the flushes, first and in order.
    HeteroQueueParser parser;
    QueueReader<ParamInfoRequest> requests(parser);
    std::vector<int> got;
    const auto take = [&] {
        unsigned char piece[4096];
        // Reads until the socket is empty; MSG_DONTWAIT then makes recv return -1 and ends the
        // loop.
        for (ssize_t n; (n = recv(connection, piece, sizeof piece, MSG_DONTWAIT)) > 0;)
            parser.ParseData(int(n), piece);
        ParamInfoRequest request;
        while (requests.Take(request))
            got.push_back(request.index);
    };
    // Reading first makes the room that the flush fills. The number of rounds is bounded, so a
    // writer that stops sending fails the size check below instead of hanging.
    for (int round = 0; round < 10000 && got.size() < std::size_t(kFrames); ++round) {
        take();
        writer->Flush();
    }
    ASSERT_EQ(got.size(), std::size_t(kFrames));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(got[std::size_t(i)], i);
    EXPECT_TRUE(writer->Flush()) << "nothing waits";

    // A peer that reads nothing for good: frames are refused at the bound, said once, and
    // taken again once it reads; the connection is kept.
    int accepted = 0;
    while (writer->Push(ParamInfoRequest{kFrames + accepted}) && accepted < 1000000)
        ++accepted;
    // The loop above ended on a refused push and this is another. Unlike the loop-drained writer
    // of the test before, this one must not be marked as overflowed, because it goes on with the
    // same connection.
    EXPECT_FALSE(writer->Push(ParamInfoRequest{-1}));
    EXPECT_FALSE(writer->HasOverflowed());
    EXPECT_LE(writer->BacklogSize(), 16u * 1024);
    for (int round = 0; round < 10000 && !writer->Flush(); ++round)
        take();
    EXPECT_TRUE(writer->Push(ParamInfoRequest{-2})) << "taken again";
    take();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the peer reads nothing"), std::string::npos) << said;
    // The first 1500, the accepted ones and the final -2. A refused frame that slipped through,
    // such as -1, would make the list longer.
    ASSERT_EQ(got.size(), std::size_t(kFrames + accepted + 1));
    for (int i = 0; i < accepted; ++i)
        ASSERT_EQ(got[std::size_t(kFrames + i)], kFrames + i) << "the refused frames left no gap among the kept";
    EXPECT_EQ(got.back(), -2);
}

TEST(SocketProtocol, AReaderWhoseQueuesAreFullLeavesThePeersBytesInTheSocketUntilResumed)
{
    QueueInfo info{};
    HeteroQueueReader reader(info);
    reader.SetQueueLimit(16);
    QueueReader<ParamHint> hints(reader);
    const int client = RawConnect(ReadQueuePath(info));
    Bytes all;
    constexpr int kFrames = 2000;
    // The index is split over two bytes, low byte first: 300 becomes 0x2C and 1.
    for (int i = 0; i < kFrames; ++i)
        all = Join({all, Frame(6, {std::uint8_t(i), std::uint8_t(i >> 8), 0, 0, 1, 0, 0, 0})});
    // This blocking send runs on the thread that also runs the reader, so all 20000 bytes have to
    // fit into the socket before the loop turns.
    SendAll(client, all);
    ASSERT_TRUE(PumpUntil([&] { return reader.IsPaused(); }));
    EXPECT_TRUE(reader.IsFull());

    std::vector<int> got;
    ASSERT_TRUE(PumpUntil([&] {
        ParamHint hint;
        std::size_t held = 0;
        while (hints.Take(hint)) {
            got.push_back(hint.index);
            ++held;
        }
        // What one read of the socket brings beyond the limit, and no more.
        EXPECT_LE(held, 16u + 1024 / 10 + 1);
        // Called when the queue has been emptied. Without it the reader stays paused with the rest
        // of the bytes in the socket, and the pump would run into its time limit.
        reader.Resume();
        return got.size() == std::size_t(kFrames);
    }));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(got[std::size_t(i)], i);
    close(client);
}
