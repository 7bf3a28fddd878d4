#pragma once
// A program that runs once per user takes over the starts that come while it runs: it
// listens on a socket in the user's private runtime folder, and a second start gives its
// arguments to it there and ends, instead of starting anew.
//
// Thread contract: Listen, the receiver and the destructor belong to the thread whose run
// loop serves the socket (the listening program's main thread); Give, any thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class HandOver {
public:
    using Receiver = std::function<void(const std::vector<std::string>& args)>;

    enum class Result {
        Taken,          // the running program took the arguments
        NobodyListens,  // no program listens there: start anew
        NoAnswer,       // one listens but did not take them in time
    };

    // Listens at path on the calling thread's run loop; a socket that an ended program left
    // there is replaced. Null when the path's folder is not the user's private one, or the
    // socket cannot be made.
    static std::unique_ptr<HandOver> Listen(const std::string& path, Receiver receiver);
    // Gives the arguments to the program of this user that listens at path, and waits up
    // to timeoutMs for it to take them.
    static Result Give(const std::string& path, const std::vector<std::string>& args, int timeoutMs);

    // Stops listening and removes the socket.
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // What one start may hand over at most, in bytes: far more than any command line of
    // the program, and no more is read from a peer.
    static constexpr std::size_t kMaxRequest = 4096;

    struct Impl;

private:
    explicit HandOver(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_Impl;
};

} // namespace Platform
