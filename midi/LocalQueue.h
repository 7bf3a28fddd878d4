#pragma once
// A double-ended queue guarded by a critical section: the hand-off of MIDI, USB and
// view input into the server thread and of device output events. Push and Pop wait up
// to 2000 ms for the section; Poll never waits.
//
// Thread contract: any thread may call any operation. Consumers Poll before they Pop;
// a Pop that cannot take the section, or finds the queue empty, yields the item type's
// null value (T::Null() when the type defines it, else a value-initialised T).
#include "midi/ProcessLocks.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

template <class T>
T LocalQueueNull()
{
    if constexpr (requires { T::Null(); })
        return T::Null();
    else
        return T{};
}

template <class T>
class LocalQueue {
public:
    static constexpr int kWaitMs = 2000;

    LocalQueue() : m_CS(Process::CreateICriticalSection()) {}

    // False (and the item dropped) when the section could not be taken.
    bool Push(T item)
    {
        Process::CriticalSectionHolder hold(*m_CS, kWaitMs);
        if (!hold.Held())
            return false;
        m_Items.push_back(std::move(item));
        m_Count.store(m_Items.size(), std::memory_order_release);
        return true;
    }

    T Pop()
    {
        Process::CriticalSectionHolder hold(*m_CS, kWaitMs);
        if (!hold.Held() || m_Items.empty())
            return LocalQueueNull<T>();
        T item = std::move(m_Items.front());
        m_Items.pop_front();
        m_Count.store(m_Items.size(), std::memory_order_release);
        return item;
    }

    // Whether an item waits; false also while another thread holds the section. An empty
    // queue answers without touching the section: pollers ask every tick.
    bool Poll()
    {
        if (m_Count.load(std::memory_order_acquire) == 0)
            return false;
        if (!m_CS->TryEnter())
            return false;
        const bool any = !m_Items.empty();
        m_CS->Exit();
        return any;
    }

    void Flush()
    {
        if (m_Count.load(std::memory_order_acquire) == 0)
            return;
        Process::CriticalSectionHolder hold(*m_CS, kWaitMs);
        if (hold.Held()) {
            m_Items.clear();
            m_Count.store(0, std::memory_order_release);
        }
    }

    // Empties the queue into a list holding each distinct item once, in the order of
    // its last arrival.
    std::vector<T> Collapse()
    {
        std::vector<T> result;
        Process::CriticalSectionHolder hold(*m_CS, kWaitMs);
        if (!hold.Held())
            return result;
        while (Poll()) {
            T item = Pop();
            result.erase(std::remove(result.begin(), result.end(), item), result.end());
            result.push_back(std::move(item));
        }
        return result;
    }

private:
    std::deque<T> m_Items;
    std::atomic<std::size_t> m_Count{0};  // the items' number, written under the section
    std::unique_ptr<Process::ICriticalSection> m_CS;
};
