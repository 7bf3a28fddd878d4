/*
 * Turns a byte stream into per-type message queues, one byte at a time, so a frame may be split
 * anywhere between calls. The state of the frame under way belongs to the parsing thread and is
 * used without the lock, while the queues, the expected types and the limit are shared under it. A
 * consumer declares its type first, then takes messages from the front of that queue.
 */
#include "server/protocol/HeteroQueueParser.h"

HeteroQueueParser::HeteroQueueParser()
{
    Reset();
}

HeteroQueueParser::~HeteroQueueParser() = default;

void HeteroQueueParser::Reset()
{
    m_Type = -1;
    m_Missing = 0;
    m_Skipping = false;
}

void HeteroQueueParser::Expect(std::uint8_t type)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Expected.set(type);
}

void HeteroQueueParser::ParseData(int count, const unsigned char* bytes)
{
    for (int i = 0; i < count; ++i) {
        const unsigned char byte = bytes[i];
        if (m_Missing > 0) {
            // With a length of 3, m_Missing runs 3, 2, 1 and the bytes fill indexes 0, 1, 2.
            if (!m_Skipping)
                m_Message.data[m_Message.length - m_Missing] = byte;
            if (--m_Missing == 0) {
                if (!m_Skipping) {
                    std::lock_guard<std::mutex> hold(m_Lock);
                    m_Queues[m_Type].push_back(m_Message);
                }
                // Comes after the push, which still needs m_Type.
                Reset();
            }
        } else if (m_Type < 0) {
            m_Type = byte;
        } else if (byte == 0) {
            // An empty frame carries nothing; the next byte starts a new frame.
            Reset();
        } else {
            m_Message.length = byte;
            m_Missing = byte;
            std::lock_guard<std::mutex> hold(m_Lock);
            // Decided once per frame, so a type declared during its payload counts from the next
            // frame on.
            m_Skipping = !m_Expected.test(std::size_t(m_Type));
        }
    }
}

void HeteroQueueParser::SetQueueLimit(std::size_t limit)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_QueueLimit = limit;
}

bool HeteroQueueParser::IsFull()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_QueueLimit == 0)
        return false;
    for (const auto& [type, queue] : m_Queues)
        if (queue.size() >= m_QueueLimit)
            return true;
    return false;
}

bool HeteroQueueParser::Take(std::uint8_t type, IncomingMessage& out)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Queues.find(type);
    if (it == m_Queues.end() || it->second.empty())
        return false;
    out = it->second.front();
    it->second.pop_front();
    return true;
}
