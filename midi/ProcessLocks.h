#pragma once
// Locks that are always taken with a time-out in milliseconds (2000 by convention).
#include <memory>

namespace Process {

// A critical section guarding data shared between threads of one process. Re-entrant
// for the thread that holds it (which must leave it as often as it entered).
class ICriticalSection {
public:
    virtual ~ICriticalSection() = default;
    // Enters without waiting; true on success.
    virtual bool TryEnter() = 0;
    // Enters, waiting at most ms milliseconds; true on success.
    virtual bool Enter(int ms) = 0;
    virtual void Exit() = 0;
};

// A mutex guarding a resource against concurrent users (a socket writer's senders).
class IMutex {
public:
    virtual ~IMutex() = default;
    // Polls every 10 ms until locked or ms is used up; ms <= 0 waits for ever.
    virtual bool Lock(int ms) = 0;
    virtual void Unlock() = 0;
};

// Caller owns the results.
ICriticalSection* CreateICriticalSection();
IMutex* CreateLocalMutex();

// Holds a critical section for a scope when Enter succeeded.
class CriticalSectionHolder {
public:
    CriticalSectionHolder(ICriticalSection& cs, int ms) : m_CS(cs), m_Held(cs.Enter(ms)) {}
    ~CriticalSectionHolder()
    {
        if (m_Held)
            m_CS.Exit();
    }
    CriticalSectionHolder(const CriticalSectionHolder&) = delete;
    CriticalSectionHolder& operator=(const CriticalSectionHolder&) = delete;
    bool Held() const { return m_Held; }

private:
    ICriticalSection& m_CS;
    bool m_Held;
};

} // namespace Process
