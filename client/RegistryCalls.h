#pragma once
// The one thread of a client process that makes the registry calls (add, open, remove)
// and waits for the server's answers, so that no thread of the host ever waits on the
// server for longer than a caller chooses: a server that hangs (stopped, in a debugger,
// swapped out) holds this thread, and the calls complete, in the order they were
// queued, once it answers again.
//
// Thread contract: Queue and Wait may be called from any thread. Steps run on the
// worker, one at a time, in queue order; a step must not wait on the thread that queued
// it. The worker is never destroyed: steps still queued when the process ends are
// dropped with it (the server drops a dead process's clients itself).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class RegistryCalls {
public:
    // How long a host's thread waits for one step before it goes on without its end.
    static constexpr std::chrono::milliseconds kHostWait{100};

    // What became of a queued step.
    class Outcome {
    public:
        // Waits at most wait for the step to end; true when it has ended.
        bool Wait(std::chrono::milliseconds wait = kHostWait);
        // Rethrows what the step threw, once it has ended.
        void Rethrow() const;

    private:
        friend class RegistryCalls;
        void Finish(std::exception_ptr error);

        std::mutex m_Lock;
        std::condition_variable m_Ended;
        bool m_Done = false;
        std::exception_ptr m_Error;
    };

    // The process's worker, started on first use (again in a child after fork).
    static RegistryCalls& Get();

    // Runs step on the worker after every step queued before it.
    std::shared_ptr<Outcome> Queue(std::function<void()> step);

private:
    RegistryCalls();
    void Loop();

    std::mutex m_Lock;  // guards the queue
    std::condition_variable m_Queued;
    std::deque<std::pair<std::function<void()>, std::shared_ptr<Outcome>>> m_Steps;
    std::thread m_Thread;
};
