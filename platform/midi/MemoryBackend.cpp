/*
 * An in-memory MIDI service: devices, sources and destinations are entries in one shared World,
 * and sessions, ports and virtual endpoints are thin handles holding a ref or id into it. Packets
 * travel synchronously on the sender's thread: they are recorded per endpoint, then given to the
 * read procedures of connected inputs or of a virtual destination. Handles share ownership of the
 * World, so they may outlive the backend; its destructor marks the World uninstalled and later
 * calls on them fail. Setup changes are not announced by themselves: NotifySetupChanged posts the
 * notice to the run loops of the sessions.
 */
#include "platform/midi/MemoryBackend.h"

#include "platform/core/RunLoop.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace Platform {

// Everything lives under one recursive lock: read procedures run under it, so that
// disposing a port (which takes it too) waits for a delivery in progress, and a read
// procedure may send.
struct MemoryBackend::World {
    enum class Kind { Device, Source, Destination };
    struct Object {
        Kind kind;
        std::string name;
        std::optional<std::string> model;
        // 0 asks Add to assign one.
        std::int32_t uniqueId = 0;
        bool offline = false;
        // 0 for devices and for virtual endpoints; GetDevice then answers ObjectNotFound.
        MidiObjectRef device = 0;
        int owner = 0;           // the session that published it; 0 for the world's own
        MidiReadProc readProc;   // a session's virtual destination
    };
    struct Session {
        std::shared_ptr<RunLoop> loop;
        std::function<void()> notify;
    };
    struct Input {
        int session = 0;
        MidiReadProc readProc;
        // May name a source twice; FromSource still delivers once per input.
        std::vector<MidiObjectRef> sources;
    };
    // A SysEx accepted but not yet sent. The data is borrowed, not copied, so the sender must keep
    // the bytes valid until done runs.
    struct Held {
        int session;
        MidiObjectRef destination;
        const std::uint8_t* data;
        std::size_t length;
        MidiCompletion done;
    };

    mutable std::recursive_mutex lock;
    bool installed = true;
    // Counts up from 1 and is not rewound, so 0 can mean no object and the ref of a removed object
    // does not come to name a newer one.
    MidiObjectRef nextRef = 1;
    std::int32_t nextUniqueId = 0x10000;
    // Shared by sessions and inputs. Starting at 1 leaves 0 free for the world's own objects and
    // for "all sessions" in Abandon.
    int nextId = 1;
    std::map<MidiObjectRef, Object> objects;  // in order of creation
    std::map<int, Session> sessions;
    std::map<int, Input> inputs;
    // Outlives the endpoints: removing an object leaves its record readable.
    std::map<MidiObjectRef, MidiPacketList> captured;
    // One queue for all sessions, oldest first.
    std::deque<Held> held;
    bool hold = false, refuse = false, failSessions = false, failPorts = false;

    // False once the backend is destroyed or the session removed. The caller holds the lock.
    bool Live(int session) const { return installed && sessions.count(session) != 0; }

    // The pointer stays good while other objects come and go, since map nodes do not move, but not
    // past the removal of this one.
    Object* Find(MidiObjectRef ref)
    {
        auto it = objects.find(ref);
        return it == objects.end() ? nullptr : &it->second;
    }

    // With uniqueId 0, the first object added gets ref 1 and unique id 0x10000, the next ref 2 and
    // 0x10001. An id passed in is kept and does not advance the counter.
    MidiObjectRef Add(Object object)
    {
        if (object.uniqueId == 0)
            object.uniqueId = nextUniqueId++;
        const MidiObjectRef ref = nextRef++;
        objects.emplace(ref, std::move(object));
        return ref;
    }

    // A session does not see its own virtual endpoints. With sources 2 (owner 0), 5 (owner 1) and
    // 7 (owner 0), index 1 is 7 for session 1 but 5 for session 2. Returns 0 past the end.
    MidiObjectRef Nth(int session, Kind kind, int index) const
    {
        for (const auto& [ref, object] : objects) {
            if (object.kind != kind || (object.owner != 0 && object.owner == session))
                continue;
            if (index-- == 0)
                return ref;
        }
        return 0;
    }

    // Must filter exactly as Nth does, so that indices 0 to Count - 1 all find an object.
    int Count(int session, Kind kind) const
    {
        int n = 0;
        for (const auto& [ref, object] : objects)
            n += object.kind == kind && !(object.owner != 0 && object.owner == session);
        return n;
    }

    // Called with the lock held. Records first, so the packets are captured even when no input is
    // connected.
    void FromSource(MidiObjectRef source, const MidiPacketList& packets)
    {
        auto& record = captured[source];
        record.insert(record.end(), packets.begin(), packets.end());
        for (auto& [id, input] : inputs) {
            for (MidiObjectRef connected : input.sources)
                if (connected == source && input.readProc) {
                    input.readProc(packets);
                    break;
                }
        }
    }

    // Called with the lock held, after the caller has found the destination: captured[] would open
    // a record for any ref. Destinations without a read procedure just record.
    void ToDestination(MidiObjectRef destination, const MidiPacketList& packets)
    {
        auto& record = captured[destination];
        record.insert(record.end(), packets.begin(), packets.end());
        if (Object* object = Find(destination); object && object->readProc)
            object->readProc(packets);
    }

    // Completions of a session that goes away run without sending.
    void Abandon(int session)
    {
        // Completions are moved out before any runs: one may send another SysEx, and a push to the
        // queue would invalidate the iterator of the loop.
        std::vector<MidiCompletion> done;
        for (auto it = held.begin(); it != held.end();) {
            // Session 0 matches everything held; the backend's destructor uses it.
            if (it->session == session || session == 0) {
                done.push_back(std::move(it->done));
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& fn : done)
            fn();
    }

    void RemoveSession(int session)
    {
        // The session goes first, so Live is already false when Abandon runs the completions, and
        // a completion that tries to send through this session gets Failed.
        sessions.erase(session);
        for (auto it = objects.begin(); it != objects.end();)
            it = it->second.owner == session ? objects.erase(it) : std::next(it);
        for (auto it = inputs.begin(); it != inputs.end();)
            it = it->second.session == session ? inputs.erase(it) : std::next(it);
        Abandon(session);
    }
};

namespace {

using World = MemoryBackend::World;
using Lock = std::lock_guard<std::recursive_mutex>;

std::atomic<MemoryBackend*> g_Installed{nullptr};

// Keeps nothing in the World but its session's id, which is checked at each send, so a port that
// outlives its session simply fails.
class MemoryOutputPort final : public MidiOutputPort {
public:
    MemoryOutputPort(std::shared_ptr<World> world, int session) : m_World(std::move(world)), m_Session(session) {}

    // The destination's read procedure, if any, has run by the time this returns.
    MidiStatus Send(MidiObjectRef destination, const MidiPacketList& packets) override
    {
        Lock hold(m_World->lock);
        if (MidiStatus status = Check(destination); status != MidiStatus::Ok)
            return status;
        m_World->ToDestination(destination, packets);
        return MidiStatus::Ok;
    }

    // Refusing wins over holding. A failed call never runs onComplete; a held one returns Ok and
    // completes later, through CompleteSysex or Abandon; otherwise the bytes arrive as one packet
    // with time 0 and onComplete runs before the return.
    MidiStatus SendSysex(MidiObjectRef destination, const std::uint8_t* data, std::size_t length,
                         MidiCompletion onComplete) override
    {
        Lock hold(m_World->lock);
        if (MidiStatus status = Check(destination); status != MidiStatus::Ok)
            return status;
        if (m_World->refuse)
            return MidiStatus::Failed;
        if (m_World->hold) {
            m_World->held.push_back({m_Session, destination, data, length, std::move(onComplete)});
            return MidiStatus::Ok;
        }
        m_World->ToDestination(destination, {MidiPacket{0, {data, data + length}}});
        onComplete();
        return MidiStatus::Ok;
    }

private:
    // Liveness comes first: a dead session reports Failed whatever the ref, while a live one gets
    // ObjectNotFound for an unknown ref or one that is no destination.
    MidiStatus Check(MidiObjectRef destination)
    {
        if (!m_World->Live(m_Session))
            return MidiStatus::Failed;
        const World::Object* object = m_World->Find(destination);
        if (!object || object->kind != World::Kind::Destination)
            return MidiStatus::ObjectNotFound;
        return MidiStatus::Ok;
    }

    std::shared_ptr<World> m_World;
    int m_Session;
};

// The read procedure and the connections sit in the World under m_Id, where FromSource finds them;
// this handle only edits that entry.
class MemoryInputPort final : public MidiInputPort {
public:
    MemoryInputPort(std::shared_ptr<World> world, int id) : m_World(std::move(world)), m_Id(id) {}
    // Once this returns, no other thread is inside the read procedure and none will enter it.
    // Erasing does nothing if the session has already taken the entry away.
    ~MemoryInputPort() override
    {
        Lock hold(m_World->lock);
        m_World->inputs.erase(m_Id);
    }

    MidiStatus Connect(MidiObjectRef source) override
    {
        Lock hold(m_World->lock);
        auto input = m_World->inputs.find(m_Id);
        if (input == m_World->inputs.end() || !m_World->Live(input->second.session))
            return MidiStatus::Failed;
        const World::Object* object = m_World->Find(source);
        if (!object || object->kind != World::Kind::Source)
            return MidiStatus::ObjectNotFound;
        input->second.sources.push_back(source);
        return MidiStatus::Ok;
    }

private:
    std::shared_ptr<World> m_World;
    int m_Id;
};

// Shared by both kinds of virtual endpoint. A destination needs nothing more, as its read
// procedure is stored in its World object; a source adds Received.
template <class Base>
class MemoryVirtualEndpoint : public Base {
public:
    MemoryVirtualEndpoint(std::shared_ptr<World> world, MidiObjectRef ref) : m_World(std::move(world)), m_Ref(ref) {}
    // Takes the endpoint out of what other sessions list; what it captured stays.
    ~MemoryVirtualEndpoint() override
    {
        Lock hold(m_World->lock);
        m_World->objects.erase(m_Ref);
    }
    MidiObjectRef Endpoint() const override { return m_Ref; }

protected:
    std::shared_ptr<World> m_World;
    MidiObjectRef m_Ref;
};

class MemoryVirtualSource final : public MemoryVirtualEndpoint<MidiVirtualSource> {
public:
    using MemoryVirtualEndpoint::MemoryVirtualEndpoint;
    MidiStatus Received(const MidiPacketList& packets) override
    {
        Lock hold(m_World->lock);
        // Checking the session is not needed: RemoveSession erases its objects, so Find fails once
        // the session is gone.
        if (!m_World->installed || !m_World->Find(m_Ref))
            return MidiStatus::Failed;
        m_World->FromSource(m_Ref, packets);
        return MidiStatus::Ok;
    }
};

class MemorySession final : public MidiSession {
public:
    MemorySession(std::shared_ptr<World> world, int id) : m_World(std::move(world)), m_Id(id) {}
    // Completions of SysEx still held for this session run inside this destructor, on this thread
    // and under the lock.
    ~MemorySession() override
    {
        Lock hold(m_World->lock);
        m_World->RemoveSession(m_Id);
    }

    // Counts and lookups lock separately, so the setup can change between them; an index that has
    // gone stale gives ref 0 or another object.
    int NumberOfSources() override { return Count(World::Kind::Source); }
    int NumberOfDestinations() override { return Count(World::Kind::Destination); }
    MidiObjectRef Source(int index) override { return Nth(World::Kind::Source, index); }
    MidiObjectRef Destination(int index) override { return Nth(World::Kind::Destination, index); }

    // On failure device is left untouched. A dead session also reads as ObjectNotFound here and in
    // the property calls, unlike the sends, which say Failed.
    MidiStatus GetDevice(MidiObjectRef endpoint, MidiObjectRef& device) override
    {
        Lock hold(m_World->lock);
        const World::Object* object = Live() ? m_World->Find(endpoint) : nullptr;
        if (!object || object->kind == World::Kind::Device || object->device == 0)
            return MidiStatus::ObjectNotFound;
        device = object->device;
        return MidiStatus::Ok;
    }

    MidiStatus GetString(MidiObjectRef ref, MidiProperty property, std::string& value) override
    {
        Lock hold(m_World->lock);
        const World::Object* object = Live() ? m_World->Find(ref) : nullptr;
        if (!object)
            return MidiStatus::ObjectNotFound;
        if (property == MidiProperty::Name) {
            value = object->name;
            return MidiStatus::Ok;
        }
        // Only devices can carry a model, and only when AddDevice was given one; otherwise the
        // answer is Failed, which tells a missing property from a missing object.
        if (property == MidiProperty::Model && object->model) {
            value = *object->model;
            return MidiStatus::Ok;
        }
        return MidiStatus::Failed;
    }

    MidiStatus GetInteger(MidiObjectRef ref, MidiProperty property, std::int32_t& value) override
    {
        Lock hold(m_World->lock);
        const World::Object* object = Live() ? m_World->Find(ref) : nullptr;
        if (!object)
            return MidiStatus::ObjectNotFound;
        if (property == MidiProperty::UniqueID) {
            value = object->uniqueId;
            return MidiStatus::Ok;
        }
        // Endpoints have no offline state of their own: a caller goes through GetDevice first.
        if (property == MidiProperty::Offline && object->kind == World::Kind::Device) {
            value = object->offline ? 1 : 0;
            return MidiStatus::Ok;
        }
        return MidiStatus::Failed;
    }

    MidiStatus SetInteger(MidiObjectRef ref, MidiProperty property, std::int32_t value) override
    {
        Lock hold(m_World->lock);
        World::Object* object = Live() ? m_World->Find(ref) : nullptr;
        if (!object)
            return MidiStatus::ObjectNotFound;
        // A session may change ids only on its own virtual endpoints. Session ids start at 1, so
        // objects of the world, with owner 0, are always refused.
        if (property != MidiProperty::UniqueID || object->owner != m_Id)
            return MidiStatus::Failed;
        object->uniqueId = value;
        return MidiStatus::Ok;
    }

    std::unique_ptr<MidiOutputPort> CreateOutputPort(const std::string&) override
    {
        Lock hold(m_World->lock);
        if (!Live() || m_World->failPorts)
            return nullptr;
        return std::make_unique<MemoryOutputPort>(m_World, m_Id);
    }

    // The input starts with no sources, so nothing reaches readProc before Connect.
    std::unique_ptr<MidiInputPort> CreateInputPort(const std::string&, MidiReadProc readProc) override
    {
        Lock hold(m_World->lock);
        if (!Live() || m_World->failPorts)
            return nullptr;
        const int id = m_World->nextId++;
        m_World->inputs[id] = World::Input{m_Id, std::move(readProc), {}};
        return std::make_unique<MemoryInputPort>(m_World, id);
    }

    // Owned by this session, so it is hidden from this session's own lists and visible in those of
    // the others.
    std::unique_ptr<MidiVirtualSource> CreateSource(const std::string& name) override
    {
        Lock hold(m_World->lock);
        if (!Live() || m_World->failPorts)
            return nullptr;
        const MidiObjectRef ref = m_World->Add({World::Kind::Source, name, {}, 0, false, 0, m_Id, {}});
        return std::make_unique<MemoryVirtualSource>(m_World, ref);
    }

    // readProc runs on the thread of whoever sends, under the World's lock.
    std::unique_ptr<MidiVirtualEndpoint> CreateDestination(const std::string& name, MidiReadProc readProc) override
    {
        Lock hold(m_World->lock);
        if (!Live() || m_World->failPorts)
            return nullptr;
        const MidiObjectRef ref =
            m_World->Add({World::Kind::Destination, name, {}, 0, false, 0, m_Id, std::move(readProc)});
        return std::make_unique<MemoryVirtualEndpoint<MidiVirtualEndpoint>>(m_World, ref);
    }

private:
    bool Live() const { return m_World->Live(m_Id); }

    int Count(World::Kind kind)
    {
        Lock hold(m_World->lock);
        return Live() ? m_World->Count(m_Id, kind) : 0;
    }

    MidiObjectRef Nth(World::Kind kind, int index)
    {
        Lock hold(m_World->lock);
        // A negative index must be stopped here: World::Nth counts down to 0 and would not reject
        // it itself.
        return Live() && index >= 0 ? m_World->Nth(m_Id, kind, index) : 0;
    }

    std::shared_ptr<World> m_World;
    int m_Id;
};

} // namespace

// The backend constructed last is the installed one.
MemoryBackend::MemoryBackend() : m_World(std::make_shared<World>())
{
    g_Installed.store(this);
}

MemoryBackend::~MemoryBackend()
{
    MemoryBackend* self = this;
    // Clears the pointer only if it is still this backend, so one constructed later stays
    // installed. The exchange needs a variable to compare with, as it writes the found value there
    // on failure.
    g_Installed.compare_exchange_strong(self, nullptr);
    Lock hold(m_World->lock);
    // Set before Abandon, so completions that try to send get Failed instead of reaching a read
    // procedure.
    m_World->installed = false;
    m_World->Abandon(0);
}

MemoryBackend* MemoryBackend::Installed()
{
    return g_Installed.load();
}

// The run loop handle is taken here, at creation, and later setup notices for the session are
// posted to it.
std::unique_ptr<MidiSession> MemoryBackend::CreateSession(const std::string&, std::function<void()> onSetupChanged)
{
    Lock hold(m_World->lock);
    if (m_World->failSessions)
        return nullptr;
    const int id = m_World->nextId++;
    m_World->sessions[id] = World::Session{RunLoop::CurrentHandle(), std::move(onSetupChanged)};
    return std::make_unique<MemorySession>(m_World, id);
}

MidiObjectRef MemoryBackend::AddDevice(const std::string& name, std::optional<std::string> model,
                                       std::int32_t uniqueId, bool offline)
{
    Lock hold(m_World->lock);
    return m_World->Add({World::Kind::Device, name, std::move(model), uniqueId, offline, 0, 0, {}});
}

// The device ref is stored unchecked; with 0 the source belongs to no device.
MidiObjectRef MemoryBackend::AddSource(MidiObjectRef device, const std::string& name, std::int32_t uniqueId)
{
    Lock hold(m_World->lock);
    return m_World->Add({World::Kind::Source, name, {}, uniqueId, false, device, 0, {}});
}

MidiObjectRef MemoryBackend::AddDestination(MidiObjectRef device, const std::string& name, std::int32_t uniqueId)
{
    Lock hold(m_World->lock);
    return m_World->Add({World::Kind::Destination, name, {}, uniqueId, false, device, 0, {}});
}

void MemoryBackend::Remove(MidiObjectRef object)
{
    Lock hold(m_World->lock);
    m_World->objects.erase(object);
    // Endpoints go with their device: if device 1 has source 2 and destination 3, Remove(1) erases
    // all three, Remove(2) just the source. Inputs may keep the dead ref, which matches nothing
    // any more.
    for (auto it = m_World->objects.begin(); it != m_World->objects.end();)
        it = it->second.device == object ? m_World->objects.erase(it) : std::next(it);
}

void MemoryBackend::SetOffline(MidiObjectRef device, bool offline)
{
    Lock hold(m_World->lock);
    if (World::Object* object = m_World->Find(device))
        object->offline = offline;
}

void MemoryBackend::NotifySetupChanged()
{
    Lock hold(m_World->lock);
    // Weak, so a notice still waiting in a loop does not keep the World alive.
    std::weak_ptr<World> weak = m_World;
    for (const auto& [id, session] : m_World->sessions) {
        session.loop->Post([weak, id = id] {
            std::function<void()> notify;
            if (auto world = weak.lock()) {
                Lock hold(world->lock);
                // Looked up again when the notice runs, since the session may have gone after it
                // was posted.
                if (world->Live(id))
                    notify = world->sessions[id].notify;
            }
            // Called after the guard above is released, on a copy, so a slow callback does not
            // hold up other threads' MIDI calls.
            if (notify)
                notify();
        });
    }
}

void MemoryBackend::FailSessions(bool fail)
{
    Lock hold(m_World->lock);
    m_World->failSessions = fail;
}

// Covers virtual sources and destinations as well as ports; those already created keep working.
void MemoryBackend::FailPorts(bool fail)
{
    Lock hold(m_World->lock);
    m_World->failPorts = fail;
}

// Acts as the source sending one packet: connected inputs have been called by the time it returns.
// Refs that are no source are ignored and not recorded.
void MemoryBackend::Inject(MidiObjectRef source, const std::vector<std::uint8_t>& bytes, std::uint64_t time)
{
    Lock hold(m_World->lock);
    const World::Object* object = m_World->Find(source);
    if (object && object->kind == World::Kind::Source)
        m_World->FromSource(source, {MidiPacket{time, bytes}});
}

MidiPacketList MemoryBackend::Captured(MidiObjectRef endpoint) const
{
    Lock hold(m_World->lock);
    auto it = m_World->captured.find(endpoint);
    return it == m_World->captured.end() ? MidiPacketList{} : it->second;
}

// Packet bounds and times are lost: packets of {1, 2} and {3} give {1, 2, 3}.
std::vector<std::uint8_t> MemoryBackend::CapturedBytes(MidiObjectRef endpoint) const
{
    std::vector<std::uint8_t> bytes;
    for (const MidiPacket& packet : Captured(endpoint))
        bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
    return bytes;
}

// Turning holding off does not release what is already held; that still waits for CompleteSysex.
void MemoryBackend::HoldSysex(bool hold)
{
    Lock guard(m_World->lock);
    m_World->hold = hold;
}

int MemoryBackend::HeldSysex() const
{
    Lock hold(m_World->lock);
    return int(m_World->held.size());
}

bool MemoryBackend::CompleteSysex()
{
    Lock hold(m_World->lock);
    if (m_World->held.empty())
        return false;
    // Taken off the queue before anything is called, so a read procedure or completion that sends
    // or completes another SysEx finds the queue consistent.
    World::Held held = std::move(m_World->held.front());
    m_World->held.pop_front();
    // The bytes are read only now, as a real service reads them while sending.
    if (m_World->Find(held.destination))
        m_World->ToDestination(held.destination, {MidiPacket{0, {held.data, held.data + held.length}}});
    // Runs even when the destination was removed meanwhile; the bytes are then dropped.
    held.done();
    return true;
}

// Affects new SysEx only: plain sends still pass, and messages already held can still be
// completed.
void MemoryBackend::RefuseSysex(bool refuse)
{
    Lock hold(m_World->lock);
    m_World->refuse = refuse;
}

} // namespace Platform
