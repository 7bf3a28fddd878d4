#pragma once
// A typed view over one message type of a socket reader: it drains the parser's queue
// of T into its own and can collapse it, keeping only the newest of each kind of
// message (IsReplacedBy in Messages.h says which messages are of one kind).
//
// Thread contract: one consuming thread at a time; the parser underneath may be fed on
// its run-loop thread meanwhile.
#include "server/protocol/HeteroQueueParser.h"

#include <algorithm>
#include <deque>
#include <vector>

template <class T>
class QueueReader {
public:
    explicit QueueReader(HeteroQueueParser& source) : m_Source(source) { source.Expect(T::kType); }

    // Moves every parsed T into this queue; true when it holds anything.
    bool Poll() const
    {
        T item;
        while (m_Source.Read(item))
            m_Items.push_back(item);
        return !m_Items.empty();
    }

    // Takes the oldest item; false when none waits.
    bool Take(T& item)
    {
        if (!Poll())
            return false;
        item = m_Items.front();
        m_Items.pop_front();
        return true;
    }

    // Empties the queue into a list holding each kind of message once, in the order of
    // its last arrival and with its last content.
    std::vector<T> Collapse()
    {
        std::vector<T> result;
        while (Poll()) {
            const T item = m_Items.front();
            m_Items.pop_front();
            std::erase_if(result, [&](const T& earlier) { return IsReplacedBy(earlier, item); });
            result.push_back(item);
        }
        return result;
    }

private:
    HeteroQueueParser& m_Source;
    mutable std::deque<T> m_Items;
};
