#include "platform/core/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace Platform {

WakeSignal::WakeSignal() : m_Fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_Fd < 0)
        throw std::runtime_error("wake signal: eventfd failed");
}

WakeSignal::~WakeSignal()
{
    close(m_Fd);
}

void WakeSignal::Raise()
{
    // Only the first raise since the last Clear writes: the waiter is woken once.
    if (m_Raised.exchange(true, std::memory_order_acq_rel))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(m_Fd, &one, sizeof one);
}

void WakeSignal::RaiseForInput()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!m_InputAhead.load(std::memory_order_relaxed))
        Raise();
}

void WakeSignal::InputStepBegins()
{
    m_InputAhead.store(false, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool WakeSignal::Clear()
{
    // The descriptor first, then the flag: a raise between the two finds the flag still
    // set and does not write, and what it handed over is read by the waiter's work that
    // follows this call.
    std::uint64_t count;
    [[maybe_unused]] auto n = read(m_Fd, &count, sizeof count);
    return m_Raised.exchange(false, std::memory_order_acq_rel);
}

WakeSignal& WakeSignal::Work()
{
    // Never destroyed: producers on other threads may raise it during process exit.
    static WakeSignal* signal = new WakeSignal();
    return *signal;
}

} // namespace Platform
