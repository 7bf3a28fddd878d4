#include "platform/midi/JackUnregisterGate.h"

#include <algorithm>

namespace Platform {

void JackUnregisterGate::Hold()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Waiting == 0)
        return;
    m_Held = true;
    m_Changed.notify_all();
    const auto limit = std::chrono::steady_clock::now() + kHoldLimit;
    while (m_Waiting > 0) {
        const auto until = m_Acting ? std::min(limit, m_ActingSince + kHoldWhileActing) : limit;
        if (std::chrono::steady_clock::now() >= until)
            break;
        m_Changed.wait_until(lock, until);
    }
    m_Held = false;
}

bool JackUnregisterGate::Run(const std::function<void()>& nudge, const std::function<void()>& act,
                             std::chrono::milliseconds wait, const std::function<bool()>& gone)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool held = false;
    // Waiting only once the nudge has returned: holding the thread while our own request
    // is still with the server could keep the server waiting on it in turn. A recomputation
    // may still slip by between the two, so the nudge is repeated now and then.
    while (!held && !gone() && std::chrono::steady_clock::now() < deadline) {
        nudge();
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_Waiting;
        const auto again = std::min(deadline, std::chrono::steady_clock::now() + kNudgeAgain);
        // The server going away ends the notification thread without a word: look again
        // now and then.
        while (!(held = m_Held) && !gone() && std::chrono::steady_clock::now() < again)
            m_Changed.wait_for(lock, std::chrono::milliseconds(10));
        if (held) {
            m_Acting = true;
            m_ActingSince = std::chrono::steady_clock::now();
        } else {
            --m_Waiting;
        }
    }
    if (held)
        m_Changed.notify_all();
    act();
    if (held) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Acting = false;
            --m_Waiting;
        }
        m_Changed.notify_all();
    }
    return held;
}

} // namespace Platform
