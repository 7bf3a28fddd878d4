#include "SimPorts.h"

#include "platform/midi/JackLibraryThreads.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <jack/uuid.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace Sim {
namespace {

constexpr const char* kModelKey = "urn:quorvel:midi:model";
constexpr const char* kPrettyNameKey = "http://jackaudio.org/metadata/pretty-name";
constexpr int kNameAgainMs = 200;
constexpr std::size_t kRingBytes = 1 << 16;
// JACK2 can hang a close for ever (JackLibraryThreads): the program ends anyway.
constexpr int kCloseMs = 10000;
// A server runs an active client in its next cycle; one not run for this long after its
// activation never will be (PipeWire's JACK, rarely, under load: its node is triggered
// and never wakes, and holds every node that reads from it).
constexpr int kFirstCycleMs = 5000;
constexpr int kOpenAttempts = 3;

// JACK2's library keeps metadata in a Berkeley DB store in /dev/shm with no deadlock
// detection: two programs whose writes each add a page to it at the same moment wait on
// each other for good, and every later metadata call of any program waits behind them.
// Units start many at once: their writes take turns, under a lock on /dev/shm itself, of
// the same reach as the store (a test's own /dev/shm, or the machine's).
class MetadataTurn {
public:
    MetadataTurn()
        : m_Fd(open("/dev/shm", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (m_Fd >= 0 && flock(m_Fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~MetadataTurn()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    MetadataTurn(const MetadataTurn&) = delete;
    MetadataTurn& operator=(const MetadataTurn&) = delete;

private:
    int m_Fd;
};

// One event in a ring: its header, then its bytes.
struct Header {
    std::uint32_t port;
    std::uint32_t length;
    std::uint64_t arrival;
};

} // namespace

std::uint64_t MonotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

struct SimPorts::Impl {
    struct Pair {
        jack_port_t* in = nullptr;
        jack_port_t* out = nullptr;
        jack_ringbuffer_t* outgoing = nullptr;  // Header (arrival unused), then bytes
    };

    jack_client_t* client = nullptr;
    // The client as the process cycle knows it: Close clears client while a last cycle may run.
    jack_client_t* cycleClient = nullptr;
    std::vector<Pair> pairs;
    jack_ringbuffer_t* incoming = jack_ringbuffer_create(kRingBytes);
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> gone{false};
    std::atomic<unsigned> lateCycles{0};
    jack_nframes_t nextStart = 0;  // process thread only
    std::atomic<bool> running{false};  // set by the process thread at its first cycle

    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(wake, &one, sizeof one);
    }

    // The process cycle: sends what was queued, keeps what arrived.
    int Process(jack_nframes_t frames)
    {
        const jack_nframes_t start = jack_last_frame_time(cycleClient);
        if (running.load(std::memory_order_relaxed) && start != nextStart)
            lateCycles.fetch_add(1, std::memory_order_relaxed);
        running.store(true, std::memory_order_relaxed);
        nextStart = start + frames;
        bool received = false;
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            Pair& pair = pairs[p];
            void* out = jack_port_get_buffer(pair.out, frames);
            jack_midi_clear_buffer(out);
            Header header;
            while (jack_ringbuffer_peek(pair.outgoing, reinterpret_cast<char*>(&header), sizeof header) ==
                   sizeof header) {
                jack_midi_data_t* target = jack_midi_event_reserve(out, 0, header.length);
                if (!target)
                    break;
                jack_ringbuffer_read_advance(pair.outgoing, sizeof header);
                jack_ringbuffer_read(pair.outgoing, reinterpret_cast<char*>(target), header.length);
            }
            void* in = jack_port_get_buffer(pair.in, frames);
            const std::uint64_t now = MonotonicNanos();
            for (std::uint32_t e = 0, n = jack_midi_get_event_count(in); e < n; ++e) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, in, e) != 0)
                    continue;
                const Header arrived{std::uint32_t(p + 1), std::uint32_t(event.size), now};
                // A full ring drops the event, as a flooded MIDI cable would.
                if (jack_ringbuffer_write_space(incoming) < sizeof arrived + event.size)
                    continue;
                jack_ringbuffer_write(incoming, reinterpret_cast<const char*>(&arrived), sizeof arrived);
                jack_ringbuffer_write(incoming, reinterpret_cast<const char*>(event.buffer), event.size);
                received = true;
            }
        }
        if (received)
            Wake();
        return 0;
    }

    bool SetProperty(jack_uuid_t subject, const char* key, const std::string& value) const
    {
        const MetadataTurn turn;
        return jack_set_property(client, subject, key, value.c_str(), nullptr) == 0;
    }

    bool Describe(jack_port_t* port, const PortSpec& naming) const
    {
        // PipeWire's JACK keeps one alias set by a client: the bridges' first alias is the
        // one that tells most, and the rest is left to what the JACK server takes.
        for (const std::string& alias : naming.aliases)
            jack_port_set_alias(port, alias.c_str());
        return NamePort(port, naming);
    }

    bool NamePort(jack_port_t* port, const PortSpec& naming) const
    {
        return naming.prettyName.empty() || SetProperty(jack_port_uuid(port), kPrettyNameKey, naming.prettyName);
    }

    // The pretty names and the model once more, a moment after the ports were shown to
    // others: PipeWire's JACK library drops a property of a port that a reader's process
    // has not heard of yet, for good, and other clients hear of ports only once the client
    // is active.
    void NameAgain(const std::vector<PairSpec>& specs, jack_uuid_t uuid, const std::string& model) const
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kNameAgainMs));
        for (std::size_t p = 0; p < specs.size(); ++p) {
            NamePort(pairs[p].out, specs[p].out);
            NamePort(pairs[p].in, specs[p].in);
        }
        if (!model.empty())
            SetProperty(uuid, kModelKey, model);
    }

    bool Open(const std::string& clientName, const std::string& model, const std::vector<PairSpec>& specs)
    {
        jack_status_t status{};
        client = cycleClient = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        if (!client || wake < 0)
            return false;
        pairs.resize(specs.size());
        for (std::size_t p = 0; p < specs.size(); ++p) {
            Pair& pair = pairs[p];
            pair.out = jack_port_register(client, specs[p].out.name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
            pair.in = jack_port_register(client, specs[p].in.name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            pair.outgoing = jack_ringbuffer_create(kRingBytes);
            if (!pair.out || !pair.in || !Describe(pair.out, specs[p].out) || !Describe(pair.in, specs[p].in))
                return false;
        }
        char* text = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
        jack_uuid_t uuid;
        const bool parsed = text && jack_uuid_parse(text, &uuid) == 0;
        jack_free(text);
        // A unit without a model is known by its ports' names alone.
        if (!parsed || (!model.empty() && !SetProperty(uuid, kModelKey, model)))
            return false;
        jack_set_process_callback(
            client, [](jack_nframes_t frames, void* arg) { return static_cast<Impl*>(arg)->Process(frames); }, this);
        jack_on_shutdown(
            client,
            [](void* arg) {
                auto* impl = static_cast<Impl*>(arg);
                impl->gone.store(true);
                impl->Wake();
            },
            this);
        if (jack_activate(client) != 0)
            return false;
        NameAgain(specs, uuid, model);
        return true;
    }

    // Whether JACK ran the client (or went away) within ms of its activation.
    bool Cycled(int ms) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!running.load(std::memory_order_relaxed) && !gone.load()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // False when JACK did not let the client close: its threads may still use this.
    bool Close()
    {
        jack_client_t* closing = std::exchange(client, nullptr);
        return !closing || Platform::JackLibraryThreads::CloseClientWithin(closing, !gone.load(), kCloseMs);
    }

    // Only once the client is closed.
    ~Impl()
    {
        for (Pair& pair : pairs)
            if (pair.outgoing)
                jack_ringbuffer_free(pair.outgoing);
        jack_ringbuffer_free(incoming);
        if (wake >= 0)
            close(wake);
    }
};

SimPorts::SimPorts(const std::string& clientName, const std::string& model, int ports)
    : SimPorts(clientName, model, NumberedPorts(ports))
{
}

SimPorts::SimPorts(const std::string& clientName, const std::string& model, const std::vector<std::string>& portNames)
    : SimPorts(clientName, model, NumberedPairs(portNames))
{
}

SimPorts::SimPorts(const std::string& clientName, const std::string& model, const std::vector<PairSpec>& pairs)
{
    // A unit is ready once JACK runs it: a client that JACK never runs is opened anew.
    for (int attempt = 1;; ++attempt) {
        m_Impl = std::make_unique<Impl>();
        if (!m_Impl->Open(clientName, model, pairs)) {
            Release();
            return;
        }
        if (m_Impl->Cycled(kFirstCycleMs) || attempt == kOpenAttempts)
            return;
        std::fprintf(stderr, "sim-controller: JACK did not run the client within %d ms of its activation; opening it again\n",
                     kFirstCycleMs);
        Release();
    }
}

void SimPorts::Release()
{
    if (m_Impl && !m_Impl->Close()) {
        std::fprintf(stderr, "sim-controller: JACK did not let the client close; it ends with the program\n");
        Platform::JackLibraryThreads::KeepToTheEnd(std::shared_ptr<Impl>(std::move(m_Impl)));
    }
    m_Impl.reset();
}

std::vector<PairSpec> SimPorts::NumberedPairs(const std::vector<std::string>& portNames)
{
    // The JACK port names stay "Port N": pretty names may hold what JACK refuses.
    std::vector<PairSpec> pairs;
    for (std::size_t p = 1; p <= portNames.size(); ++p) {
        const std::string port = "Port " + std::to_string(p);
        pairs.push_back({{port + " out", {}, portNames[p - 1]}, {port + " in", {}, portNames[p - 1]}});
    }
    return pairs;
}

std::vector<std::string> SimPorts::NumberedPorts(int ports)
{
    std::vector<std::string> names;
    for (int p = 1; p <= ports; ++p)
        names.push_back("Port " + std::to_string(p));
    return names;
}

SimPorts::~SimPorts()
{
    Release();
}

bool SimPorts::Valid() const
{
    return m_Impl != nullptr;
}

std::string SimPorts::Name() const
{
    return m_Impl ? jack_get_client_name(m_Impl->client) : "";
}

int SimPorts::WakeFd() const
{
    return m_Impl ? m_Impl->wake : -1;
}

bool SimPorts::Gone() const
{
    return !m_Impl || m_Impl->gone.load();
}

std::vector<SimPorts::Message> SimPorts::Drain()
{
    std::vector<Message> messages;
    if (!m_Impl)
        return messages;
    std::uint64_t count;
    [[maybe_unused]] auto n = read(m_Impl->wake, &count, sizeof count);
    jack_ringbuffer_t* ring = m_Impl->incoming;
    Header header;
    while (jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&header), sizeof header) == sizeof header &&
           jack_ringbuffer_read_space(ring) >= sizeof header + header.length) {
        jack_ringbuffer_read_advance(ring, sizeof header);
        Message message{int(header.port), std::vector<std::uint8_t>(header.length), header.arrival};
        jack_ringbuffer_read(ring, reinterpret_cast<char*>(message.bytes.data()), header.length);
        messages.push_back(std::move(message));
    }
    return messages;
}

unsigned SimPorts::LateCycles() const
{
    return m_Impl ? m_Impl->lateCycles.load(std::memory_order_relaxed) : 0;
}

bool SimPorts::Write(int port, const std::vector<std::uint8_t>& bytes)
{
    if (!m_Impl || port < 1 || std::size_t(port) > m_Impl->pairs.size() || bytes.empty())
        return false;
    jack_ringbuffer_t* ring = m_Impl->pairs[std::size_t(port - 1)].outgoing;
    const Header header{std::uint32_t(port), std::uint32_t(bytes.size()), 0};
    if (jack_ringbuffer_write_space(ring) < sizeof header + bytes.size())
        return false;
    // One contiguous record, so the cycle never sees a header without its bytes.
    std::vector<char> record(sizeof header + bytes.size());
    std::memcpy(record.data(), &header, sizeof header);
    std::memcpy(record.data() + sizeof header, bytes.data(), bytes.size());
    jack_ringbuffer_data_t parts[2];
    jack_ringbuffer_get_write_vector(ring, parts);
    const std::size_t first = std::min(record.size(), parts[0].len);
    std::memcpy(parts[0].buf, record.data(), first);
    if (first < record.size())
        std::memcpy(parts[1].buf, record.data() + first, record.size() - first);
    jack_ringbuffer_write_advance(ring, record.size());
    return true;
}

} // namespace Sim
