#pragma once
// Splits the byte stream of one socket into frames (type byte, length byte, payload)
// and keeps the payloads in one queue per message type, so that each consumer reads
// its own type in arrival order.
//
// Received bytes are untrusted: a zero-length frame is dropped; a frame of a type that
// no consumer expects (see Expect) is skipped by its length; a payload shorter than the
// record is zero-filled, a longer one is cut; every text field comes out terminated.
//
// Thread contract: ParseData runs on one thread (the run loop of the socket's reader);
// Expect and Read may be called from any thread; the queues are guarded.
#include "server/protocol/Messages.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <type_traits>

class HeteroQueueParser {
public:
    struct IncomingMessage {
        std::uint8_t length = 0;
        unsigned char data[255] = {};
    };

    HeteroQueueParser();
    virtual ~HeteroQueueParser();
    HeteroQueueParser(const HeteroQueueParser&) = delete;
    HeteroQueueParser& operator=(const HeteroQueueParser&) = delete;

    // Frames of this type are kept from now on; others are skipped. Each typed reader
    // declares its type, so a peer cannot fill queues that nobody drains.
    void Expect(std::uint8_t type);

    void ParseData(int count, const unsigned char* bytes);

    // Whether a queue holds limit messages or more (with limit 0: never). The reader
    // stops taking bytes from its peer meanwhile, so that a peer that sends faster than
    // it is read holds its own data rather than growing these queues.
    void SetQueueLimit(std::size_t limit);
    bool IsFull();

    // Takes the oldest received message of T's type into record; false when none waits.
    template <class T>
    bool Read(T& record)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(IncomingMessage::data));
        IncomingMessage message;
        if (!Take(T::kType, message))
            return false;
        std::memset(static_cast<void*>(&record), 0, sizeof(T));
        std::memcpy(static_cast<void*>(&record), message.data, std::min<std::size_t>(message.length, sizeof(T)));
        TerminateTexts(record);
        return true;
    }

protected:
    // No message under way: the next byte is a type.
    void Reset();

private:
    bool Take(std::uint8_t type, IncomingMessage& out);

    std::map<int, std::deque<IncomingMessage>> m_Queues;
    std::uint8_t m_Missing = 0;  // payload bytes still to come
    int m_Type = -1;             // type of the frame under way; -1: none
    IncomingMessage m_Message;
    bool m_Skipping = false;     // the frame under way is of a type nobody expects
    std::bitset<256> m_Expected;
    std::size_t m_QueueLimit = 0;
    std::mutex m_Lock;           // guards m_Queues, m_Expected and m_QueueLimit
};
