#pragma once
// A signal that wakes a thread waiting on its run loop: a descriptor that becomes
// readable when raised. Raising it again before the waiter cleared it costs nothing, so
// a producer may raise it for every item it hands over.
//
// Thread contract: Raise from any thread, the JACK process thread included (no lock, no
// allocation, one non-blocking write at most). Clear and Fd belong to the one waiter.
#include <atomic>

namespace Platform {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void Raise();
    // Raises the signal for input that the waiter drains in its input step, unless the
    // waiter is awake with that step still ahead: it takes the input then, and a raise
    // would only wake it once more after the work is done.
    void RaiseForInput();
    // Makes the descriptor quiet again; true when the signal had been raised. Whatever a
    // producer handed over before it raised the signal is visible after Clear.
    bool Clear();
    // Readable while raised; for the waiter's run loop.
    int Fd() const { return m_Fd; }

    // The waiter sleeps in its wait from WaitBegins to WaitEnds: a producer that would
    // also wake a helper thread of its own to hand over its items may leave them to the
    // waiter meanwhile. Producer and waiter each store their side (the items, the end of
    // the wait) before they load the other's, so one of them always sees the items.
    void WaitBegins() { m_Asleep.store(true, std::memory_order_seq_cst); }
    void WaitEnds() { m_Asleep.store(false, std::memory_order_seq_cst); }
    bool WaiterAsleep() const { return m_Asleep.load(std::memory_order_seq_cst); }
    // The waiter's wait is over and its input step is ahead (InputStepAhead), until that
    // step begins to drain (InputStepBegins). The producer hands its input over before it
    // looks at the flag and the waiter clears the flag before it drains, each behind a
    // full fence, so either the producer raises or the waiter finds the input.
    void InputStepAhead() { m_InputAhead.store(true, std::memory_order_seq_cst); }
    void InputStepBegins();

    // The process's signal that input reached one of the queues that the thread of its
    // periodic tick drains (MIDI and USB input, the view's commands, request flags).
    // Lives as long as the process.
    static WakeSignal& Work();

private:
    int m_Fd = -1;
    std::atomic<bool> m_Raised{false};
    std::atomic<bool> m_Asleep{false};
    std::atomic<bool> m_InputAhead{false};
};

} // namespace Platform
