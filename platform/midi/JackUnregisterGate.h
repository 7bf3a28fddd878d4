#pragma once
// JACK2's client library keeps a list of the client's own ports, which its notification
// thread walks whenever the server recomputes latencies: after every change to the graph,
// ours or any other program's. jack_port_unregister takes the port out of that list on
// the calling thread, with no lock, so a walk under way can step onto the freed entry and
// end the process. Right after each recomputation the server tells every client the
// graph's new order; while the notification thread is in that callback it walks nothing,
// and a port is unregistered only then.
//
// Thread contract: Hold on the notification thread (the graph-order callback); Run on any
// other thread, one at a time.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Platform {

class JackUnregisterGate {
public:
    // The longest the notification thread is held waiting for a Run to act.
    static constexpr std::chrono::milliseconds kHoldLimit{250};
    // And once it acts: the port leaves the list as jack_port_unregister begins, before
    // its request to the server, which may meanwhile want the client's answer to a
    // further notification and then waits for the thread held here.
    static constexpr std::chrono::milliseconds kHoldWhileActing{5};
    // A nudge whose recomputation has not come by then is made again.
    static constexpr std::chrono::milliseconds kNudgeAgain{100};

    // In the graph-order callback: holds the thread while a Run waits for it.
    void Hold();

    // Calls nudge, a change to the graph that makes the callback come soon, and waits
    // for the notification thread to be held, up to wait (less once gone says the server
    // went); then calls act. True when act began while the thread was held; after the
    // wait act runs anyway, as the graph stood still meanwhile.
    bool Run(const std::function<void()>& nudge, const std::function<void()>& act, std::chrono::milliseconds wait,
             const std::function<bool()>& gone);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Waiting = 0;
    bool m_Held = false;
    bool m_Acting = false;
    std::chrono::steady_clock::time_point m_ActingSince;
};

} // namespace Platform
