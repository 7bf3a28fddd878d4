/*
 * Runs a JACK client whose process callback joins two lock-free paths. Write puts length-prefixed
 * events in an output port's ring, and Process moves them to that port's buffer. In the other
 * direction Process stamps incoming events and puts them in one shared ring, which Collect unpacks
 * into the list that Received copies out. The callback shares the port slots through an atomic
 * pointer, stored last when a port is added and cleared first when one is removed. Closing comes
 * before the rings are freed, because the callback uses them until then.
 */
#include "testing/JackPeer.h"

#include "platform/midi/JackClock.h"
#include "platform/midi/JackLibraryThreads.h"
#include "platform/midi/JackUnregisterGate.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <jack/uuid.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstring>
#include <utility>
#include <mutex>
#include <thread>

namespace Testing {
namespace {

constexpr int kPorts = 16;
// JACK2 can hang a close for ever (JackLibraryThreads): the test goes on and fails.
constexpr int kCloseMs = 10000;

std::uint64_t MonotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

// Header of an entry in the incoming ring, followed there by length bytes of the event. At 24
// bytes, it makes a three-byte note take 27.
struct Record {
    std::uint32_t port;
    std::uint32_t length;
    std::uint64_t arrival;
    std::uint64_t frame;
};

} // namespace

// State shared by the caller's threads and JACK's process thread. Each ring has one writer and one
// reader, as JACK's ring buffers require; the mutex covers only the caller's side, so the process
// thread never waits for it.
struct JackPeer::Impl {
    struct Port {
        std::atomic<jack_port_t*> port{nullptr};
        bool output = false;
        std::string name;
        jack_ringbuffer_t* ring = nullptr;  // outgoing: length, then bytes
    };

    jack_client_t* client = nullptr;
    std::array<Port, kPorts> ports;
    jack_ringbuffer_t* incoming = jack_ringbuffer_create(1 << 16);
    std::atomic<std::uint64_t> cycles{0};
    Platform::JackUnregisterGate unregisterGate;  // JACK2's: see the gate
    bool active = false;
    std::mutex lock;
    std::vector<Message> received;

    int Find(const std::string& name) const
    {
        for (int i = 0; i < kPorts; ++i)
            if (ports[i].port.load() && ports[i].name == name)
                return i;
        return -1;
    }

    int Process(jack_nframes_t frames)
    {
        const jack_nframes_t start = jack_last_frame_time(client);
        // JACK's clock to CLOCK_MONOTONIC, read as the server's MIDI layer reads them.
        const Platform::ClockPair now = Platform::ReadTogether(&jack_get_time, &MonotonicNanos);
        // Signed, since either clock may be ahead. With the host at 5,000,000,000 ns and JACK at
        // 4,000,000 us the offset is 1,000,000,000, so an event at 4,000,500 us maps to
        // 5,000,500,000 ns.
        const std::int64_t offset = std::int64_t(now.hostNs) - std::int64_t(now.jackUs) * 1000;
        for (std::uint32_t i = 0; i < kPorts; ++i) {
            jack_port_t* port = ports[i].port.load();
            if (!port)
                continue;
            void* buffer = jack_port_get_buffer(port, frames);
            if (ports[i].output) {
                // An output buffer has to be cleared in every cycle, even with nothing to send, or
                // old contents could go out again.
                jack_midi_clear_buffer(buffer);
                std::uint32_t length;
                // The length is only peeked at until the buffer has granted room, so an event that
                // does not fit stays queued whole for the next cycle. Events are placed at frame 0
                // of the cycle, in the order written.
                while (jack_ringbuffer_peek(ports[i].ring, reinterpret_cast<char*>(&length), sizeof length) ==
                       sizeof length) {
                    jack_midi_data_t* target = jack_midi_event_reserve(buffer, 0, length);
                    if (!target)
                        break;
                    jack_ringbuffer_read_advance(ports[i].ring, sizeof length);
                    jack_ringbuffer_read(ports[i].ring, reinterpret_cast<char*>(target), length);
                }
                continue;
            }
            // Read once per port and cycle, so events that arrive together on a port share one
            // arrival time; their frame times still tell them apart.
            const std::uint64_t arrival = MonotonicNanos();
            for (std::uint32_t e = 0, n = jack_midi_get_event_count(buffer); e < n; ++e) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, buffer, e) != 0)
                    continue;
                const Record record{i, std::uint32_t(event.size), arrival,
                                    std::uint64_t(std::int64_t(jack_frames_to_time(client, start + event.time)) * 1000 +
                                                  offset)};
                // Checks room for header and bytes together, so that the ring never holds a header
                // whose event was left out. When it is full the event is dropped, as this thread
                // must not wait.
                if (jack_ringbuffer_write_space(incoming) >= sizeof record + event.size) {
                    jack_ringbuffer_write(incoming, reinterpret_cast<const char*>(&record), sizeof record);
                    jack_ringbuffer_write(incoming, reinterpret_cast<const char*>(event.buffer), event.size);
                }
            }
        }
        // Counted after the last use of any port buffer: RemovePort takes a higher count as proof
        // that a cycle is over.
        cycles.fetch_add(1);
        return 0;
    }

    void Collect()
    {
        Record record;
        while (jack_ringbuffer_read_space(incoming) >= sizeof record) {
            jack_ringbuffer_peek(incoming, reinterpret_cast<char*>(&record), sizeof record);
            // Process writes header and bytes in two steps, so a header can be visible before its
            // event. It was only peeked at, and the next call finds it again.
            if (jack_ringbuffer_read_space(incoming) < sizeof record + record.length)
                break;
            jack_ringbuffer_read_advance(incoming, sizeof record);
            Message message{ports[record.port].name, std::vector<std::uint8_t>(record.length), record.arrival,
                            record.frame};
            jack_ringbuffer_read(incoming, reinterpret_cast<char*>(message.bytes.data()), record.length);
            received.push_back(std::move(message));
        }
    }

    // Takes the first free slot; false when all are in use or JACK refuses the name.
    bool Add(const std::string& name, bool output)
    {
        for (Port& slot : ports) {
            if (slot.port.load())
                continue;
            jack_port_t* port = jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                                   output ? JackPortIsOutput : JackPortIsInput, 0);
            if (!port)
                return false;
            slot.name = name;
            slot.output = output;
            // A ring outlives its port and is used again by the next output in the slot.
            if (output && !slot.ring)
                slot.ring = jack_ringbuffer_create(1 << 15);
            // Stored last: the callback skips a slot without a port, so once it sees this one the
            // name, direction and ring are in place.
            slot.port.store(port);
            return true;
        }
        return false;
    }
};

JackPeer::JackPeer(const std::string& clientName, Starting starting) : m_Impl(std::make_unique<Impl>())
{
    jack_status_t status{};
    m_Impl->client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!m_Impl->client)
        return;
    // Callbacks have to be set before the client is activated, so this comes ahead of Start.
    jack_set_process_callback(
        m_Impl->client, [](jack_nframes_t frames, void* arg) { return static_cast<Impl*>(arg)->Process(frames); },
        m_Impl.get());
    if (Platform::JackLibraryThreads::CancelsOnClose())
        jack_set_graph_order_callback(
            m_Impl->client,
            [](void* arg) {
                static_cast<Impl*>(arg)->unregisterGate.Hold();
                return 0;
            },
            m_Impl.get());
    // A failed start at once leaves the peer invalid, whereas a later call to Start that fails
    // keeps the client open.
    if (starting == Starting::AtOnce && !Start())
        Close(false);
}

bool JackPeer::Start()
{
    m_Impl->active = Valid() && jack_activate(m_Impl->client) == 0;
    return m_Impl->active;
}

JackPeer::~JackPeer()
{
    Close(true);
    for (auto& port : m_Impl->ports)
        if (port.ring)
            jack_ringbuffer_free(port.ring);
    jack_ringbuffer_free(m_Impl->incoming);
}

bool JackPeer::Close(bool deactivate)
{
    // Taking the client out first makes a second Close do nothing, as when the destructor follows
    // a failed start.
    jack_client_t* client = std::exchange(m_Impl->client, nullptr);
    if (!client || Platform::JackLibraryThreads::CloseClientWithin(client, deactivate, kCloseMs))
        return true;
    ADD_FAILURE() << "JackPeer: JACK did not let the client close";
    // Its threads may still call into what the client used: that stays, and the peer
    // goes on as one without a client.
    Platform::JackLibraryThreads::KeepToTheEnd(std::shared_ptr<Impl>(std::move(m_Impl)));
    // A fresh Impl keeps the pointer non-null, so later calls find no client and the destructor
    // still has rings to free.
    m_Impl = std::make_unique<Impl>();
    return false;
}

bool JackPeer::Valid() const
{
    return m_Impl->client != nullptr;
}

std::string JackPeer::Name() const
{
    return m_Impl->client ? jack_get_client_name(m_Impl->client) : "";
}

bool JackPeer::AddOutput(const std::string& port)
{
    return Valid() && m_Impl->Add(port, true);
}

bool JackPeer::AddInput(const std::string& port)
{
    return Valid() && m_Impl->Add(port, false);
}

void JackPeer::RemovePort(const std::string& name)
{
    const int index = m_Impl->Find(name);
    if (index < 0)
        return;
    // From here on new cycles skip the slot, and Find no longer knows the name.
    jack_port_t* port = m_Impl->ports[index].port.exchange(nullptr);
    // Let the process cycle that may still hold the port finish first.
    const std::uint64_t seen = m_Impl->cycles.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // With 40 cycles seen the wait ends at 42, which covers the one that was running and one more.
    // The deadline ends it when no cycles run, as on a peer that was never started.
    while (m_Impl->cycles.load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (m_Impl->active && Platform::JackLibraryThreads::CancelsOnClose())
        m_Impl->unregisterGate.Run([&] { jack_port_disconnect(m_Impl->client, port); },
                                   [&] { jack_port_unregister(m_Impl->client, port); }, std::chrono::seconds(1),
                                   [] { return false; });
    else
        jack_port_unregister(m_Impl->client, port);
    // Drops unsent events, which the slot's next output port would otherwise send. Resetting is
    // not thread-safe, hence after the wait.
    if (m_Impl->ports[index].ring)
        jack_ringbuffer_reset(m_Impl->ports[index].ring);
}

bool JackPeer::SetClientProperty(const std::string& key, const std::string& value)
{
    if (!Valid())
        return false;
    // JACK hands the UUID over as text that the caller must release with jack_free; properties are
    // stored under the parsed number.
    char* text = jack_get_uuid_for_client_name(m_Impl->client, jack_get_client_name(m_Impl->client));
    jack_uuid_t uuid;
    const bool parsed = text && jack_uuid_parse(text, &uuid) == 0;
    jack_free(text);
    return parsed && jack_set_property(m_Impl->client, uuid, key.c_str(), value.c_str(), nullptr) == 0;
}

bool JackPeer::SetPortProperty(const std::string& port, const std::string& key, const std::string& value)
{
    const int index = m_Impl->Find(port);
    if (index < 0)
        return false;
    const jack_uuid_t uuid = jack_port_uuid(m_Impl->ports[index].port.load());
    return jack_set_property(m_Impl->client, uuid, key.c_str(), value.c_str(), nullptr) == 0;
}

bool JackPeer::Connected(const std::string& port) const
{
    const int index = m_Impl->Find(port);
    return index >= 0 && jack_port_connected(m_Impl->ports[index].port.load()) > 0;
}

bool JackPeer::Write(const std::string& port, const std::vector<std::uint8_t>& bytes)
{
    const int index = m_Impl->Find(port);
    if (index < 0 || !m_Impl->ports[index].output || bytes.empty())
        return false;
    jack_ringbuffer_t* ring = m_Impl->ports[index].ring;
    const std::uint32_t length = std::uint32_t(bytes.size());
    if (jack_ringbuffer_write_space(ring) < sizeof length + length)
        return false;
    // The bytes first, then the length that makes them visible.
    jack_ringbuffer_data_t v[2];
    // Free space may wrap round the end of the ring and then comes in two pieces. A seven-byte
    // record with five bytes left before the end puts five in v[0] and two in v[1].
    jack_ringbuffer_get_write_vector(ring, v);
    std::vector<char> record(sizeof length + length);
    std::memcpy(record.data(), &length, sizeof length);
    std::memcpy(record.data() + sizeof length, bytes.data(), length);
    std::size_t first = std::min(record.size(), v[0].len);
    std::memcpy(v[0].buf, record.data(), first);
    if (first < record.size())
        std::memcpy(v[1].buf, record.data() + first, record.size() - first);
    // One advance publishes the whole record, so Process can read the bytes without checking that
    // they followed their length.
    jack_ringbuffer_write_advance(ring, record.size());
    return true;
}

// Messages are never removed from the list, so count is a total since the peer was made: after
// three messages, waiting for one more means asking for four. A time-out returns what there is.
std::vector<JackPeer::Message> JackPeer::Received(std::size_t count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::lock_guard<std::mutex> hold(m_Impl->lock);
        // Collected before the deadline is checked, so a time-out of 0 still picks up what has
        // arrived.
        m_Impl->Collect();
        if (m_Impl->received.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return m_Impl->received;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace Testing
