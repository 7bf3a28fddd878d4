#include "platform/midi/JackBackend.h"

#include "platform/core/HostTime.h"
#include "platform/midi/BridgedUnits.h"
#include "platform/midi/JackClock.h"
#include "platform/midi/JackLibraryThreads.h"
#include "platform/midi/JackUnregisterGate.h"
#include "platform/core/RunLoop.h"
#include "platform/core/StageTrace.h"
#include "platform/core/WakeSignal.h"

#include <jack/jack.h>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <jack/uuid.h>
#include <pthread.h>
#include <pwd.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace Platform {
namespace {

constexpr int kSlots = 256;                    // JACK ports one session may use at once
constexpr std::size_t kOutputRing = 1 << 14;   // room for three of the largest System Exclusive messages
constexpr std::size_t kInputRing = 1 << 16;
constexpr std::size_t kCompletionRing = 1 << 12;
constexpr std::size_t kMaxPropertyText = 512;  // metadata comes from other programs
// The longest a new route keeps its messages when JACK does not tell of its connection,
// from the connection's making: less than a System Exclusive writer waits for the message
// before it (MidiOutput).
constexpr jack_time_t kRouteHoldUs = 500000;
// Cycles that must begin after the connection was made before that bound may end the
// hold: while the graph stands still (for seconds under load) the time passes, and the
// cycle that ends the standstill still runs on the graph from before the connection.
constexpr std::uint64_t kCyclesAfterConnect = 3;
// Cycles a new route still waits once its connection was reported: the report can come
// before the graph that carries the link runs, and PipeWire's JACK links some cycles
// later still.
constexpr int kCyclesAfterReport = 2;
constexpr int kCyclesAfterReportPipeWire = 8;

// A slot is one JACK port of the session. Its state passes Free -> Active (set by the
// session) -> Retiring (session, which takes the port's connections down) -> Retired
// (process thread, after the port's buffer was cleared one last time, in a cycle whose
// graph no longer links it) -> Free (session, after unregistering the port).
enum SlotState : int { kFree, kActive, kRetiring, kRetired };

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<jack_port_t*> port{nullptr};
    std::atomic<std::uint32_t> generation{0};
    std::atomic<bool> output{false};
    // A new route's messages wait in its ring until JACK tells of its connection and it
    // has carried for a few cycles, or until this JACK time (µs); 0: not held.
    std::atomic<jack_time_t> holdUntil{0};
    // The bound counts only once the process thread has begun this many cycles (see
    // kCyclesAfterConnect); the largest value while the connection is being made.
    std::atomic<std::uint64_t> boundFromCycle{0};
    // Cycles still to wait after JACK told of the connection; -1 until it told.
    std::atomic<int> cyclesAfterReport{-1};
    // The other end ("client:port") of a connection JACK refused although the port is
    // listed: a program's ports are listed from their registration, and take connections
    // only once it has started. Asked again as the graph changes. Under the session lock.
    std::string waitingFor;
    // Removed while the process thread did not retire it: the port stays registered (that
    // thread may still clear it) until it has. Under the session lock.
    bool reclaim = false;
    jack_ringbuffer_t* ring = nullptr;  // output slots: made on first use, freed with the session
    MidiReadProc readProc;              // under the delivery lock
};

// Records in the rings, each followed by its bytes and written in one piece.
struct OutputRecord {
    std::uint64_t timeUs;     // JACK time; 0 is as soon as possible
    std::uint32_t length;
    std::uint32_t completion; // 0: none
};
struct InputRecord {
    std::uint64_t timeUs;
    std::uint32_t length;
    std::uint32_t slot;
    std::uint32_t generation;
    std::uint32_t unused;
};

void CopyIn(const jack_ringbuffer_data_t* v, std::size_t offset, const void* source, std::size_t n)
{
    const char* from = static_cast<const char*>(source);
    if (offset < v[0].len) {
        const std::size_t k = std::min(n, v[0].len - offset);
        std::memcpy(v[0].buf + offset, from, k);
        from += k;
        n -= k;
        offset += k;
    }
    if (n)
        std::memcpy(v[1].buf + (offset - v[0].len), from, n);
}

void CopyOut(const jack_ringbuffer_data_t* v, std::size_t offset, void* target, std::size_t n)
{
    char* to = static_cast<char*>(target);
    if (offset < v[0].len) {
        const std::size_t k = std::min(n, v[0].len - offset);
        std::memcpy(to, v[0].buf + offset, k);
        to += k;
        n -= k;
        offset += k;
    }
    if (n)
        std::memcpy(to, v[1].buf + (offset - v[0].len), n);
}

// Writes a record and its bytes so that the reader sees both or neither. Real-time safe.
bool RingWrite(jack_ringbuffer_t* ring, const void* record, std::size_t recordSize, const void* data, std::size_t n)
{
    if (jack_ringbuffer_write_space(ring) < recordSize + n)
        return false;
    jack_ringbuffer_data_t v[2];
    jack_ringbuffer_get_write_vector(ring, v);
    CopyIn(v, 0, record, recordSize);
    if (n)
        CopyIn(v, recordSize, data, n);
    std::atomic_thread_fence(std::memory_order_release);
    jack_ringbuffer_write_advance(ring, recordSize + n);
    return true;
}

void RingPeek(jack_ringbuffer_t* ring, std::size_t offset, void* target, std::size_t n)
{
    jack_ringbuffer_data_t v[2];
    jack_ringbuffer_get_read_vector(ring, v);
    CopyOut(v, offset, target, n);
}

std::size_t ReadSpace(jack_ringbuffer_t* ring)
{
    const std::size_t n = jack_ringbuffer_read_space(ring);
    std::atomic_thread_fence(std::memory_order_acquire);
    return n;
}

// libjack reports through these; opening without a server is an expected failure that
// the caller reports in its own words.
// So is every word of a server that has gone away, until a session meets a server again.
thread_local bool t_QuietJack = false;
std::atomic<bool> g_ServerGone{false};
void JackError(const char* message)
{
    // A libjack thread may be cancelled as it reports: never inside stdio.
    int oldState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
    if (!t_QuietJack && !g_ServerGone)
        std::fprintf(stderr, "jack: %s\n", message);
    pthread_setcancelstate(oldState, nullptr);
}
void JackInfo(const char*) {}

std::optional<jack_uuid_t> ParseUuid(char* text)
{
    if (!text)
        return std::nullopt;
    jack_uuid_t uuid;
    const bool ok = jack_uuid_parse(text, &uuid) == 0;
    jack_free(text);
    return ok ? std::optional<jack_uuid_t>(uuid) : std::nullopt;
}

std::optional<std::string> ReadProperty(jack_uuid_t subject, const char* key)
{
    char* value = nullptr;
    char* type = nullptr;
    if (jack_get_property(subject, key, &value, &type) != 0)
        return std::nullopt;
    std::string text = value ? std::string(value, strnlen(value, kMaxPropertyText)) : std::string();
    jack_free(value);
    jack_free(type);
    return text;
}

std::optional<std::int32_t> ParseInt32(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(value);
}

// The JACK client name of a session. A JACK server that the users of a machine share
// (JACK2's promiscuous mode, which its clients are told of by JACK_PROMISCUOUS_SERVER)
// holds every user's sessions side by side: there each user's go by a name of their own,
// "<name> (<login name>)", or with the user's id where the login name does not fit.
std::string ClientNameOfThisUser(const std::string& name)
{
    if (std::getenv("JACK_PROMISCUOUS_SERVER") == nullptr)
        return name;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    std::string user = std::to_string(geteuid());
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        user = found->pw_name;
    const std::string named = name + " (" + user + ")";
    if (named.size() < std::size_t(jack_client_name_size()))
        return named;
    return name + " (" + std::to_string(geteuid()) + ")";
}

bool IsTrue(const std::string& text)
{
    return text == "1" || text == "true" || text == "yes" || text == "TRUE" || text == "YES";
}

struct EndpointInfo {
    std::string client, port;  // JACK's names
    std::string name;          // the endpoint's name
    bool source = false;
    bool isVirtual = false;
    bool own = false;  // a virtual endpoint of this session
    std::int32_t uniqueId = 0;
    jack_port_t* jackPort = nullptr;
    MidiObjectRef device = 0;
    int slot = -1;  // an own virtual endpoint's port
    std::string FullName() const { return client + ":" + port; }
};

struct DeviceInfo {
    std::string name;
    std::optional<std::string> model;
    bool offline = false;
    std::int32_t uniqueId = 0;
};

// A port that a callback said came or went.
struct PortEvent {
    jack_port_t* port;
    bool registered;
    std::chrono::steady_clock::time_point heard{};
    unsigned connection = 0;  // port pointers belong to one connection to the server
};

// What one look at the JACK graph found about another client's port.
struct SeenPort {
    std::string client, port;
    std::string name;  // the endpoint's name: its pretty name, else the port's short name
    bool source = false;
    bool isVirtual = false;
    std::int32_t uniqueId = 0;
    jack_port_t* jackPort = nullptr;
    // The device: the JACK client, or the unit behind a bridge.
    std::string deviceKey;
    std::string deviceName;
    std::optional<std::string> model;
    bool offline = false;
};

struct ClientFacts {
    std::optional<std::string> prettyName;
    bool session = false;
    std::optional<std::string> model;
    bool offline = false;
};

struct InFlightSysex {
    int slot;
    MidiCompletion done;
};

// The state of one session, shared with its ports so that a port that outlives the
// session fails instead of touching freed memory.
//
// Threads: the JACK process thread runs Process (no locks, no allocation); JACK's
// notification thread runs the callbacks, which only record and post; the read thread
// runs ReadLoop (read procedures and completions, under m_Delivery), and a thread that
// asked to deliver input itself runs read procedures in turn with it (DeliverInput,
// under m_Delivery too); Refresh runs on the creating thread's run loop; everything else
// runs on callers' threads under m_Lock.
// Lock order: m_Delivery, m_Querying, m_Lock. No JACK callback takes any of them, so they
// may be held across calls into libjack.
class JackCore : public std::enable_shared_from_this<JackCore> {
public:
    ~JackCore() { Close(); }

    // Null when the JACK client name is taken (hosts keep their connections by name, so
    // a different name would not do) or the session's own parts cannot be made. Without a
    // JACK server the session lists nothing and looks for one about once a second.
    static std::shared_ptr<JackCore> Open(const std::string& name, std::function<void()> onSetupChanged)
    {
        static std::once_flag once;
        std::call_once(once, [] {
            jack_set_error_function(JackError);
            jack_set_info_function(JackInfo);
        });
        std::shared_ptr<JackCore> core(new JackCore());
        core->m_Name = ClientNameOfThisUser(name);
        core->m_OnSetupChanged = std::move(onSetupChanged);
        core->m_Loop = RunLoop::CurrentHandle();
        if (!core->StartReader())
            return nullptr;
        switch (core->Connect()) {
        case Attempt::Connected:
            core->Refresh(false);
            break;
        case Attempt::NoServer:
            std::fprintf(stderr, "%s: no JACK server runs yet; MIDI starts when one does\n", name.c_str());
            core->StartPolling();
            break;
        case Attempt::NameTaken:
        case Attempt::Failed:
            core->Close();
            return nullptr;
        }
        return core;
    }

    void Close()
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (!m_Open)
                return;  // closed, or closing on another thread
            m_Open = false;
        }
        StopPolling();
        // 1. Stop the process thread and the callbacks (closing unregisters our ports),
        //    once a look at the graph in progress on the run loop's thread is done. A
        //    server that went away has stopped them already.
        bool closed = true;
        {
            std::lock_guard<std::mutex> querying(m_Querying);
            if (m_Client) {
                if (m_ServerGone && JackLibraryThreads::CancelsOnClose())
                    m_LibraryThreads.EndWithin(kLibraryThreadsEndMs);
                closed = JackLibraryThreads::CloseClientWithin(m_Client, m_Active && !m_ServerGone, kCloseMs);
            }
        }
        // 2. Stop the read thread.
        if (m_Reader.joinable()) {
            m_Stop = true;
            sem_post(&m_Wake);
            m_Reader.join();
        }
        if (!closed)
            std::fprintf(stderr, "%s: JACK did not let the client close; it ends with the program\n",
                         m_Name.c_str());
        closed = closed && !m_CloseStuck;
        if (!closed) {
            // libjack's threads may still call in and use the rings: this session stays
            // as it is until the process ends.
            if (auto self = weak_from_this().lock())
                JackLibraryThreads::KeepToTheEnd(std::move(self));
        }
        // 3. What was still on its way can no longer go.
        std::vector<MidiCompletion> abandoned;
        {
            std::lock_guard<std::recursive_mutex> delivery(m_Delivery);
            std::lock_guard<std::mutex> hold(m_Lock);
            for (auto& [id, pending] : m_InFlight)
                abandoned.push_back(std::move(pending.done));
            m_InFlight.clear();
            for (Slot& slot : m_Slots)
                slot.readProc = nullptr;
            if (closed)
                FreeRings();
        }
        for (auto& done : abandoned)
            done();
    }

    // Under m_Delivery and m_Lock, once libjack's threads can no longer run.
    void FreeRings()
    {
        for (Slot& slot : m_Slots) {
            if (slot.ring)
                jack_ringbuffer_free(slot.ring);
            slot.ring = nullptr;
        }
        for (jack_ringbuffer_t* ring : {m_InputRing, m_CompletionRing})
            if (ring)
                jack_ringbuffer_free(ring);
        m_InputRing = m_CompletionRing = nullptr;
        if (m_SemReady)
            sem_destroy(&m_Wake);
        m_SemReady = false;
        m_Client = nullptr;
        m_Active = false;
    }

    // Lists and properties ---------------------------------------------------------------

    int Count(bool sources)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return int((sources ? m_Sources : m_Destinations).size());
    }

    MidiObjectRef Nth(bool sources, int index)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        const auto& list = sources ? m_Sources : m_Destinations;
        return index >= 0 && index < int(list.size()) ? list[index] : 0;
    }

    MidiStatus GetDevice(MidiObjectRef endpoint, MidiObjectRef& device)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto it = m_Endpoints.find(endpoint);
        if (!m_Open || it == m_Endpoints.end() || it->second.device == 0)
            return MidiStatus::ObjectNotFound;
        device = it->second.device;
        return MidiStatus::Ok;
    }

    MidiStatus GetString(MidiObjectRef ref, MidiProperty property, std::string& value)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Open)
            return MidiStatus::ObjectNotFound;
        if (auto it = m_Endpoints.find(ref); it != m_Endpoints.end()) {
            if (property != MidiProperty::Name)
                return MidiStatus::Failed;
            value = it->second.name;
            return MidiStatus::Ok;
        }
        if (auto it = m_Devices.find(ref); it != m_Devices.end()) {
            if (property == MidiProperty::Name)
                value = it->second.name;
            else if (property == MidiProperty::Model && it->second.model)
                value = *it->second.model;
            else
                return MidiStatus::Failed;
            return MidiStatus::Ok;
        }
        return MidiStatus::ObjectNotFound;
    }

    MidiStatus GetInteger(MidiObjectRef ref, MidiProperty property, std::int32_t& value)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Open)
            return MidiStatus::ObjectNotFound;
        if (auto it = m_Endpoints.find(ref); it != m_Endpoints.end()) {
            if (property != MidiProperty::UniqueID)
                return MidiStatus::Failed;
            value = it->second.uniqueId;
            return MidiStatus::Ok;
        }
        if (auto it = m_Devices.find(ref); it != m_Devices.end()) {
            if (property == MidiProperty::UniqueID)
                value = it->second.uniqueId;
            else if (property == MidiProperty::Offline)
                value = it->second.offline ? 1 : 0;
            else
                return MidiStatus::Failed;
            return MidiStatus::Ok;
        }
        return MidiStatus::ObjectNotFound;
    }

    MidiStatus SetUniqueID(MidiObjectRef ref, std::int32_t value)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto it = m_Endpoints.find(ref);
        if (!m_Open || it == m_Endpoints.end())
            return MidiStatus::ObjectNotFound;
        if (!it->second.own)
            return MidiStatus::Failed;
        it->second.uniqueId = value;
        PublishEndpoint(it->second);
        return MidiStatus::Ok;
    }

    // Ports ------------------------------------------------------------------------------

    // A port of our own, not an endpoint: named "<name> <n>". -1 when it cannot be made.
    int AddPrivatePort(const std::string& name, bool output)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Open)
            return -1;
        return AddSlot(name + " " + std::to_string(++m_PortCounter), output);
    }

    void SetReadProc(int slot, MidiReadProc readProc)
    {
        std::lock_guard<std::recursive_mutex> delivery(m_Delivery);
        m_Slots[slot].readProc = std::move(readProc);
    }

    // A virtual endpoint: the port "<name> out" or "<name> in" with the pretty name
    // "<name>", listed for other sessions once its unique id is published. Made while no
    // server runs, it is published when one comes, and again after a server restarted.
    std::pair<int, MidiObjectRef> AddVirtual(const std::string& name, bool source, MidiReadProc readProc)
    {
        std::lock_guard<std::recursive_mutex> delivery(m_Delivery);
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Open)
            return {-1, 0};
        const std::string portName = name + (source ? " out" : " in");
        for (const auto& [ref, endpoint] : m_Endpoints)
            if (endpoint.own && endpoint.port == portName)
                return {-1, 0};  // one port, one endpoint
        const int slot = AddSlot(portName, source, true);
        if (slot < 0)
            return {-1, 0};
        m_Slots[slot].readProc = std::move(readProc);
        EndpointInfo endpoint;
        endpoint.client = m_Name;
        endpoint.port = portName;
        endpoint.name = name;
        endpoint.source = source;
        endpoint.isVirtual = endpoint.own = true;
        endpoint.uniqueId = JackBackend::UniqueIDForName(endpoint.FullName());
        endpoint.jackPort = m_Slots[slot].port.load();
        endpoint.slot = slot;
        PublishEndpoint(endpoint);
        const bool portless = Connected() && !endpoint.jackPort;
        const MidiObjectRef ref = m_NextRef++;
        m_Endpoints.emplace(ref, std::move(endpoint));
        if (portless)
            PostOwnPortsRetry();
        return {slot, ref};
    }

    void RemoveVirtual(int slot, MidiObjectRef ref)
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Endpoints.erase(ref);
        }
        RemoveSlot(slot);
    }

    // Stops the slot's port and unregisters it, once the process thread has let go.
    void RemoveSlot(int index)
    {
        if (index < 0)
            return;
        Slot& slot = m_Slots[index];
        {
            std::lock_guard<std::recursive_mutex> delivery(m_Delivery);
            slot.readProc = nullptr;
        }
        std::vector<MidiCompletion> abandoned;
        jack_port_t* port = nullptr;
        bool wait = false;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (!m_Open)
                return;
            for (auto it = m_InFlight.begin(); it != m_InFlight.end();) {
                if (it->second.slot == index) {
                    abandoned.push_back(std::move(it->second.done));
                    it = m_InFlight.erase(it);
                } else {
                    ++it;
                }
            }
            port = slot.port.load();
            // The process thread passes a slot without a port by: nothing of it to clear.
            slot.state.store(port ? kRetiring : kRetired, std::memory_order_release);
            wait = port && m_Active && !m_ServerGone;
            // On PipeWire's JACK (0.3.65) a port unregistered while connected leaves its
            // connections for the server to take down when the other end goes, and then
            // every port the session makes afterwards carries nothing (a unit unplugged
            // and plugged in again was never reached): the connections go first.
            if (port && Connected())
                jack_port_disconnect(m_Client, port);
        }
        for (auto& done : abandoned)
            done();
        // An output port must be cleared once more, or JACK hands its last events on again;
        // and the port stays ours until the running graph no longer links it (see Process).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (wait && slot.state.load(std::memory_order_acquire) != kRetired &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Open)
            return;
        // The graph stalls under load (for seconds in a synchronous one): the process
        // thread may still clear the port, and JACK would hand the handle of an
        // unregistered port to the next one registered (PipeWire's JACK frees it). Such a
        // port stays, unconnected, and its slot is reclaimed once the thread let go.
        if (m_Active && slot.state.load(std::memory_order_acquire) != kRetired) {
            slot.reclaim = true;
            PostReclaim();
            return;
        }
        if (port && Connected() && slot.port.load() == port)
            UnregisterPort(port);
        FreeSlot(slot);
    }

    // Under m_Lock, connected. With JACK2's library, while its notification thread is
    // held where it walks none of our ports (see JackUnregisterGate).
    void UnregisterPort(jack_port_t* port)
    {
        if (!m_CountsConnectionsPerCycle || !m_Active) {
            jack_port_unregister(m_Client, port);
            return;
        }
        m_UnregisterGate.Run([&] { jack_port_disconnect(m_Client, port); },
                             [&] {
                                 if (Connected())
                                     jack_port_unregister(m_Client, port);
                             },
                             std::chrono::seconds(1), [this] { return m_ServerGone.load(); });
    }

    // Sends to a destination through the route of a port: one JACK port per destination,
    // connected to it alone. A sysex with its completion, or packets.
    MidiStatus Send(std::map<MidiObjectRef, int>& routes, const std::string& name, MidiObjectRef destination,
                    const MidiPacketList* packets, const std::uint8_t* sysex, std::size_t length,
                    MidiCompletion* done)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Open)
            return MidiStatus::Failed;
        auto endpoint = m_Endpoints.find(destination);
        if (endpoint == m_Endpoints.end() || endpoint->second.source || endpoint->second.own)
            return MidiStatus::ObjectNotFound;
        if (!Connected())
            return MidiStatus::Failed;
        auto route = routes.find(destination);
        if (route == routes.end()) {
            const int slot = AddSlot(name + " " + std::to_string(++m_PortCounter), true);
            if (slot < 0)
                return MidiStatus::Failed;
            route = routes.emplace(destination, slot).first;
            // On PipeWire's JACK a link carries from some cycles after jack_connect
            // returns, and what goes out before is dropped (a unit's online message, sent
            // once, was lost): the route's messages wait until the connection is reported.
            if (!Join(slot, endpoint->second.FullName()))
                return MidiStatus::Failed;
        } else if (!m_Slots[route->second].waitingFor.empty()) {
            JoinAgain(route->second);
        }
        return Queue(route->second, packets, sysex, length, done);
    }

    // Packets through a slot's ring (a virtual source's own port).
    MidiStatus Queue(int slot, const MidiPacketList* packets, const std::uint8_t* sysex, std::size_t length,
                     MidiCompletion* done)
    {
        jack_ringbuffer_t* ring = m_Slots[slot].ring;
        if (!m_Open || !ring || !Connected() || !m_Slots[slot].port.load())
            return MidiStatus::Failed;
        if (sysex) {
            std::uint32_t id = ++m_NextCompletion;
            if (id == 0)
                id = ++m_NextCompletion;
            const OutputRecord record{0, std::uint32_t(length), id};
            if (!RingWrite(ring, &record, sizeof record, sysex, length))
                return MidiStatus::Failed;
            m_RingWrites.fetch_add(1, std::memory_order_release);
            m_InFlight.emplace(id, InFlightSysex{slot, std::move(*done)});
            return MidiStatus::Ok;
        }
        MidiStatus status = MidiStatus::Ok;
        for (const MidiPacket& packet : *packets) {
            if (packet.data.empty())
                continue;
            const OutputRecord record{ToJackTime(packet.time), std::uint32_t(packet.data.size()), 0};
            if (!RingWrite(ring, &record, sizeof record, packet.data.data(), packet.data.size()))
                status = MidiStatus::Failed;
        }
        m_RingWrites.fetch_add(1, std::memory_order_release);
        return status;
    }

    MidiStatus QueueLocked(int slot, const MidiPacketList& packets)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return Queue(slot, &packets, nullptr, 0, nullptr);
    }

    MidiStatus Connect(int slot, MidiObjectRef source)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Open || !Connected() || !m_Slots[slot].port.load())
            return MidiStatus::Failed;
        auto endpoint = m_Endpoints.find(source);
        if (endpoint == m_Endpoints.end() || !endpoint->second.source || endpoint->second.own)
            return MidiStatus::ObjectNotFound;
        return Join(slot, endpoint->second.FullName()) ? MidiStatus::Ok : MidiStatus::Failed;
    }

private:
    JackCore() = default;

    enum class Attempt { Connected, NoServer, NameTaken, Failed };

    bool StartReader()
    {
        m_InputRing = jack_ringbuffer_create(kInputRing);
        m_CompletionRing = jack_ringbuffer_create(kCompletionRing);
        m_SemReady = sem_init(&m_Wake, 0, 0) == 0;
        if (!m_InputRing || !m_CompletionRing || !m_SemReady)
            return false;
        m_Reader = std::thread([this] { ReadLoop(); });
        return true;
    }

    bool Connected() const { return m_Client && !m_ServerGone; }

    // Opens the JACK client under exactly the session's name. On the run loop's thread.
    Attempt Connect()
    {
        jack_status_t status{};
        t_QuietJack = true;
        jack_client_t* client =
            jack_client_open(m_Name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
        t_QuietJack = false;
        // Without a server the open fails to reach one; a server that answers and refuses
        // the exact name says so (JACK2: a server error, PipeWire: the name not unique).
        if (!client && !(status & JackServerFailed) && (status & (JackNameNotUnique | JackServerError))) {
            if (!m_TakenReported)
                ReportTaken();
            m_TakenReported = true;
            return Attempt::NameTaken;
        }
        if (!client)
            return Attempt::NoServer;
        if (NameHeldElsewhere(client)) {
            // PipeWire's JACK lets a second client take a name: refuse it as JACK2 does.
            jack_client_close(client);
            if (!m_TakenReported)
                ReportTaken();
            m_TakenReported = true;
            return Attempt::NameTaken;
        }
        m_TakenReported = false;
        g_ServerGone = false;
        {
            std::lock_guard<std::mutex> querying(m_Querying);
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Client = client;
            ++m_Connection;
            m_ServerGone = false;
            m_Bridged.Forget();  // another server's ports and units
        }
        if (!Attach()) {
            std::lock_guard<std::mutex> querying(m_Querying);
            std::lock_guard<std::mutex> hold(m_Lock);
            jack_client_close(m_Client);
            m_Client = nullptr;
            return Attempt::Failed;
        }
        return Attempt::Connected;
    }

    void ReportTaken() const
    {
        std::fprintf(stderr,
                     "%s: the JACK client name \"%s\" is taken by another program; MIDI is not available until "
                     "it is free\n",
                     m_Name.c_str(), m_Name.c_str());
    }

    // Whether ports of another client go by the name the new client has.
    bool NameHeldElsewhere(jack_client_t* client) const
    {
        const std::string prefix = m_Name + ":";
        const char** names = jack_get_ports(client, nullptr, nullptr, 0);
        bool held = false;
        for (int i = 0; names && names[i] && !held; ++i) {
            if (std::strncmp(names[i], prefix.c_str(), prefix.size()) != 0)
                continue;
            jack_port_t* port = jack_port_by_name(client, names[i]);
            held = port && !jack_port_is_mine(client, port);
        }
        jack_free(names);
        return held;
    }

    // Sets up a new client: callbacks, the virtual endpoints, then the process thread.
    bool Attach()
    {
        m_LibraryThreads.Forget();
        // Properties of an earlier client with our uuid would speak for us: clear them.
        if (auto self = ParseUuid(jack_get_uuid_for_client_name(m_Client, jack_get_client_name(m_Client)))) {
            jack_remove_properties(m_Client, *self);
            jack_set_property(m_Client, *self, JackBackend::kSessionKey, jack_get_client_name(m_Client), nullptr);
        }
        jack_set_process_callback(
            m_Client, [](jack_nframes_t frames, void* arg) { return static_cast<JackCore*>(arg)->Process(frames); },
            this);
        // Every callback runs inside an InCallback (see JackLibraryThreads); all but the
        // shutdown come on the notification thread.
        jack_set_port_registration_callback(
            m_Client,
            [](jack_port_id_t id, int registered, void* arg) {
                auto* core = static_cast<JackCore*>(arg);
                const JackLibraryThreads::InCallback in(core->m_LibraryThreads, true);
                core->PortEventHeard({jack_port_by_id(core->m_Client, id), registered != 0, {}, core->m_Connection});
                core->PostRefresh();
            },
            this);
        if (m_CountsConnectionsPerCycle)
            jack_set_graph_order_callback(
                m_Client,
                [](void* arg) {
                    auto* core = static_cast<JackCore*>(arg);
                    const JackLibraryThreads::InCallback in(core->m_LibraryThreads, true);
                    core->m_UnregisterGate.Hold();
                    return 0;
                },
                this);
        jack_set_port_connect_callback(
            m_Client,
            [](jack_port_id_t a, jack_port_id_t, int connected, void* arg) {
                auto* core = static_cast<JackCore*>(arg);
                const JackLibraryThreads::InCallback in(core->m_LibraryThreads, true);
                if (connected)
                    core->ConnectionHeard(a);
            },
            this);
        jack_set_client_registration_callback(
            m_Client,
            [](const char*, int, void* arg) {
                auto* core = static_cast<JackCore*>(arg);
                const JackLibraryThreads::InCallback in(core->m_LibraryThreads, true);
                core->PostRefresh();
            },
            this);
        jack_set_port_rename_callback(
            m_Client,
            [](jack_port_id_t, const char*, const char*, void* arg) {
                auto* core = static_cast<JackCore*>(arg);
                const JackLibraryThreads::InCallback in(core->m_LibraryThreads, true);
                core->PostRefresh();
            },
            this);
        jack_set_property_change_callback(
            m_Client,
            [](jack_uuid_t, const char*, jack_property_change_t, void* arg) {
                auto* core = static_cast<JackCore*>(arg);
                const JackLibraryThreads::InCallback in(core->m_LibraryThreads, true);
                core->PostRefresh();
            },
            this);
        jack_on_shutdown(
            m_Client,
            [](void* arg) {
                // JACK's thread (either of them): nothing here may touch the client.
                auto* core = static_cast<JackCore*>(arg);
                const JackLibraryThreads::InCallback in(core->m_LibraryThreads, false);
                core->m_ServerGone = true;
                g_ServerGone = true;
                core->PostLost();
            },
            this);
        if (!RegisterOwnPorts())
            PostOwnPortsRetry();
        if (jack_activate(m_Client) != 0)
            return false;
        m_Active = true;
        return true;
    }

    // Registers the ports of the virtual endpoints that have none; true when every one has.
    bool RegisterOwnPorts()
    {
        std::lock_guard<std::recursive_mutex> delivery(m_Delivery);
        std::lock_guard<std::mutex> hold(m_Lock);
        bool all = true;
        for (auto& [ref, endpoint] : m_Endpoints) {
            if (!endpoint.own || endpoint.jackPort)
                continue;
            Slot& slot = m_Slots[endpoint.slot];
            jack_port_t* port = RegisterPort(endpoint.port, endpoint.source);
            if (!port) {
                all = false;
                continue;
            }
            slot.generation.fetch_add(1);
            slot.port.store(port);
            m_RingWrites.fetch_add(1, std::memory_order_release);  // its ring is looked at again
            endpoint.client = jack_get_client_name(m_Client);
            endpoint.jackPort = port;
            PublishEndpoint(endpoint);
        }
        return all;
    }

    // A port JACK would not make (its port table full, a request that timed out under
    // load) is asked for again about once a second while the server runs, so that a
    // program's own ports come as soon as they can. Any thread.
    void PostOwnPortsRetry()
    {
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_Loop->Post([weak] {
            auto core = weak.lock();
            if (!core || core->m_OwnPortsTimer)
                return;
            core->m_OwnPortsTimer = core->m_Loop->AddTimer(kPollMs, 0, [weak] {
                auto core = weak.lock();
                if (!core)
                    return;
                core->m_OwnPortsTimer = 0;
                std::unique_lock<std::mutex> querying(core->m_Querying);
                if (core->m_Open && core->Connected() && !core->RegisterOwnPorts()) {
                    querying.unlock();
                    core->PostOwnPortsRetry();
                }
            });
        });
    }

    // The server went away: forget what it showed, keep the virtual endpoints to publish
    // again, and wait for a server. On the run loop's thread.
    void Lost()
    {
        if (!m_Open || !m_ServerGone || !m_Client || !LibraryThreadsEnded())
            return;
        std::vector<MidiCompletion> abandoned;
        {
            std::lock_guard<std::mutex> querying(m_Querying);
            if (!JackLibraryThreads::CloseClientWithin(m_Client, false, kCloseMs)) {
                // The stuck close holds libjack's open lock: a new client would wait on it.
                m_CloseStuck = true;
                std::fprintf(stderr, "%s: JACK did not let the client close; MIDI stays off until the program ends\n",
                             m_Name.c_str());
            }
            m_LostSinceMs = 0;
            std::lock_guard<std::recursive_mutex> delivery(m_Delivery);
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Client = nullptr;
            m_Active = false;
            for (Slot& slot : m_Slots) {
                slot.port.store(nullptr);
                slot.waitingFor.clear();  // the other end was the old server's
                if (slot.ring)
                    jack_ringbuffer_reset(slot.ring);
            }
            for (auto it = m_Endpoints.begin(); it != m_Endpoints.end();) {
                it->second.jackPort = nullptr;
                it = it->second.own ? std::next(it) : m_Endpoints.erase(it);
            }
            m_Sources.clear();
            m_Destinations.clear();
            m_Devices.clear();
            m_DeviceByKey.clear();
            for (auto& [id, inFlight] : m_InFlight)
                abandoned.push_back(std::move(inFlight.done));
            m_InFlight.clear();
        }
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            m_PortEvents.clear();
        }
        m_Unsettled.clear();
        for (RunLoop::SourceId* timer : {&m_SettleTimer, &m_PropertiesTimer}) {
            if (*timer)
                m_Loop->RemoveSource(*timer);
            *timer = 0;
        }
        for (auto& done : abandoned)
            done();
        std::fprintf(stderr, "%s: the JACK server stopped; MIDI waits for it to come back\n", m_Name.c_str());
        if (m_OnSetupChanged)
            m_OnSetupChanged();
        StartPolling();
    }

    // Whether the client of a server that went away can be closed: libjack's own threads
    // of it must have ended first (see JackLibraryThreads). Until then Lost() comes back on
    // a timer. A process thread that the server left waiting holds no lock: after a while
    // the client is closed all the same.
    bool LibraryThreadsEnded()
    {
        if (!JackLibraryThreads::CancelsOnClose() || m_LibraryThreads.Ended())
            return true;
        const std::int64_t now = HostTimeMs();
        if (m_LostSinceMs <= 0)
            m_LostSinceMs = now;
        if (now - m_LostSinceMs >= kLibraryThreadsEndMs) {
            m_LostSinceMs = 0;
            return true;
        }
        // One timer at a time: a loss posted twice must not start a second chain.
        if (m_LostTimer)
            return false;
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_LostTimer = m_Loop->AddTimer(kLibraryThreadsPollMs, 0, [weak] {
            if (auto core = weak.lock()) {
                core->m_LostTimer = 0;
                core->Lost();
            }
        });
        return false;
    }

    void PostLost()
    {
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_Loop->Post([weak] {
            if (auto core = weak.lock())
                core->Lost();
        });
    }

    // Looks for a server about once a second, quietly. On the run loop's thread.
    void StartPolling()
    {
        if (m_PollTimer || !m_Open || m_CloseStuck)
            return;
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_PollTimer = m_Loop->AddTimer(kPollMs, kPollMs, [weak] {
            if (auto core = weak.lock())
                core->Poll();
        });
    }

    // Any thread: the timer goes on the run loop's thread.
    void StopPolling()
    {
        if (const RunLoop::SourceId timer = m_PollTimer.exchange(0))
            m_Loop->Post([loop = std::weak_ptr<RunLoop>(m_Loop), timer] {
                if (auto held = loop.lock())
                    held->RemoveSource(timer);
            });
    }

    void Poll()
    {
        if (!m_Open || m_Client)
            return StopPolling();
        if (Connect() != Attempt::Connected)
            return;
        StopPolling();
        std::fprintf(stderr, "%s: connected to the JACK server\n", m_Name.c_str());
        Refresh(true);
    }

    jack_port_t* RegisterPort(const std::string& portName, bool output)
    {
        jack_port_t* port = jack_port_register(m_Client, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                               output ? JackPortIsOutput : JackPortIsInput, 0);
        if (!port) {
            // PipeWire's JACK reports a failure when its server answers late, and makes the
            // port all the same: a port of ours under the name is the one asked for.
            const std::string full = std::string(jack_get_client_name(m_Client)) + ":" + portName;
            jack_port_t* made = jack_port_by_name(m_Client, full.c_str());
            if (made && jack_port_is_mine(m_Client, made) && !HeldBySlot(made))
                port = made;
        }
        // A port uuid can come back; properties left on it must not make it an endpoint.
        if (port)
            jack_remove_properties(m_Client, jack_port_uuid(port));
        return port;
    }

    // Under m_Lock. A removed port that waits to be reclaimed keeps its name meanwhile.
    bool HeldBySlot(jack_port_t* port) const
    {
        const int end = m_SlotEnd.load(std::memory_order_relaxed);
        for (int i = 0; i < end; ++i)
            if (m_Slots[i].port.load() == port)
                return true;
        return false;
    }

    // Under m_Lock. Connects the slot's port with another program's; false when that port
    // is gone. A port that refuses belongs to a program that has not started yet: the
    // slot waits for it, and an output's messages are held meanwhile as on any new route.
    bool Join(int index, const std::string& peer)
    {
        Slot& slot = m_Slots[index];
        slot.waitingFor.clear();
        if (Link(slot, peer))
            return true;
        if (!jack_port_by_name(m_Client, peer.c_str()))
            return false;
        slot.waitingFor = peer;
        return true;
    }

    // Under m_Lock: once more for a slot still waiting (its messages are held no longer
    // than from the first try); a port that went is given up.
    void JoinAgain(int index)
    {
        Slot& slot = m_Slots[index];
        const jack_time_t heldBefore = slot.holdUntil.load(std::memory_order_acquire);
        if (Link(slot, slot.waitingFor)) {
            slot.waitingFor.clear();
            return;
        }
        slot.holdUntil.store(heldBefore, std::memory_order_release);
        if (!jack_port_by_name(m_Client, slot.waitingFor.c_str()))
            slot.waitingFor.clear();
    }

    // Under m_Lock. An output's messages wait for the connection to carry, for at most the
    // route's bound from now.
    bool Link(Slot& slot, const std::string& peer)
    {
        jack_port_t* port = slot.port.load();
        if (!port)
            return false;
        const char* ours = jack_port_name(port);
        const bool output = slot.output.load(std::memory_order_relaxed);
        if (output) {
            slot.cyclesAfterReport.store(-1, std::memory_order_relaxed);
            slot.boundFromCycle.store(std::numeric_limits<std::uint64_t>::max(), std::memory_order_relaxed);
            slot.holdUntil.store(jack_get_time() + kRouteHoldUs, std::memory_order_release);
        }
        const int error = output ? jack_connect(m_Client, ours, peer.c_str()) : jack_connect(m_Client, peer.c_str(), ours);
        const bool linked = error == 0 || error == EEXIST;
        if (output) {
            // Under load the connection itself can take most of the bound: it counts from
            // now. A refused one is held by time alone, as a peer not started yet.
            const std::uint64_t from = linked ? m_Cycles.load(std::memory_order_acquire) + kCyclesAfterConnect : 0;
            jack_time_t until = slot.holdUntil.load(std::memory_order_acquire);
            if (until != 0 && linked)
                slot.holdUntil.compare_exchange_strong(until, jack_get_time() + kRouteHoldUs, std::memory_order_acq_rel);
            slot.boundFromCycle.store(from, std::memory_order_release);
        }
        return linked;
    }

    // Under m_Lock.
    void FreeSlot(Slot& slot)
    {
        slot.reclaim = false;
        slot.port.store(nullptr);
        slot.state.store(kFree, std::memory_order_release);
        int end = m_SlotEnd.load(std::memory_order_relaxed);
        while (end > 0 && m_Slots[end - 1].state.load(std::memory_order_acquire) == kFree)
            --end;
        m_SlotEnd.store(end, std::memory_order_release);
    }

    // Under m_Lock. Frees the removed slots whose port the process thread no longer
    // touches: it has retired them, or runs no more (the session inactive, or the server
    // gone and the port forgotten with it). True when none is left waiting.
    bool Reclaim()
    {
        bool done = true;
        const int end = m_SlotEnd.load(std::memory_order_relaxed);
        for (int i = 0; i < end; ++i) {
            Slot& slot = m_Slots[i];
            if (!slot.reclaim)
                continue;
            jack_port_t* port = slot.port.load();
            const bool retired = slot.state.load(std::memory_order_acquire) == kRetired;
            if (retired || !port || !m_Active || !Connected()) {
                if (port && Connected())
                    UnregisterPort(port);
                // No process thread runs on an unretired port: what it left queued goes too.
                if (!retired && slot.ring)
                    jack_ringbuffer_reset(slot.ring);
                FreeSlot(slot);
                continue;
            }
            // Still linked where this thread looks: the graph has not run since, or another
            // program connected the port again meanwhile; taking it down twice is harmless.
            if (Connected() && jack_port_connected(port) > 0)
                jack_port_disconnect(m_Client, port);
            done = false;
        }
        return done;
    }

    // Looks again for slots to reclaim, on the run loop's thread, until none is left:
    // nothing else need happen for their ports to go. Any thread.
    void PostReclaim()
    {
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_Loop->Post([weak] {
            auto core = weak.lock();
            if (core && !core->m_ReclaimTimer)
                core->ReclaimSoon();
        });
    }

    // On the run loop's thread.
    void ReclaimSoon()
    {
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_ReclaimTimer = m_Loop->AddTimer(kReclaimMs, 0, [weak] {
            auto core = weak.lock();
            if (!core)
                return;
            core->m_ReclaimTimer = 0;
            bool done;
            {
                std::lock_guard<std::mutex> hold(core->m_Lock);
                done = !core->m_Open || core->Reclaim();
            }
            if (!done)
                core->ReclaimSoon();
        });
    }

    // Under m_Lock. A virtual endpoint's slot may be made while no server runs: its port
    // is registered when one comes.
    int AddSlot(const std::string& portName, bool output, bool withoutServer = false)
    {
        if (!Connected() && !withoutServer)
            return -1;
        Reclaim();
        int index = 0;
        while (index < kSlots && m_Slots[index].state.load(std::memory_order_acquire) != kFree)
            ++index;
        if (index == kSlots)
            return -1;
        Slot& slot = m_Slots[index];
        if (output && !slot.ring && !(slot.ring = jack_ringbuffer_create(kOutputRing)))
            return -1;
        jack_port_t* port = nullptr;
        if (Connected() && !(port = RegisterPort(portName, output))) {
            // A virtual endpoint keeps its place and gets its port later.
            if (!withoutServer)
                return -1;
            std::fprintf(stderr, "%s: JACK did not make the port \"%s\"; MIDI asks again\n", m_Name.c_str(),
                         portName.c_str());
        }
        slot.output.store(output);
        slot.holdUntil.store(0, std::memory_order_relaxed);
        slot.boundFromCycle.store(0, std::memory_order_relaxed);
        slot.waitingFor.clear();
        slot.generation.fetch_add(1);
        slot.port.store(port);
        if (index >= m_SlotEnd.load(std::memory_order_relaxed))
            m_SlotEnd.store(index + 1, std::memory_order_release);
        slot.state.store(kActive, std::memory_order_release);
        m_RingWrites.fetch_add(1, std::memory_order_release);  // its ring is looked at again
        return index;
    }

    // The name first: the id is what makes the port an endpoint for other sessions.
    void PublishEndpoint(const EndpointInfo& endpoint)
    {
        if (!Connected() || !endpoint.jackPort)
            return;
        const jack_uuid_t uuid = jack_port_uuid(endpoint.jackPort);
        jack_set_property(m_Client, uuid, JackBackend::kPortKey, endpoint.FullName().c_str(), nullptr);
        jack_set_property(m_Client, uuid, JackBackend::kPrettyNameKey, endpoint.name.c_str(), nullptr);
        const std::string text = std::to_string(endpoint.uniqueId);
        jack_set_property(m_Client, uuid, JackBackend::kUniqueIDKey, text.c_str(), nullptr);
    }

    std::uint64_t ToJackTime(std::uint64_t nanos) const
    {
        if (nanos == 0)
            return 0;
        return JackTimeOfHostTime(nanos, Now());
    }

    static ClockPair Now() { return ReadTogether(&jack_get_time, &HostTimeNanos); }

    // Process thread -----------------------------------------------------------------------

    int Process(jack_nframes_t frames)
    {
        m_LibraryThreads.Note();
        m_Cycles.fetch_add(1, std::memory_order_acq_rel);
        // Read only for a port that has work: an idle cycle touches as little as it can.
        std::optional<jack_nframes_t> cycleStart;
        const auto start = [&] {
            if (!cycleStart)
                cycleStart = jack_last_frame_time(m_Client);
            return *cycleStart;
        };
        // The output rings are looked at only when a message was queued since every one
        // was last seen empty (each is a cache line of its own, cold in an idle cycle).
        const std::uint64_t ringWrites = m_RingWrites.load(std::memory_order_acquire);
        const bool ringsMayHold = ringWrites != m_RingsEmptyAt;
        bool ringLeft = false;
        bool wake = false;
        bool captured = false;
        const int end = m_SlotEnd.load(std::memory_order_acquire);
        for (int i = 0; i < end; ++i) {
            Slot& slot = m_Slots[i];
            const int state = slot.state.load(std::memory_order_acquire);
            jack_port_t* port = slot.port.load(std::memory_order_acquire);
            if (state == kFree || state == kRetired || !port)
                continue;
            if (state == kActive && Unwatched(slot, port, ringsMayHold))
                continue;
            void* buffer = jack_port_get_buffer(port, frames);
            const bool output = slot.output.load(std::memory_order_relaxed);
            // A ring this cycle drains or passes by may keep records: looked at next cycle.
            ringLeft = ringLeft || (output && slot.ring && state != kRetiring);
            if (state == kRetiring) {
                if (output && buffer)
                    jack_midi_clear_buffer(buffer);
                if (slot.ring)
                    jack_ringbuffer_read_advance(slot.ring, ReadSpace(slot.ring));
                // With JACK2's library, not while the running graph still links the port:
                // its number goes to the next port made, and a reader of the old graph
                // would follow it there (into endless recursion when that port is an input).
                if (m_CountsConnectionsPerCycle && jack_port_connected(port) != 0)
                    continue;
                slot.state.store(kRetired, std::memory_order_release);
                continue;
            }
            if (!buffer)
                continue;
            if (output) {
                jack_midi_clear_buffer(buffer);
                if (Held(slot, port))
                    continue;
                wake |= Drain(slot, buffer, start(), frames);
            } else {
                captured |= Capture(i, slot, buffer, start);
            }
        }
        if (!ringLeft)
            m_RingsEmptyAt = ringWrites;
        // The tick's thread first: it delivers the input itself when it asked to. While it
        // sleeps in its wait it is the only thread woken (its tick comes at once); busy, it
        // may not come to the input soon, and the read thread delivers too.
        bool readThread = wake;
        if (captured) {
            m_InputReady.store(true, std::memory_order_seq_cst);
            if (m_RaiseWorkOnInput.load(std::memory_order_relaxed)) {
                WakeSignal& work = WakeSignal::Work();
                work.RaiseForInput();
                readThread = readThread || !work.WaiterAsleep();
            } else {
                readThread = true;
            }
        }
        if (readThread)
            sem_post(&m_Wake);
        return 0;
    }

    // A port with nothing connected needs no work in a cycle: nothing arrives at an input,
    // and nobody reads an output, which is cleared in the first cycle that has a reader
    // (the reader runs after this callback in that cycle). An output with messages queued
    // goes on as before: they are drained and their completions told. Only with JACK2's
    // library, whose count of a port's connections is that of the running cycle.
    bool Unwatched(Slot& slot, jack_port_t* port, bool ringMayHold)
    {
        if (!m_CountsConnectionsPerCycle)
            return false;
        if (ringMayHold && slot.output.load(std::memory_order_relaxed) && slot.ring && ReadSpace(slot.ring) != 0)
            return false;
        return jack_port_connected(port) == 0;
    }

    // A new route's messages go once its connection was reported and has carried for a
    // few cycles (with JACK2's library: once the running cycle counts it), or at the bound
    // once cycles have begun since the connection.
    bool Held(Slot& slot, jack_port_t* port)
    {
        const jack_time_t until = slot.holdUntil.load(std::memory_order_acquire);
        if (until == 0)
            return false;
        if (jack_get_time() >= until &&
            m_Cycles.load(std::memory_order_relaxed) >= slot.boundFromCycle.load(std::memory_order_acquire)) {
            // A connection made meanwhile set a new bound: that one counts.
            jack_time_t expected = until;
            return !slot.holdUntil.compare_exchange_strong(expected, 0, std::memory_order_acq_rel) && expected != 0;
        }
        const int cycles = slot.cyclesAfterReport.load(std::memory_order_acquire);
        if (cycles < 0)
            return true;
        if (m_CountsConnectionsPerCycle && jack_port_connected(port) == 0)
            return true;
        if (cycles > 0) {
            slot.cyclesAfterReport.store(cycles - 1, std::memory_order_relaxed);
            return true;
        }
        slot.holdUntil.store(0, std::memory_order_relaxed);
        return false;
    }

    // Moves due records from the slot's ring into the port buffer, each message as one
    // event (a reader takes a System Exclusive message only whole): one that does not fit
    // in the room left waits for the next cycle, and one that no empty buffer holds is
    // dropped, its completion told.
    bool Drain(Slot& slot, void* buffer, jack_nframes_t start, jack_nframes_t frames)
    {
        bool completed = false;
        jack_nframes_t last = 0;
        for (;;) {
            OutputRecord record;
            const std::size_t available = ReadSpace(slot.ring);
            if (available < sizeof record)
                break;
            RingPeek(slot.ring, 0, &record, sizeof record);
            jack_nframes_t offset = 0;
            if (record.timeUs) {
                const auto delta = std::int32_t(jack_time_to_frames(m_Client, record.timeUs) - start);
                if (delta >= std::int32_t(frames))
                    break;  // due in a later cycle
                offset = delta > 0 ? jack_nframes_t(delta) : 0;
            }
            offset = std::max(offset, last);
            const bool fits = record.length <= jack_midi_max_event_size(buffer);
            if (!fits && jack_midi_get_event_count(buffer) != 0)
                break;
            if (fits) {
                jack_midi_data_t* target = jack_midi_event_reserve(buffer, offset, record.length);
                if (!target)
                    break;
                RingPeek(slot.ring, sizeof record, target, record.length);
                last = offset;
            }
            jack_ringbuffer_read_advance(slot.ring, sizeof record + record.length);
            if (record.completion) {
                jack_ringbuffer_write(m_CompletionRing, reinterpret_cast<const char*>(&record.completion),
                                      sizeof record.completion);
                completed = true;
            }
        }
        return completed;
    }

    template <class CycleStart>
    bool Capture(int index, Slot& slot, void* buffer, const CycleStart& start)
    {
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
                continue;
            const InputRecord record{jack_frames_to_time(m_Client, start() + event.time), std::uint32_t(event.size),
                                     std::uint32_t(index), slot.generation.load(std::memory_order_relaxed), 0};
            if (!RingWrite(m_InputRing, &record, sizeof record, event.buffer, event.size))
                m_Dropped.fetch_add(1, std::memory_order_relaxed);
        }
        if (count != 0)
            StageTrace::Mark(StageTrace::kJackInput);
        return count != 0;
    }

    // Read thread ------------------------------------------------------------------------

    void ReadLoop()
    {
        std::vector<std::uint8_t> bytes;
        while (!m_Stop) {
            while (sem_wait(&m_Wake) != 0 && errno == EINTR) {
            }
            if (m_Stop)
                break;
            DeliverInput(bytes);
            std::uint32_t id;
            while (ReadSpace(m_CompletionRing) >= sizeof id) {
                jack_ringbuffer_read(m_CompletionRing, reinterpret_cast<char*>(&id), sizeof id);
                MidiCompletion done;
                {
                    std::lock_guard<std::mutex> hold(m_Lock);
                    if (auto it = m_InFlight.find(id); it != m_InFlight.end()) {
                        done = std::move(it->second.done);
                        m_InFlight.erase(it);
                    }
                }
                if (done)
                    done();
            }
            if (const unsigned dropped = m_Dropped.exchange(0))
                std::fprintf(stderr, "MIDI: %u incoming messages dropped, the reader fell behind\n", dropped);
        }
    }

    // The read procedures of what the input ring holds. The delivery lock makes the read
    // thread and a tick's thread that delivers too take turns at the ring's reading end.
    void DeliverInput(std::vector<std::uint8_t>& bytes)
    {
        std::lock_guard<std::recursive_mutex> delivery(m_Delivery);
        if (!m_InputRing)
            return;  // closed
        // Cleared before the reading: input that comes meanwhile sets it again.
        m_InputReady.store(false, std::memory_order_release);
        const ClockPair now = Now();
        InputRecord record;
        while (ReadSpace(m_InputRing) >= sizeof record) {
            jack_ringbuffer_read(m_InputRing, reinterpret_cast<char*>(&record), sizeof record);
            bytes.resize(record.length);
            jack_ringbuffer_read(m_InputRing, reinterpret_cast<char*>(bytes.data()), record.length);
            const MidiPacketList packets{MidiPacket{HostTimeOfJackTime(record.timeUs, now), bytes}};
            Slot& slot = m_Slots[record.slot % kSlots];
            // Before the hand-off: the thread it wakes may run before this one goes on.
            StageTrace::Mark(StageTrace::kInputQueued);
            if (slot.generation.load() == record.generation && slot.readProc)
                slot.readProc(packets);
        }
    }

public:
    void RaiseWorkOnInput() { m_RaiseWorkOnInput.store(true, std::memory_order_relaxed); }

    // On the thread that asked for RaiseWorkOnInput, after its wait ended: input that
    // the process thread saw it asleep for is seen here (both sides store their flag,
    // then load the other's).
    void DeliverArrivedInput()
    {
        // Nothing arrived: no lock taken, as on every idle tick.
        if (!m_InputReady.load(std::memory_order_seq_cst))
            return;
        DeliverInput(m_TickBytes);
    }

private:
    // Notifications ------------------------------------------------------------------------

    // JACK's notification thread: a connection from one of our route's ports starts the
    // count of cycles its messages still wait. No locks: the slots' ports are atomics.
    void ConnectionHeard(jack_port_id_t source)
    {
        jack_port_t* port = jack_port_by_id(m_Client, source);
        const int cycles = m_CountsConnectionsPerCycle ? kCyclesAfterReport : kCyclesAfterReportPipeWire;
        const int end = m_SlotEnd.load(std::memory_order_acquire);
        for (int i = 0; port && i < end; ++i)
            if (m_Slots[i].port.load(std::memory_order_acquire) == port &&
                m_Slots[i].holdUntil.load(std::memory_order_acquire) != 0)
                m_Slots[i].cyclesAfterReport.store(cycles, std::memory_order_release);
    }

    void PortEventHeard(PortEvent event)
    {
        std::lock_guard<std::mutex> hold(m_EventsLock);
        m_PortEvents.push_back(event);
    }

    void PostRefresh()
    {
        if (m_RefreshPosted.exchange(true))
            return;
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_Loop->Post([weak] {
            if (auto core = weak.lock()) {
                core->m_RefreshPosted = false;
                core->Refresh(true);
            }
        });
    }

    ClientFacts ReadClient(const std::string& name)
    {
        ClientFacts facts;
        auto uuid = ParseUuid(jack_get_uuid_for_client_name(m_Client, name.c_str()));
        if (!uuid)
            return facts;
        facts.prettyName = ReadProperty(*uuid, JackBackend::kPrettyNameKey);
        // A server that was killed keeps its metadata, and a new client may get an old uuid:
        // a mark speaks only for the client it names.
        facts.session = ReadProperty(*uuid, JackBackend::kSessionKey) == name;
        facts.model = ReadProperty(*uuid, JackBackend::kModelKey);
        const auto offline = ReadProperty(*uuid, JackBackend::kOfflineKey);
        facts.offline = offline && IsTrue(*offline);
        return facts;
    }

    // What a bridge needs to know of another client's port.
    JackBridges::PortFacts BridgeFacts(jack_port_t* port, const SeenPort& found, bool hasPrettyName)
    {
        JackBridges::PortFacts facts;
        facts.client = found.client;
        facts.port = found.port;
        facts.jackOutput = found.source;
        facts.prettyName = hasPrettyName ? found.name : "";
        facts.deviceName = found.deviceName;
        const int size = jack_port_name_size();
        std::string first(std::size_t(size) + 1, '\0'), second(std::size_t(size) + 1, '\0');
        char* aliases[2] = {first.data(), second.data()};
        const int count = jack_port_get_aliases(port, aliases);
        for (int i = 0; i < count && i < 2; ++i)
            if (aliases[i][0])
                facts.aliases.emplace_back(aliases[i], strnlen(aliases[i], std::size_t(size)));
        return facts;
    }

    // Looks at the JACK graph and rebuilds the lists; tells the listener when what it can
    // see changed (our own ports coming and going change nothing). A unit behind a bridge
    // is a device of its own, named as BridgedUnits.h says.
    void Refresh(bool notify)
    {
        if (!m_Open)
            return;
        std::vector<PortEvent> events;
        {
            std::lock_guard<std::mutex> hold(m_EventsLock);
            events.swap(m_PortEvents);
        }
        std::unique_lock<std::mutex> querying(m_Querying);
        // A server that went away is Lost's to handle: its ports must not be looked at.
        if (!m_Open || !Connected())
            return;
        std::erase_if(events, [&](const PortEvent& event) { return event.connection != m_Connection; });
        std::vector<jack_port_t*> gone;
        for (const PortEvent& event : events)
            if (!event.registered)
                gone.push_back(event.port);
        std::vector<SeenPort> seen;
        std::vector<jack_port_t*> listed;
        std::map<std::string, ClientFacts> clients;
        std::vector<JackBridges::PortFacts> bridgeable;
        std::vector<std::size_t> bridgeableAt;  // where each stands in seen
        const char** names = jack_get_ports(m_Client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
        for (int i = 0; names && names[i]; ++i) {
            jack_port_t* port = jack_port_by_name(m_Client, names[i]);
            listed.push_back(port);
            const std::string full = names[i];
            const std::size_t colon = full.find(':');
            if (!port || jack_port_is_mine(m_Client, port) || colon == std::string::npos)
                continue;
            SeenPort found;
            found.client = full.substr(0, colon);
            found.port = full.substr(colon + 1);
            found.source = (jack_port_flags(port) & JackPortIsOutput) != 0;
            found.isVirtual = false;
            found.uniqueId = 0;
            found.jackPort = port;
            // What a session set on a port speaks only for the port it names (see ReadClient).
            const auto marked = ReadProperty(jack_port_uuid(port), JackBackend::kPortKey);
            const bool stale = marked && *marked != full;
            const auto pretty = stale ? std::nullopt : ReadProperty(jack_port_uuid(port), JackBackend::kPrettyNameKey);
            found.name = pretty.value_or(found.port);
            auto [client, fresh] = clients.try_emplace(found.client);
            if (fresh)
                client->second = ReadClient(found.client);
            if (client->second.session) {
                // A session's own ports stay private; its virtual endpoints carry an id.
                const auto id = ReadProperty(jack_port_uuid(port), JackBackend::kUniqueIDKey);
                if (!id || !marked || stale)
                    continue;
                found.isVirtual = true;
                found.uniqueId = ParseInt32(*id).value_or(JackBackend::UniqueIDForName(full));
            } else {
                found.uniqueId = JackBackend::UniqueIDForName(full);
                found.deviceKey = found.client;
                found.deviceName = client->second.prettyName.value_or(found.client);
                found.model = client->second.model;
                found.offline = client->second.offline;
                bridgeable.push_back(BridgeFacts(port, found, pretty.has_value()));
                bridgeableAt.push_back(seen.size());
            }
            seen.push_back(std::move(found));
        }
        jack_free(names);
        const auto units = m_Bridged.Parse(bridgeable);
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (!units[i])
                continue;
            SeenPort& port = seen[bridgeableAt[i]];
            port.deviceKey = "bridged " + units[i]->unitKey;
            port.deviceName = units[i]->deviceName;
            port.model = units[i]->model;
            port.offline = false;
            port.name = units[i]->endpointName;
        }
        Settle(events, listed);
        if (std::any_of(events.begin(), events.end(), [](const PortEvent& e) { return e.registered; }))
            LookAgainForProperties();
        querying.unlock();
        bool changed;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (!m_Open)
                return;
            Reclaim();
            const std::string before = Signature();
            Rebuild(seen, gone);
            changed = Signature() != before;
            // A program that started since shows its ports again: the slots waiting for
            // them connect now.
            const int end = m_SlotEnd.load(std::memory_order_relaxed);
            for (int i = 0; i < end; ++i)
                if (m_Slots[i].state.load(std::memory_order_acquire) == kActive && !m_Slots[i].waitingFor.empty())
                    JoinAgain(i);
        }
        if (changed && notify && m_OnSetupChanged)
            m_OnSetupChanged();
    }

    // JACK tells of a port before the graph that other clients read shows it (the graph
    // changes with the next cycle), and tells nothing more when it does. So while a port
    // that came is not listed, or one that went still is, look again a little later, for
    // up to 2 s. On the run loop's thread.
    void Settle(const std::vector<PortEvent>& events, const std::vector<jack_port_t*>& listed)
    {
        const auto now = std::chrono::steady_clock::now();
        for (PortEvent event : events) {
            // The newest word on a port is the one that counts.
            std::erase_if(m_Unsettled, [&](const PortEvent& old) { return old.port == event.port; });
            event.heard = now;
            m_Unsettled.push_back(event);
        }
        std::erase_if(m_Unsettled, [&](const PortEvent& event) {
            const bool shown = std::find(listed.begin(), listed.end(), event.port) != listed.end();
            const bool elsewhere = event.registered &&
                              (!event.port || jack_port_is_mine(m_Client, event.port) ||
                               std::strcmp(jack_port_type(event.port), JACK_DEFAULT_MIDI_TYPE) != 0);
            return elsewhere || shown == event.registered || now - event.heard > std::chrono::seconds(2);
        });
        if (m_Unsettled.empty() || m_SettleTimer || !Connected())
            return;
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_SettleTimer = m_Loop->AddTimer(20, 0, [weak] {
            if (auto core = weak.lock()) {
                core->m_SettleTimer = 0;
                core->Refresh(true);
            }
        });
    }

    // A program names its ports and sets its model after it registers them, and PipeWire's
    // JACK tells other clients nothing of the properties: look once more a moment after
    // ports came. On the run loop's thread.
    void LookAgainForProperties()
    {
        if (m_PropertiesTimer || !Connected())
            return;
        std::weak_ptr<JackCore> weak = weak_from_this();
        m_PropertiesTimer = m_Loop->AddTimer(kPropertiesLookMs, 0, [weak] {
            if (auto core = weak.lock()) {
                core->m_PropertiesTimer = 0;
                core->Refresh(true);
            }
        });
    }

    // Under m_Lock.
    void Rebuild(const std::vector<SeenPort>& seen, const std::vector<jack_port_t*>& gone)
    {
        // A port that went away is a new endpoint when it comes back, even under its old name.
        for (auto it = m_Endpoints.begin(); it != m_Endpoints.end();) {
            const bool dead = !it->second.own &&
                              std::find(gone.begin(), gone.end(), it->second.jackPort) != gone.end();
            it = dead ? m_Endpoints.erase(it) : std::next(it);
        }
        std::map<MidiObjectRef, bool> keep;
        std::map<std::string, MidiObjectRef> devices;
        m_Sources.clear();
        m_Destinations.clear();
        for (const SeenPort& port : seen) {
            MidiObjectRef device = 0;
            if (!port.isVirtual) {
                auto [it, fresh] = devices.try_emplace(port.deviceKey, 0);
                if (fresh) {
                    it->second = DeviceFor(port.deviceKey);
                    DeviceInfo& info = m_Devices[it->second];
                    info.name = port.deviceName;
                    info.model = port.model;
                    info.offline = port.offline;
                }
                device = it->second;
            }
            MidiObjectRef ref = 0;
            for (auto& [key, endpoint] : m_Endpoints) {
                if (!endpoint.own && endpoint.jackPort == port.jackPort && endpoint.client == port.client &&
                    endpoint.port == port.port && endpoint.source == port.source) {
                    ref = key;
                    break;
                }
            }
            if (!ref)
                ref = m_NextRef++;
            EndpointInfo& endpoint = m_Endpoints[ref];
            endpoint.client = port.client;
            endpoint.port = port.port;
            endpoint.name = port.name;
            endpoint.source = port.source;
            endpoint.isVirtual = port.isVirtual;
            endpoint.uniqueId = port.uniqueId;
            endpoint.jackPort = port.jackPort;
            endpoint.device = device;
            keep[ref] = true;
            (port.source ? m_Sources : m_Destinations).push_back(ref);
        }
        for (auto it = m_Endpoints.begin(); it != m_Endpoints.end();)
            it = !it->second.own && !keep.count(it->first) ? m_Endpoints.erase(it) : std::next(it);
        for (auto it = m_DeviceByKey.begin(); it != m_DeviceByKey.end();) {
            if (devices.count(it->first)) {
                ++it;
            } else {
                m_Devices.erase(it->second);
                it = m_DeviceByKey.erase(it);
            }
        }
    }

    // A device by its key: the JACK client's name, or a bridged unit's key.
    MidiObjectRef DeviceFor(const std::string& key)
    {
        auto [it, fresh] = m_DeviceByKey.try_emplace(key, 0);
        if (fresh) {
            it->second = m_NextRef++;
            DeviceInfo& info = m_Devices[it->second];
            info.name = key;
            info.uniqueId = JackBackend::UniqueIDForName(key);
        }
        return it->second;
    }

    // What a listener can see, to tell a real change from our own ports' traffic.
    std::string Signature() const
    {
        std::string text;
        for (const auto* list : {&m_Sources, &m_Destinations}) {
            for (MidiObjectRef ref : *list) {
                const EndpointInfo& endpoint = m_Endpoints.at(ref);
                text += std::to_string(ref) + '\x1f' + endpoint.name + '\x1f' + std::to_string(endpoint.uniqueId) +
                        '\x1f' + std::to_string(endpoint.device);
                if (auto device = m_Devices.find(endpoint.device); device != m_Devices.end())
                    text += '\x1f' + device->second.name + '\x1f' + device->second.model.value_or("\x1e") +
                            (device->second.offline ? "\x1f" "1" : "\x1f" "0");
                text += '\x1d';
            }
            text += '\x1c';
        }
        return text;
    }

    static constexpr int kPollMs = 1000;  // how often a session without a server looks for one
    static constexpr int kLibraryThreadsPollMs = 5;
    static constexpr int kReclaimMs = 50;
    static constexpr int kLibraryThreadsEndMs = 3000;
    static constexpr int kCloseMs = 10000;  // a close that takes longer is left to the process's end
    std::atomic<bool> m_CloseStuck{false};  // libjack never ended an earlier close of ours

    std::string m_Name;
    jack_client_t* m_Client = nullptr;  // null while no server runs
    unsigned m_Connection = 0;          // counts the clients opened, one per server met
    bool m_TakenReported = false;
    std::atomic<RunLoop::SourceId> m_PollTimer{0};
    RunLoop::SourceId m_OwnPortsTimer = 0;  // on the run loop's thread
    RunLoop::SourceId m_LostTimer = 0;      // Lost() again soon; on the run loop's thread
    RunLoop::SourceId m_ReclaimTimer = 0;   // on the run loop's thread
    std::function<void()> m_OnSetupChanged;
    std::shared_ptr<RunLoop> m_Loop;
    std::atomic<bool> m_Open{true};
    bool m_Active = false;
    std::atomic<bool> m_ServerGone{false};
    JackLibraryThreads m_LibraryThreads;
    JackUnregisterGate m_UnregisterGate;  // used with JACK2's library
    const bool m_CountsConnectionsPerCycle = JackLibraryThreads::CancelsOnClose();  // JACK2's library
    std::int64_t m_LostSinceMs = 0;  // when Lost() began to wait for libjack's threads
    std::atomic<bool> m_RefreshPosted{false};

    std::mutex m_Lock;
    std::recursive_mutex m_Delivery;
    std::mutex m_Querying;  // a refresh's calls into libjack, against Close
    JackBridges::BridgedUnits m_Bridged;  // the units behind the bridges; under m_Querying
    std::array<Slot, kSlots> m_Slots;
    // One past the highest slot that is not free, so that the process thread of a session
    // with a few ports does not look at all of them every cycle. Changed under m_Lock.
    std::atomic<int> m_SlotEnd{0};
    std::map<MidiObjectRef, EndpointInfo> m_Endpoints;
    std::map<MidiObjectRef, DeviceInfo> m_Devices;
    std::map<std::string, MidiObjectRef> m_DeviceByKey;
    std::vector<MidiObjectRef> m_Sources, m_Destinations;
    MidiObjectRef m_NextRef = 1;
    int m_PortCounter = 0;
    std::map<std::uint32_t, InFlightSysex> m_InFlight;
    std::uint32_t m_NextCompletion = 0;

    std::mutex m_EventsLock;
    std::vector<PortEvent> m_PortEvents;  // from the callbacks
    // The run loop's thread only: ports that the graph does not yet show as the callbacks said.
    std::vector<PortEvent> m_Unsettled;
    RunLoop::SourceId m_SettleTimer = 0;
    static constexpr int kPropertiesLookMs = 300;
    RunLoop::SourceId m_PropertiesTimer = 0;

    jack_ringbuffer_t* m_InputRing = nullptr;
    jack_ringbuffer_t* m_CompletionRing = nullptr;
    sem_t m_Wake;
    std::atomic<bool> m_RaiseWorkOnInput{false};
    std::atomic<bool> m_InputReady{false};  // the input ring may hold records
    std::atomic<std::uint64_t> m_Cycles{0};  // process callbacks begun
    // Messages queued into output rings (and slots made active), counted; the process
    // thread's own record of the count at which it last saw every ring empty.
    std::atomic<std::uint64_t> m_RingWrites{0};
    std::uint64_t m_RingsEmptyAt = ~std::uint64_t(0);
    std::vector<std::uint8_t> m_TickBytes;  // DeliverArrivedInput's buffer, under m_Delivery
    bool m_SemReady = false;
    std::atomic<bool> m_Stop{false};
    std::atomic<unsigned> m_Dropped{0};
    std::thread m_Reader;
};

class JackOutputPort final : public MidiOutputPort {
public:
    JackOutputPort(std::shared_ptr<JackCore> core, std::string name) : m_Core(std::move(core)), m_Name(std::move(name)) {}
    ~JackOutputPort() override
    {
        for (const auto& [destination, slot] : m_Routes)
            m_Core->RemoveSlot(slot);
    }

    MidiStatus Send(MidiObjectRef destination, const MidiPacketList& packets) override
    {
        std::lock_guard<std::mutex> hold(m_RoutesLock);
        return m_Core->Send(m_Routes, m_Name, destination, &packets, nullptr, 0, nullptr);
    }

    MidiStatus SendSysex(MidiObjectRef destination, const std::uint8_t* data, std::size_t length,
                         MidiCompletion onComplete) override
    {
        if (!data || length == 0)
            return MidiStatus::Failed;
        std::lock_guard<std::mutex> hold(m_RoutesLock);
        return m_Core->Send(m_Routes, m_Name, destination, nullptr, data, length, &onComplete);
    }

private:
    std::shared_ptr<JackCore> m_Core;
    std::string m_Name;
    std::mutex m_RoutesLock;
    std::map<MidiObjectRef, int> m_Routes;  // destination -> slot
};

class JackInputPort final : public MidiInputPort {
public:
    JackInputPort(std::shared_ptr<JackCore> core, int slot) : m_Core(std::move(core)), m_Slot(slot) {}
    ~JackInputPort() override { m_Core->RemoveSlot(m_Slot); }
    MidiStatus Connect(MidiObjectRef source) override { return m_Core->Connect(m_Slot, source); }

private:
    std::shared_ptr<JackCore> m_Core;
    int m_Slot;
};

template <class Base>
class JackVirtualEndpoint : public Base {
public:
    JackVirtualEndpoint(std::shared_ptr<JackCore> core, int slot, MidiObjectRef ref)
        : m_Core(std::move(core)), m_Slot(slot), m_Ref(ref)
    {
    }
    ~JackVirtualEndpoint() override { m_Core->RemoveVirtual(m_Slot, m_Ref); }
    MidiObjectRef Endpoint() const override { return m_Ref; }

protected:
    std::shared_ptr<JackCore> m_Core;
    int m_Slot;
    MidiObjectRef m_Ref;
};

class JackVirtualSource final : public JackVirtualEndpoint<MidiVirtualSource> {
public:
    using JackVirtualEndpoint::JackVirtualEndpoint;
    MidiStatus Received(const MidiPacketList& packets) override { return m_Core->QueueLocked(m_Slot, packets); }
};

class JackSession final : public MidiSession {
public:
    explicit JackSession(std::shared_ptr<JackCore> core) : m_Core(std::move(core)) {}
    ~JackSession() override { m_Core->Close(); }

    int NumberOfSources() override { return m_Core->Count(true); }
    int NumberOfDestinations() override { return m_Core->Count(false); }
    MidiObjectRef Source(int index) override { return m_Core->Nth(true, index); }
    MidiObjectRef Destination(int index) override { return m_Core->Nth(false, index); }
    MidiStatus GetDevice(MidiObjectRef endpoint, MidiObjectRef& device) override
    {
        return m_Core->GetDevice(endpoint, device);
    }
    MidiStatus GetString(MidiObjectRef object, MidiProperty property, std::string& value) override
    {
        return m_Core->GetString(object, property, value);
    }
    MidiStatus GetInteger(MidiObjectRef object, MidiProperty property, std::int32_t& value) override
    {
        return m_Core->GetInteger(object, property, value);
    }
    MidiStatus SetInteger(MidiObjectRef object, MidiProperty property, std::int32_t value) override
    {
        return property == MidiProperty::UniqueID ? m_Core->SetUniqueID(object, value) : MidiStatus::Failed;
    }

    std::unique_ptr<MidiOutputPort> CreateOutputPort(const std::string& name) override
    {
        return std::make_unique<JackOutputPort>(m_Core, name);
    }

    std::unique_ptr<MidiInputPort> CreateInputPort(const std::string& name, MidiReadProc readProc) override
    {
        const int slot = m_Core->AddPrivatePort(name, false);
        if (slot < 0)
            return nullptr;
        m_Core->SetReadProc(slot, std::move(readProc));
        return std::make_unique<JackInputPort>(m_Core, slot);
    }

    std::unique_ptr<MidiVirtualSource> CreateSource(const std::string& name) override
    {
        const auto [slot, ref] = m_Core->AddVirtual(name, true, nullptr);
        if (slot < 0)
            return nullptr;
        return std::make_unique<JackVirtualSource>(m_Core, slot, ref);
    }

    std::unique_ptr<MidiVirtualEndpoint> CreateDestination(const std::string& name, MidiReadProc readProc) override
    {
        const auto [slot, ref] = m_Core->AddVirtual(name, false, std::move(readProc));
        if (slot < 0)
            return nullptr;
        return std::make_unique<JackVirtualEndpoint<MidiVirtualEndpoint>>(m_Core, slot, ref);
    }

    void RaiseWorkOnInput() override { m_Core->RaiseWorkOnInput(); }
    void DeliverArrivedInput() override { m_Core->DeliverArrivedInput(); }

private:
    std::shared_ptr<JackCore> m_Core;
};

} // namespace

std::unique_ptr<MidiSession> JackBackend::CreateSession(const std::string& clientName,
                                                        std::function<void()> onSetupChanged)
{
    auto core = JackCore::Open(clientName, std::move(onSetupChanged));
    if (!core)
        return nullptr;
    return std::make_unique<JackSession>(std::move(core));
}

std::int32_t JackBackend::UniqueIDForName(const std::string& name)
{
    // FNV-1a, kept positive so that no id reads as "none" (0) or as -1.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    hash &= 0x7fffffffu;
    return hash ? std::int32_t(hash) : 1;
}

} // namespace Platform
