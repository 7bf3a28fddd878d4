/*
 * Plays a USB bus in memory behind the host's device, interface and notification objects. The bus
 * and the access objects its factories make share one World, whose single mutex guards devices,
 * interfaces and pipes. Test calls change that state and wake its condition variable, where
 * ReadPipe blocks until it finds an answer. Attach and Detach pick matching watches under the lock
 * and queue to them after releasing it. The static factories find the World through a process-wide
 * pointer with its own lock, which the constructor sets and the destructor clears if it is still
 * its own.
 */
#include "platform/usb/UsbMemoryBus.h"

#include "platform/usb/UsbWatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace Platform {
namespace {

void Queue(const std::vector<std::shared_ptr<UsbWatch>>& watches, UsbService service, bool arrival)
{
    for (const auto& watch : watches)
        UsbWatch::Queue(watch, service, arrival);
}

} // namespace

// Shared state of one bus. The Find functions hand out raw pointers and take no lock, so callers
// hold the lock while they call them and use the result. Map nodes do not move when others are
// added, and devices are never erased, which keeps pointers and references valid across a wait.
struct UsbMemoryBus::World {
    struct Pipe {
        // One entry per Deliver. A read takes from the front entry alone, so two deliveries never
        // merge into one read.
        std::deque<std::vector<std::uint8_t>> pending;
        std::deque<UsbReturn> errors;
        // Counts up and is never reset; a read compares it with the value it saw on entry, so an
        // abort ends the reads already waiting and not later ones.
        std::uint64_t aborts = 0;
        UsbReturn writeResult = UsbReturn::Success;
        std::vector<std::vector<std::uint8_t>> written;
        int stallsCleared = 0;
        int waiting = 0;
    };
    struct Interface {
        UsbService service = 0;
        std::map<std::uint8_t, Pipe> pipes;
        const void* seizedBy = nullptr;
        bool hang = false;
    };
    struct Device {
        Unit unit;
        bool attached = true;
        const void* openedBy = nullptr;
        std::uint8_t configuration = 0;
        std::vector<Interface> interfaces;  // never resized after plugging in
        int reenumerations = 0;
    };

    mutable std::mutex lock;
    // One condition for all pipes and both kinds of waiter, blocked reads and WaitForReads, so
    // changes use notify_all and each waiter checks its own condition again.
    mutable std::condition_variable changed;
    // Devices and interfaces draw from one counter, so a handle names one or the other. With one
    // interface each, the first device gets 0x1001, its interface 0x1002 and the second device
    // 0x1003.
    UsbService nextService = 0x1001;
    // Unplugged devices stay listed (marked), so access objects never dangle.
    std::map<UsbService, Device> devices;
    std::map<UsbService, std::pair<UsbService, int>> interfaceOf;
    std::vector<std::weak_ptr<UsbWatch>> watches;

    Device* FindDevice(UsbService service)
    {
        auto it = devices.find(service);
        return it == devices.end() ? nullptr : &it->second;
    }
    Interface* FindInterface(UsbService device, int index)
    {
        Device* d = FindDevice(device);
        if (!d || index < 0 || index >= int(d->interfaces.size()))
            return nullptr;
        return &d->interfaces[std::size_t(index)];
    }
    Pipe* FindPipe(UsbService device, int index, std::uint8_t pipe)
    {
        Interface* i = FindInterface(device, index);
        if (!i)
            return nullptr;
        auto it = i->pipes.find(pipe);
        return it == i->pipes.end() ? nullptr : &it->second;
    }
    // The live registrations for a device of that vendor and product. Under lock.
    std::vector<std::shared_ptr<UsbWatch>> WatchesFor(const Unit& unit)
    {
        std::vector<std::shared_ptr<UsbWatch>> found;
        // Dropping expired registrations here keeps the list from growing, as nothing unregisters
        // a watch.
        std::erase_if(watches, [](const auto& w) { return w.expired(); });
        for (const auto& weak : watches)
            if (auto w = weak.lock(); w && w->Matches(unit.vendor, unit.product))
                found.push_back(w);
        return found;
    }
};

namespace {

using World = UsbMemoryBus::World;

// Guards the installed pointer alone. It is never held together with a world's lock, so the two
// have no order to keep.
std::mutex& InstallLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

// Never destroyed: access objects of static owners may outlive everything else.
std::shared_ptr<World>& Installed()
{
    static auto* world = new std::shared_ptr<World>();
    return *world;
}

// Returns a copy, which keeps the World alive for the caller even if the bus is destroyed right
// after the lock is released.
std::shared_ptr<World> InstalledWorld()
{
    std::lock_guard<std::mutex> hold(InstallLock());
    return Installed();
}

// Access to one device by handle. Holding the World by shared_ptr lets it outlive the bus; calls
// through WithDevice then answer NoDevice, because the bus destructor has detached every device.
class MemoryDevice final : public UsbDevice {
public:
    MemoryDevice(std::shared_ptr<World> world, UsbService service) : m_World(std::move(world)), m_Service(service) {}
    ~MemoryDevice() override { Close(); }

    UsbReturn Open() override
    {
        return WithDevice([&](World::Device& d) {
            if (d.unit.failOpen || (d.openedBy && d.openedBy != this))
                return UsbReturn::ExclusiveAccess;
            d.openedBy = this;
            return UsbReturn::Success;
        });
    }
    UsbReturn Close() override
    {
        // Bypasses WithDevice, so the answer depends on ownership alone: after Detach has cleared
        // openedBy, this gives NotOpen and not NoDevice.
        std::lock_guard<std::mutex> hold(m_World->lock);
        World::Device* d = m_World->FindDevice(m_Service);
        if (!d || d->openedBy != this)
            return UsbReturn::NotOpen;
        d->openedBy = nullptr;
        return UsbReturn::Success;
    }
    UsbReturn GetBusPowerAvailable(int& power) override
    {
        return WithDevice([&](World::Device& d) {
            power = d.unit.busPower;
            return UsbReturn::Success;
        });
    }
    UsbReturn GetNumberOfConfigurations(int& count) override
    {
        return WithDevice([&](World::Device& d) {
            count = int(d.unit.configurations.size());
            return UsbReturn::Success;
        });
    }
    UsbReturn GetConfigurationDescriptor(int index, UsbConfiguration& configuration) override
    {
        return WithDevice([&](World::Device& d) {
            if (index < 0 || index >= int(d.unit.configurations.size()))
                return UsbReturn::BadArgument;
            configuration = d.unit.configurations[std::size_t(index)];
            return UsbReturn::Success;
        });
    }
    UsbReturn GetConfiguration(std::uint8_t& value) override
    {
        return WithDevice([&](World::Device& d) {
            if (d.unit.failGetConfiguration)
                return UsbReturn::Error;
            value = d.configuration;
            return UsbReturn::Success;
        });
    }
    UsbReturn SetConfiguration(std::uint8_t value) override
    {
        return WithDevice([&](World::Device& d) {
            if (d.openedBy != this)
                return UsbReturn::NotOpen;
            // Only a value listed in the unit's configurations is accepted: with values 1 and 2 on
            // offer, 3 gives Error and the current value stays. The interfaces are untouched, as
            // Attach made them once.
            const bool offered = std::any_of(d.unit.configurations.begin(), d.unit.configurations.end(),
                                             [&](const UsbConfiguration& c) { return c.value == value; });
            if (d.unit.failSetConfiguration || !offered)
                return UsbReturn::Error;
            d.configuration = value;
            return UsbReturn::Success;
        });
    }
    std::vector<UsbService> Interfaces() override
    {
        std::vector<UsbService> services;
        WithDevice([&](World::Device& d) {
            for (const auto& i : d.interfaces)
                services.push_back(i.service);
            return UsbReturn::Success;
        });
        return services;
    }
    UsbReturn Reenumerate(std::uint32_t) override
    {
        return WithDevice([&](World::Device& d) {
            ++d.reenumerations;
            return UsbReturn::Success;
        });
    }

private:
    // Runs fn under the lock on a device still plugged in, otherwise answers NoDevice and leaves
    // the caller's output arguments unchanged. fn must not lock the world again, as the mutex is
    // not recursive.
    template <class Fn>
    UsbReturn WithDevice(Fn&& fn)
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        World::Device* d = m_World->FindDevice(m_Service);
        if (!d || !d->attached)
            return UsbReturn::NoDevice;
        return fn(*d);
    }

    std::shared_ptr<World> m_World;
    UsbService m_Service;
};

// Access to one interface by device handle and index. Seizing sets both m_Open here and seizedBy
// in the World, the first deciding what this object may do and the second what IsSeized reports.
// The object must outlive its blocked reads, which look at m_Open after waking.
class MemoryInterface final : public UsbInterface {
public:
    MemoryInterface(std::shared_ptr<World> world, UsbService device, int index)
        : m_World(std::move(world)), m_Device(device), m_Index(index)
    {
    }
    ~MemoryInterface() override { Close(); }

    UsbReturn OpenSeize() override
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        World::Device* d = m_World->FindDevice(m_Device);
        if (!d || !d->attached)
            return UsbReturn::NoDevice;
        if (d->unit.failSeize)
            return UsbReturn::ExclusiveAccess;
        // Overwrites an earlier holder without refusing. FindInterface cannot give null here: the
        // factory took the index from interfaceOf, and the interfaces are never resized.
        m_World->FindInterface(m_Device, m_Index)->seizedBy = this;
        m_Open = true;
        return UsbReturn::Success;
    }
    UsbReturn Close() override
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        if (!m_Open)
            return UsbReturn::NotOpen;
        m_Open = false;
        World::Interface* i = m_World->FindInterface(m_Device, m_Index);
        // Another object may have seized the interface since; its mark must stay.
        if (i->seizedBy == this)
            i->seizedBy = nullptr;
        m_World->changed.notify_all();
        return UsbReturn::Success;
    }
    UsbReturn GetLocationID(std::uint32_t& location) override
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        World::Device* d = m_World->FindDevice(m_Device);
        if (!d || !d->attached)
            return UsbReturn::NoDevice;
        location = d->unit.location;
        return UsbReturn::Success;
    }
    // Blocks until something answers the read, checking in a fixed order: unplugged, closed,
    // aborted, injected error, bytes. Hanging skips just the closed and aborted checks, so
    // unplugging, an error or bytes still end a hung read. Early refusals leave size unchanged;
    // later failures set it to 0.
    UsbReturn ReadPipe(std::uint8_t pipe, void* buffer, std::uint32_t& size) override
    {
        std::unique_lock<std::mutex> hold(m_World->lock);
        World::Pipe* p = m_World->FindPipe(m_Device, m_Index, pipe);
        if (!p)
            return UsbReturn::Error;
        if (!buffer || size == 0)
            return UsbReturn::BadArgument;
        const World::Device& d = *m_World->FindDevice(m_Device);
        const World::Interface& i = *m_World->FindInterface(m_Device, m_Index);
        // Taken before waiting so that only later aborts count: entering at 3, the read ends when
        // AbortPipe makes it 4.
        const std::uint64_t aborts = p->aborts;
        // The lock is held from here until the wait or the return, so an observer sees this count
        // only while the read is really blocked. The notify wakes WaitForReads.
        ++p->waiting;
        m_World->changed.notify_all();
        UsbReturn result = UsbReturn::Success;
        for (;;) {
            if (!d.attached) {
                result = UsbReturn::NoDevice;
                break;
            }
            if (!i.hang && !m_Open) {
                result = UsbReturn::NotOpen;
                break;
            }
            if (!i.hang && p->aborts != aborts) {
                result = UsbReturn::Aborted;
                break;
            }
            if (!p->errors.empty()) {
                result = p->errors.front();
                p->errors.pop_front();
                break;
            }
            if (!p->pending.empty()) {
                std::vector<std::uint8_t>& front = p->pending.front();
                // A delivery larger than the buffer is split: 10 bytes read with size 4 come back
                // as 4, 4 and 2. A smaller one gives a short read, and an empty one succeeds with
                // size 0.
                const std::uint32_t n = std::min<std::uint32_t>(size, std::uint32_t(front.size()));
                std::memcpy(buffer, front.data(), n);
                size = n;
                if (n == front.size())
                    p->pending.pop_front();
                else
                    front.erase(front.begin(), front.begin() + n);
                break;
            }
            m_World->changed.wait(hold);
        }
        --p->waiting;
        if (result != UsbReturn::Success)
            size = 0;
        return result;
    }
    // Refusals come in the order unplugged, closed, unknown pipe, bad argument, and only then the
    // injected result, so SetWriteResult cannot hide them.
    UsbReturn WritePipe(std::uint8_t pipe, const void* buffer, std::uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        World::Device* d = m_World->FindDevice(m_Device);
        if (!d || !d->attached)
            return UsbReturn::NoDevice;
        if (!m_Open)
            return UsbReturn::NotOpen;
        World::Pipe* p = m_World->FindPipe(m_Device, m_Index, pipe);
        if (!p)
            return UsbReturn::Error;
        if (!buffer || size == 0)
            return UsbReturn::BadArgument;
        if (p->writeResult == UsbReturn::Success) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            p->written.emplace_back(bytes, bytes + size);
        }
        return p->writeResult;
    }
    UsbReturn AbortPipe(std::uint8_t pipe) override
    {
        return WithPipe(pipe, [](World::Pipe& p) { ++p.aborts; });
    }
    UsbReturn ClearPipeStall(std::uint8_t pipe) override
    {
        return WithPipe(pipe, [](World::Pipe& p) { ++p.stallsCleared; });
    }

private:
    // The notify matters to AbortPipe: a blocked read compares the abort count only when woken.
    template <class Fn>
    UsbReturn WithPipe(std::uint8_t pipe, Fn&& fn)
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        if (!m_Open)
            return UsbReturn::NotOpen;
        World::Pipe* p = m_World->FindPipe(m_Device, m_Index, pipe);
        if (!p)
            return UsbReturn::Error;
        fn(*p);
        m_World->changed.notify_all();
        return UsbReturn::Success;
    }

    std::shared_ptr<World> m_World;
    UsbService m_Device;
    int m_Index;
    bool m_Open = false;  // guarded by the world's lock
};

} // namespace

UsbMemoryBus::UsbMemoryBus() : m_World(std::make_shared<World>())
{
    // A later bus replaces an earlier one as the installed one; access objects keep the World they
    // were made with.
    std::lock_guard<std::mutex> hold(InstallLock());
    Installed() = m_World;
}

UsbMemoryBus::~UsbMemoryBus()
{
    // Collected first because Detach takes the same non-recursive lock.
    std::vector<UsbService> attached;
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        for (const auto& [service, device] : m_World->devices)
            if (device.attached)
                attached.push_back(service);
    }
    for (UsbService service : attached)
        Detach(service);
    std::lock_guard<std::mutex> hold(InstallLock());
    // Leaves the pointer alone when a newer bus has replaced this one.
    if (Installed() == m_World)
        Installed().reset();
}

UsbService UsbMemoryBus::Attach(const Unit& unit)
{
    std::vector<std::shared_ptr<UsbWatch>> watches;
    UsbService service = 0;
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        service = m_World->nextService++;
        World::Device& device = m_World->devices[service];
        device.unit = unit;
        device.configuration = unit.initialConfiguration;
        // A negative count is treated as none; converted to size_t unclamped it would be enormous.
        device.interfaces.resize(std::size_t(std::max(unit.interfaces, 0)));
        for (int index = 0; index < int(device.interfaces.size()); ++index) {
            World::Interface& i = device.interfaces[std::size_t(index)];
            i.service = m_World->nextService++;
            // Pipes count from 1, and operator[] creates each one empty; with pipesPerInterface 2
            // they are 1 and 2.
            for (int pipe = 1; pipe <= unit.pipesPerInterface; ++pipe)
                i.pipes[std::uint8_t(pipe)];
            m_World->interfaceOf[i.service] = {service, index};
        }
        watches = m_World->WatchesFor(unit);
    }
    Queue(watches, service, true);
    return service;
}

void UsbMemoryBus::Detach(UsbService service)
{
    std::vector<std::shared_ptr<UsbWatch>> watches;
    {
        std::lock_guard<std::mutex> hold(m_World->lock);
        World::Device* device = m_World->FindDevice(service);
        if (!device || !device->attached)
            return;
        // The entry stays, so a blocked read can wake, see attached false and return NoDevice. A
        // second Detach of the device returns above, so its removal is queued once.
        device->attached = false;
        device->openedBy = nullptr;
        watches = m_World->WatchesFor(device->unit);
        m_World->changed.notify_all();
    }
    Queue(watches, service, false);
}

void UsbMemoryBus::Deliver(UsbService device, int interface, std::uint8_t pipe, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    if (World::Pipe* p = m_World->FindPipe(device, interface, pipe)) {
        p->pending.push_back(bytes);
        m_World->changed.notify_all();
    }
}

// Also ends a read already blocked on the pipe; called twice, it fails two reads.
void UsbMemoryBus::FailNextRead(UsbService device, int interface, std::uint8_t pipe, UsbReturn error)
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    if (World::Pipe* p = m_World->FindPipe(device, interface, pipe)) {
        p->errors.push_back(error);
        m_World->changed.notify_all();
    }
}

void UsbMemoryBus::SetWriteResult(UsbService device, int interface, std::uint8_t pipe, UsbReturn result)
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    if (World::Pipe* p = m_World->FindPipe(device, interface, pipe))
        p->writeResult = result;
}

std::vector<std::vector<std::uint8_t>> UsbMemoryBus::Written(UsbService device, int interface,
                                                             std::uint8_t pipe) const
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    World::Pipe* p = m_World->FindPipe(device, interface, pipe);
    return p ? p->written : std::vector<std::vector<std::uint8_t>>{};
}

void UsbMemoryBus::HangReads(UsbService device, int interface, bool hang)
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    if (World::Interface* i = m_World->FindInterface(device, interface)) {
        i->hang = hang;
        // A read that ignored an abort or close while hanging must wake now, or it would not
        // notice that it may end.
        m_World->changed.notify_all();
    }
}

bool UsbMemoryBus::IsSeized(UsbService device, int interface) const
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    World::Interface* i = m_World->FindInterface(device, interface);
    return i && i->seizedBy;
}

bool UsbMemoryBus::IsDeviceOpen(UsbService device) const
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    World::Device* d = m_World->FindDevice(device);
    return d && d->openedBy;
}

std::uint8_t UsbMemoryBus::Configuration(UsbService device) const
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    World::Device* d = m_World->FindDevice(device);
    return d ? d->configuration : 0;
}

int UsbMemoryBus::Reenumerations(UsbService device) const
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    World::Device* d = m_World->FindDevice(device);
    return d ? d->reenumerations : 0;
}

int UsbMemoryBus::StallsCleared(UsbService device, int interface, std::uint8_t pipe) const
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    World::Pipe* p = m_World->FindPipe(device, interface, pipe);
    return p ? p->stallsCleared : 0;
}

int UsbMemoryBus::WaitingReads(UsbService device, int interface, std::uint8_t pipe) const
{
    std::lock_guard<std::mutex> hold(m_World->lock);
    World::Pipe* p = m_World->FindPipe(device, interface, pipe);
    return p ? p->waiting : 0;
}

// An unknown pipe makes the condition false, so the call waits out timeoutMs and returns false; a
// count of 0 on a known pipe returns true at once.
bool UsbMemoryBus::WaitForReads(UsbService device, int interface, std::uint8_t pipe, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_World->lock);
    return m_World->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        World::Pipe* p = m_World->FindPipe(device, interface, pipe);
        return p && p->waiting >= count;
    });
}

bool UsbMemoryBus::IsInstalled()
{
    return InstalledWorld() != nullptr;
}

std::unique_ptr<UsbNotification> UsbMemoryBus::CreateNotification(std::uint16_t vendor, std::uint16_t product,
                                                                  UsbNotification::Handler arrived,
                                                                  UsbNotification::Handler terminated)
{
    auto watch = std::make_shared<UsbWatch>(vendor, product, std::move(arrived), std::move(terminated));
    if (std::shared_ptr<World> world = InstalledWorld()) {
        // Scan and registration share one hold, so a device plugged in meanwhile is seen by
        // exactly one of them: neither missed nor announced twice.
        std::lock_guard<std::mutex> hold(world->lock);
        // Devices already present wait for the first drain.
        for (const auto& [service, device] : world->devices)
            if (device.attached && watch->Matches(device.unit.vendor, device.unit.product))
                UsbWatch::Queue(watch, service, true, false);
        // Stored weakly, so the notification returned below decides how long the watch lives. With
        // no bus installed, nothing is ever queued to it.
        world->watches.push_back(watch);
    }
    return std::make_unique<UsbWatchNotification>(std::move(watch));
}

std::unique_ptr<UsbDevice> UsbMemoryBus::CreateDevice(UsbService service)
{
    std::shared_ptr<World> world = InstalledWorld();
    if (!world)
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(world->lock);
        World::Device* d = world->FindDevice(service);
        if (!d || !d->attached || d->unit.noAccess)
            return nullptr;
    }
    return std::make_unique<MemoryDevice>(std::move(world), service);
}

std::unique_ptr<UsbInterface> UsbMemoryBus::CreateInterface(UsbService interface)
{
    std::shared_ptr<World> world = InstalledWorld();
    if (!world)
        return nullptr;
    std::pair<UsbService, int> owner;
    {
        std::lock_guard<std::mutex> hold(world->lock);
        auto it = world->interfaceOf.find(interface);
        // FindDevice cannot give null: Attach adds interfaceOf entries along with their device,
        // and devices are never erased.
        if (it == world->interfaceOf.end() || !world->FindDevice(it->second.first)->attached)
            return nullptr;
        owner = it->second;
    }
    return std::make_unique<MemoryInterface>(std::move(world), owner.first, owner.second);
}

} // namespace Platform
