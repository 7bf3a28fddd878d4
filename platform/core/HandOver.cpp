/*
 * Passes a program's arguments to an instance already running, over a Unix stream socket. Give
 * connects, sends the start word and the arguments, each ended by a zero byte, and closes its
 * sending side; that end of stream tells the listener that the request is complete. On the
 * listening side the run loop calls Accept for new connections and Read for their data, and Read
 * answers before it passes the arguments to the receiver. Both sides check that the folder is
 * private and that the other end runs as the same user.
 */
#include "platform/core/HandOver.h"

#include "platform/core/RunLoop.h"
#include "platform/core/RuntimeFolder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

namespace Platform {
namespace {

// Connections served at once, and how long one may take to send its request: a start
// sends at once, so anything slower is not one.
constexpr std::size_t kMaxPeers = 4;
constexpr int kPeerMs = 2000;
// A request starts with this; a connection that only looks whether anybody listens
// sends nothing.
constexpr char kStart[] = "start";
constexpr char kTaken[] = "ok\n";

// "/run/a/sock" gives "/run/a"; a path with no slash, or with its only slash in front, gives an
// empty string.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The address of the path; false when it does not fit.
bool Address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the closing zero needs a byte.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies these credentials, so the peer cannot state a user of its own choosing.
bool PeerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

// "start\0a\0b\0" -> {"a", "b"}; false when it is not a request.
bool Split(const std::string& request, std::vector<std::string>& args)
{
    // sizeof counts the closing zero, so six bytes are compared and "starter" does not pass for
    // "start".
    if (request.compare(0, sizeof kStart, kStart, sizeof kStart) != 0)
        return false;
    std::size_t at = sizeof kStart;
    while (at < request.size()) {
        const std::size_t end = request.find('\0', at);
        // Bytes after the last zero are an unfinished argument and are left out.
        if (end == std::string::npos)
            break;
        args.push_back(request.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// Whether a program listens at the address now.
bool Listening(const sockaddr_un& address)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // On a non-blocking Unix socket EAGAIN means that the listener's queue is full, so somebody
    // does listen.
    const bool listening = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                           errno == EAGAIN;
    close(fd);
    return listening;
}

} // namespace

// The listening socket and its open connections. The callbacks hold list iterators, which stay
// valid while other peers are added and erased; a vector would not allow that.
struct HandOver::Impl {
    struct Peer {
        int fd = -1;
        RunLoop::SourceId source = 0, timer = 0;
        std::string request;
    };

    // The sources go before the object does, since their callbacks point into it.
    ~Impl()
    {
        while (!peers.empty())
            Drop(peers.begin());
        if (source)
            loop->RemoveSource(source);
        if (fd >= 0) {
            // Only the socket this listener made: another program's may have replaced it.
            struct stat now{};
            if (lstat(path.c_str(), &now) == 0 && now.st_ino == made.st_ino && now.st_dev == made.st_dev)
                unlink(path.c_str());
            close(fd);
        }
    }

    void Accept()
    {
        // Takes every waiting connection until accept4 reports none left or fails.
        for (;;) {
            const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0)
                return;
            if (peers.size() >= kMaxPeers || !PeerIsThisUser(peer)) {
                close(peer);
                continue;
            }
            // The peer enters the list before its source and timer exist, because their callbacks
            // need its iterator.
            peers.push_back({peer, 0, 0, {}});
            const auto it = std::prev(peers.end());
            it->source = loop->AddFdSource(peer, [this, it] { Read(it); });
            it->timer = loop->AddTimer(kPeerMs, 0, [this, it] {
                // Marks the timer as gone, so that Drop does not remove the one that is just
                // firing.
                it->timer = 0;
                Drop(it);
            });
        }
    }

    // Handles one piece of data per call. Data is only collected; the request is looked at when
    // recv returns 0, the sender's end of stream.
    void Read(std::list<Peer>::iterator peer)
    {
        char buffer[512];
        const ssize_t n = recv(peer->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // With 4000 bytes held, another 512 would pass the limit of 4096, and the peer is dropped
        // without an answer.
        if (n > 0 && peer->request.size() + std::size_t(n) <= kMaxRequest) {
            peer->request.append(buffer, std::size_t(n));
            return;
        }
        std::vector<std::string> args;
        if (n == 0 && Split(peer->request, args)) {
            // The whole request came: taken, then answered.
            send(peer->fd, kTaken, sizeof kTaken - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            // The peer is answered and closed first, so the sender does not wait for whatever the
            // receiver does.
            Drop(peer);
            if (receiver)
                receiver(args);
            return;
        }
        Drop(peer);  // an error, a look, or more than any start sends
    }

    // Stops watching the descriptor before closing it, as its number may be reused at once. The
    // iterator is invalid afterwards.
    void Drop(std::list<Peer>::iterator peer)
    {
        loop->RemoveSource(peer->source);
        if (peer->timer)
            loop->RemoveSource(peer->timer);
        close(peer->fd);
        peers.erase(peer);
    }

    std::string path;
    Receiver receiver;
    std::shared_ptr<RunLoop> loop;
    int fd = -1;
    // Identity of the socket file as bind made it; all zero until then.
    struct stat made{};
    RunLoop::SourceId source = 0;
    std::list<Peer> peers;
};

HandOver::HandOver(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
HandOver::~HandOver() = default;

std::unique_ptr<HandOver> HandOver::Listen(const std::string& path, Receiver receiver)
{
    sockaddr_un address{};
    if (!Address(path, address) || !IsPrivateFolder(FolderOf(path)))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->receiver = std::move(receiver);
    impl->loop = RunLoop::CurrentHandle();
    impl->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (impl->fd < 0)
        return nullptr;
    // A socket left by a program that ended (nobody listens there); anything else at the
    // path is not ours to remove.
    struct stat old{};
    if (lstat(path.c_str(), &old) == 0) {
        if (!S_ISSOCK(old.st_mode) || old.st_uid != geteuid() || Listening(address))
            return nullptr;
        unlink(path.c_str());
    }
    // From here on a failure is cleaned up by Impl's destructor, which closes the socket and
    // removes the file only if made was filled in.
    if (bind(impl->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        lstat(path.c_str(), &impl->made) != 0 || listen(impl->fd, int(kMaxPeers)) != 0)
        return nullptr;
    // The Impl stays at the same address when its unique_ptr is moved into the HandOver, so the
    // callback may keep a plain pointer.
    Impl* self = impl.get();
    impl->source = impl->loop->AddFdSource(impl->fd, [self] { self->Accept(); });
    return std::unique_ptr<HandOver>(new HandOver(std::move(impl)));
}

HandOver::Result HandOver::Give(const std::string& path, const std::vector<std::string>& args, int timeoutMs)
{
    sockaddr_un address{};
    if (!Address(path, address) || !IsPrivateFolder(FolderOf(path)))
        return Result::NobodyListens;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Result::NobodyListens;
    // A listener whose queue is full is there but busy.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved before close, which may change errno.
        const bool busy = errno == EAGAIN;
        close(fd);
        return busy ? Result::NoAnswer : Result::NobodyListens;
    }
    // The length includes the zero: "a" and "b" make 6 + 2 + 2 = 10 bytes.
    std::string request(kStart, sizeof kStart);
    for (const std::string& arg : args)
        request.append(arg).push_back('\0');
    Result result = Result::NoAnswer;
    // The user is checked before anything is sent, and a request over the limit is not sent at
    // all. Without the shutdown the listener would go on waiting for the end.
    if (PeerIsThisUser(fd) && request.size() <= kMaxRequest &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size()) &&
        shutdown(fd, SHUT_WR) == 0) {
        // A negative timeout counts as zero; the answer is still looked for once.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        std::string answer;
        for (;;) {
            char buffer[16];
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                answer.append(buffer, std::size_t(n));
                if (answer == kTaken)
                    result = Result::Taken;
                // Three bytes decide it: a different answer of that length ends the wait as
                // NoAnswer.
                if (answer.size() >= sizeof kTaken - 1)
                    break;
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                break;
            // Rounded up, so that a remaining 0.4 ms waits 1 ms instead of spinning with a zero
            // timeout.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd wait{fd, POLLIN, 0};
            // The result is not needed, since the next recv and the time left decide how to go on.
            poll(&wait, 1, int(left.count()));
        }
    }
    close(fd);
    return result;
}

} // namespace Platform
