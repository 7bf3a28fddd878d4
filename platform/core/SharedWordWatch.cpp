#include "platform/core/SharedWordWatch.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace Platform {

namespace {

// Linux waits on several futexes at once (futex_waitv, 5.16 and later); the words of
// other processes are shared futexes, the watch's own control word a private one.
constexpr std::uint32_t kShared = FUTEX_32;
constexpr std::uint32_t kPrivate = FUTEX_32 | FUTEX_PRIVATE_FLAG;

std::uint32_t* WordOf(const void* field)
{
    const auto at = reinterpret_cast<std::uintptr_t>(field) & ~std::uintptr_t(3);
    return reinterpret_cast<std::uint32_t*>(at);
}

long WaitAny(std::vector<futex_waitv>& waits)
{
#ifdef SYS_futex_waitv
    return syscall(SYS_futex_waitv, waits.data(), static_cast<unsigned>(waits.size()), 0u, nullptr, 0);
#else
    (void)waits;
    errno = ENOSYS;
    return -1;
#endif
}

// An empty list is refused as invalid by a kernel that has the call at all.
bool CanWaitAny()
{
    std::vector<futex_waitv> none;
    return WaitAny(none) < 0 && errno == EINVAL;
}

void WakeAll(std::uint32_t* word, bool shared)
{
    syscall(SYS_futex, word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

futex_waitv Waiter(const void* address, std::uint32_t value, std::uint32_t flags)
{
    futex_waitv waiter{};
    waiter.val = value;
    waiter.uaddr = reinterpret_cast<std::uintptr_t>(address);
    waiter.flags = flags;
    return waiter;
}

} // namespace

struct SharedWordWatch::Impl {
    explicit Impl(WakeSignal& s) : signal(s) {}

    WakeSignal& signal;
    std::mutex lock;
    std::vector<Word> armed;   // under lock
    bool waiting = false;      // under lock: armed and not fired yet
    bool stop = false;         // under lock
    bool broken = false;       // under lock: the system cannot watch
    // Changed (and woken) whenever the watch is armed anew or stopped.
    std::atomic<std::uint32_t> control{0};
    std::thread thread;

    void Bump()
    {
        control.fetch_add(1, std::memory_order_seq_cst);
        WakeAll(reinterpret_cast<std::uint32_t*>(&control), false);
    }

    void Run()
    {
        std::vector<futex_waitv> waits;
        for (;;) {
            const std::uint32_t generation = control.load(std::memory_order_seq_cst);
            waits.clear();
            waits.push_back(Waiter(&control, generation, kPrivate));
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stop)
                    return;
                if (waiting)
                    for (const Word& word : armed)
                        waits.push_back(Waiter(word.address, word.value, kShared));
            }
            const long woken = WaitAny(waits);
            if (woken == 0 || control.load(std::memory_order_seq_cst) != generation)
                continue;  // armed anew, or stopping
            if (woken < 0 && errno == EINTR)
                continue;
            // A watched word was rung, or held another value than the tick's already.
            const bool failed = woken < 0 && errno != EAGAIN;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (control.load(std::memory_order_seq_cst) == generation)
                    waiting = false;
                broken = broken || failed;
            }
            signal.Raise();
        }
    }
};

SharedWordWatch::SharedWordWatch(WakeSignal& signal) : m_Impl(std::make_unique<Impl>(signal)) {}

SharedWordWatch::~SharedWordWatch()
{
    {
        std::lock_guard<std::mutex> hold(m_Impl->lock);
        m_Impl->stop = true;
    }
    m_Impl->Bump();
    if (m_Impl->thread.joinable())
        m_Impl->thread.join();
}

bool SharedWordWatch::Arm(const std::vector<Word>& words)
{
    Impl& d = *m_Impl;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (d.broken || words.size() >= FUTEX_WAITV_MAX)
            return false;
        if (d.waiting && d.armed == words)
            return true;
        if (!d.thread.joinable()) {
            if (!CanWaitAny()) {
                d.broken = true;
                return false;
            }
            try {
                d.thread = std::thread([&d] { d.Run(); });
            } catch (const std::system_error&) {
                d.broken = true;  // no thread to spare: the caller polls
                return false;
            }
        }
        d.armed = words;
        d.waiting = true;
    }
    d.Bump();
    return true;
}

std::uint32_t SharedWordWatch::Read(const void* field)
{
    return std::atomic_ref<std::uint32_t>(*WordOf(field)).load(std::memory_order_seq_cst);
}

void SharedWordWatch::Ring(const void* field)
{
    // The write before is seen by whoever this wakes: the call is a full barrier.
    WakeAll(WordOf(field), true);
}

} // namespace Platform
