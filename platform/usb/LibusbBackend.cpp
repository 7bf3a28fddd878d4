#include "platform/usb/LibusbBackend.h"

#include "platform/usb/UsbWatch.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Platform {
namespace {

// The kernel does not tell what a port offers: a USB 2 port's 500 mA, in the
// descriptors' units of 2 mA.
constexpr int kPortPower = 250;
// A unit that takes no transfer within this time is not taking any.
constexpr unsigned kWriteTimeoutMs = 1000;

UsbReturn Returned(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS:
        return UsbReturn::Success;
    case LIBUSB_ERROR_ACCESS:
        return UsbReturn::NotPermitted;
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbReturn::NoDevice;
    case LIBUSB_ERROR_NOT_FOUND:
        return UsbReturn::NotAttached;
    case LIBUSB_ERROR_BUSY:
        return UsbReturn::ExclusiveAccess;
    case LIBUSB_ERROR_TIMEOUT:
        return UsbReturn::NotResponding;
    case LIBUSB_ERROR_PIPE:
        return UsbReturn::PipeStalled;
    case LIBUSB_ERROR_INVALID_PARAM:
        return UsbReturn::BadArgument;
    default:
        return UsbReturn::Error;
    }
}

// What the user can mend is said once: the same line again would only bury the first.
void SayOnce(const std::string& key, const std::string& text)
{
    static auto* lock = new std::mutex();
    static auto* said = new std::set<std::string>();
    std::lock_guard<std::mutex> hold(*lock);
    if (said->insert(key).second) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

// One open of a device (one usbfs descriptor), shared by its access objects.
struct Handle {
    explicit Handle(libusb_device_handle* h) : handle(h) {}
    ~Handle() { libusb_close(handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    libusb_device_handle* const handle;
};

// A device as the bus knows it: kept by the notifications that announced it and by its
// access objects, each of which also keeps the bus.
struct Unit {
    ~Unit() { libusb_unref_device(device); }

    // "3c1a:000a at port 1-2", for what is said to the user.
    std::string Named() const
    {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", vendor, product);
        return std::string(ids) + " at port " + port;
    }

    libusb_device* device = nullptr;  // one reference of ours
    UsbService service = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint32_t location = 0;
    std::string port;  // as the kernel names it: bus, then the ports from the root ("1-1.2")
    std::string node;  // its usbfs node
    std::atomic<bool> attached{true};
    std::mutex openLock;              // never taken by the event thread
    std::weak_ptr<Handle> handle;     // guarded by openLock
    const void* openedBy = nullptr;   // the device access that has it open; guarded by openLock
};

// The location of a unit as the host gives it: the bus in the top byte, then a nibble per
// port from the root, so that a unit keeps it as long as it stays in the same socket.
std::uint32_t LocationOf(libusb_device* device, std::string& port)
{
    const int bus = libusb_get_bus_number(device);
    std::uint8_t ports[7] = {};
    const int count = std::max(libusb_get_port_numbers(device, ports, sizeof ports), 0);
    std::uint32_t location = std::uint32_t(bus) << 24;
    port = std::to_string(bus);
    for (int i = 0; i < count; ++i) {
        port += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
        if (i < 6)
            location |= std::uint32_t(ports[i] & 0x0F) << (20 - 4 * i);
    }
    return location;
}

// Opens the unit, or shares its open. Under the unit's openLock.
std::shared_ptr<Handle> OpenLocked(Unit& unit, UsbReturn& result)
{
    if (auto shared = unit.handle.lock())
        return shared;
    if (!unit.attached) {
        result = UsbReturn::NoDevice;
        return nullptr;
    }
    libusb_device_handle* raw = nullptr;
    const int opened = libusb_open(unit.device, &raw);
    if (opened != LIBUSB_SUCCESS) {
        if (opened == LIBUSB_ERROR_ACCESS)
            SayOnce("access", "Cannot open the USB controller " + unit.Named() + " (no permission on " + unit.node +
                                  "): install the udev rule 70-quorvel.rules (see the README, \"Connecting a real "
                                  "controller\"), then unplug the controller and plug it in again.");
        result = Returned(opened);
        return nullptr;
    }
    auto shared = std::make_shared<Handle>(raw);
    unit.handle = shared;
    return shared;
}

class Bus;

// One hot-plug registration; the bus keeps it until the bus ends, since libusb may still
// be in its callback when deregistering returns.
struct Registration {
    Bus* bus = nullptr;
    std::weak_ptr<UsbWatch> watch;
    libusb_hotplug_callback_handle handle = 0;
    bool registered = false;
    // Guarded by the bus lock:
    bool live = true;
    std::map<UsbService, std::shared_ptr<Unit>> present;  // announced and not gone
};

// The libusb context with its event thread and the services of the devices it found,
// while anything uses it: every notification and access object keeps it.
//
// Thread contract: any thread may acquire it, watch and look services up. Hot-plug
// callbacks run on the event thread (for the units present when a watch begins, on the
// watching thread) and only register the unit and queue. The lock is never held across
// a libusb call that waits for the event thread.
class Bus {
public:
    // The bus, started on first use; null when libusb cannot start.
    static std::shared_ptr<Bus> Acquire();
    // The bus in use; null when none.
    static std::shared_ptr<Bus> InUse();
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    Registration& Watch(const std::shared_ptr<UsbWatch>& watch, std::uint16_t vendor, std::uint16_t product);
    void Unwatch(Registration& registration);

    std::shared_ptr<Unit> UnitOf(UsbService device);
    std::shared_ptr<Unit> InterfaceOf(UsbService interface, int& index);
    // The services of the interfaces of the unit's active configuration, in its order.
    std::vector<UsbService> InterfacesOf(const std::shared_ptr<Unit>& unit);

private:
    explicit Bus(libusb_context* context);
    static int Hotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* registration);
    void Told(Registration& registration, libusb_device* device, bool arrived);
    // The unit of a device, registered on first sight. Under the lock.
    std::shared_ptr<Unit> UnitFor(libusb_device* device);
    void HandleEvents();

    libusb_context* const m_Context;
    std::mutex m_Lock;
    UsbService m_Next = 0x2001;
    std::map<libusb_device*, std::weak_ptr<Unit>> m_ByDevice;
    std::map<UsbService, std::weak_ptr<Unit>> m_Units;
    std::map<UsbService, std::pair<std::weak_ptr<Unit>, int>> m_Interfaces;
    std::map<UsbService, std::vector<UsbService>> m_InterfacesOfUnit;
    std::vector<std::unique_ptr<Registration>> m_Registrations;
    std::atomic<bool> m_Stop{false};
    std::thread m_Events;
};

std::mutex& BusLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::weak_ptr<Bus>& TheBus()
{
    static auto* bus = new std::weak_ptr<Bus>();
    return *bus;
}

std::shared_ptr<Bus> Bus::Acquire()
{
    std::lock_guard<std::mutex> hold(BusLock());
    if (auto bus = TheBus().lock())
        return bus;
    libusb_context* context = nullptr;
    const int started = libusb_init(&context);
    if (started != LIBUSB_SUCCESS) {
        SayOnce("init", std::string("USB controllers cannot be reached: libusb does not start (") +
                            libusb_error_name(started) + ")");
        return nullptr;
    }
    std::shared_ptr<Bus> bus(new Bus(context));
    TheBus() = bus;
    return bus;
}

std::shared_ptr<Bus> Bus::InUse()
{
    std::lock_guard<std::mutex> hold(BusLock());
    return TheBus().lock();
}

Bus::Bus(libusb_context* context) : m_Context(context)
{
    m_Events = std::thread([this] { HandleEvents(); });
}

Bus::~Bus()
{
    // 1. End the event thread: no callback runs after this. 2. Let go of the units the
    // registrations kept. 3. End libusb, whose objects are all released by now.
    m_Stop = true;
    libusb_interrupt_event_handler(m_Context);
    m_Events.join();
    m_Registrations.clear();
    libusb_exit(m_Context);
}

void Bus::HandleEvents()
{
    while (!m_Stop.load()) {
        timeval wait{1, 0};
        libusb_handle_events_timeout_completed(m_Context, &wait, nullptr);
    }
}

Registration& Bus::Watch(const std::shared_ptr<UsbWatch>& watch, std::uint16_t vendor, std::uint16_t product)
{
    Registration* registration = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Registrations.push_back(std::make_unique<Registration>());
        registration = m_Registrations.back().get();
        registration->bus = this;
        registration->watch = watch;
    }
    // Units already plugged in are told at once, on this thread.
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) &&
        libusb_hotplug_register_callback(
            m_Context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_ENUMERATE,
            vendor, product, LIBUSB_HOTPLUG_MATCH_ANY, &Bus::Hotplug, registration,
            &registration->handle) == LIBUSB_SUCCESS) {
        registration->registered = true;
        return *registration;
    }
    // Without hot-plug only the units present now are seen.
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(m_Context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS &&
            descriptor.idVendor == vendor && descriptor.idProduct == product)
            Told(*registration, list[i], true);
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return *registration;
}

void Bus::Unwatch(Registration& registration)
{
    std::map<UsbService, std::shared_ptr<Unit>> present;  // let go of outside the lock
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        registration.live = false;
        present.swap(registration.present);
    }
    if (registration.registered)
        libusb_hotplug_deregister_callback(m_Context, registration.handle);
}

int Bus::Hotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* data)
{
    auto& registration = *static_cast<Registration*>(data);
    registration.bus->Told(registration, device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0;  // stay registered
}

void Bus::Told(Registration& registration, libusb_device* device, bool arrived)
{
    std::shared_ptr<UsbWatch> watch;
    std::shared_ptr<Unit> unit;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        watch = registration.watch.lock();
        if (!registration.live || !watch)
            return;
        // libusb may tell an arrival twice, and a removal of a unit it never told of.
        if (arrived) {
            unit = UnitFor(device);
            if (!unit || !registration.present.emplace(unit->service, unit).second)
                return;
        } else {
            auto it = std::find_if(registration.present.begin(), registration.present.end(),
                                   [&](const auto& entry) { return entry.second->device == device; });
            if (it == registration.present.end())
                return;
            unit = std::move(it->second);
            registration.present.erase(it);
            unit->attached = false;
        }
    }
    UsbWatch::Queue(watch, unit->service, arrived);
}

std::shared_ptr<Unit> Bus::UnitFor(libusb_device* device)
{
    if (auto known = m_ByDevice[device].lock())
        return known;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS)
        return nullptr;
    std::erase_if(m_ByDevice, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(m_Units, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(m_Interfaces, [](const auto& entry) { return entry.second.first.expired(); });
    std::erase_if(m_InterfacesOfUnit, [&](const auto& entry) { return !m_Units.count(entry.first); });

    auto unit = std::make_shared<Unit>();
    unit->device = libusb_ref_device(device);
    unit->service = m_Next++;
    unit->vendor = descriptor.idVendor;
    unit->product = descriptor.idProduct;
    unit->location = LocationOf(device, unit->port);
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    unit->node = node;
    m_ByDevice[device] = unit;
    m_Units[unit->service] = unit;
    return unit;
}

std::shared_ptr<Unit> Bus::UnitOf(UsbService device)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Units.find(device);
    return it == m_Units.end() ? nullptr : it->second.lock();
}

std::shared_ptr<Unit> Bus::InterfaceOf(UsbService interface, int& index)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Interfaces.find(interface);
    if (it == m_Interfaces.end())
        return nullptr;
    index = it->second.second;
    return it->second.first.lock();
}

std::vector<UsbService> Bus::InterfacesOf(const std::shared_ptr<Unit>& unit)
{
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(unit->device, &config) != LIBUSB_SUCCESS)
        return {};
    const int count = config->bNumInterfaces;
    libusb_free_config_descriptor(config);

    std::lock_guard<std::mutex> hold(m_Lock);
    std::vector<UsbService>& services = m_InterfacesOfUnit[unit->service];
    while (int(services.size()) < count) {
        services.push_back(m_Next++);
        m_Interfaces[services.back()] = {unit, int(services.size()) - 1};
    }
    return {services.begin(), services.begin() + count};
}

// Notifications ------------------------------------------------------------------------

class LibusbNotification final : public UsbWatchNotification {
public:
    LibusbNotification(std::shared_ptr<Bus> bus, std::shared_ptr<UsbWatch> watch, std::uint16_t vendor,
                       std::uint16_t product)
        : UsbWatchNotification(std::move(watch)), m_Bus(std::move(bus)),
          m_Registration(m_Bus->Watch(m_Watch, vendor, product))
    {
    }
    ~LibusbNotification() override { m_Bus->Unwatch(m_Registration); }

private:
    std::shared_ptr<Bus> m_Bus;
    Registration& m_Registration;
};

// Device access ------------------------------------------------------------------------

class LibusbDevice final : public UsbDevice {
public:
    LibusbDevice(std::shared_ptr<Bus> bus, std::shared_ptr<Unit> unit) : m_Bus(std::move(bus)), m_Unit(std::move(unit))
    {
    }
    ~LibusbDevice() override { Close(); }

    UsbReturn Open() override
    {
        std::lock_guard<std::mutex> hold(m_Unit->openLock);
        if (m_Unit->openedBy && m_Unit->openedBy != this)
            return UsbReturn::ExclusiveAccess;
        if (!m_Handle) {
            UsbReturn result = UsbReturn::Error;
            m_Handle = OpenLocked(*m_Unit, result);
            if (!m_Handle)
                return result;
        }
        m_Unit->openedBy = this;
        return UsbReturn::Success;
    }
    UsbReturn Close() override
    {
        std::shared_ptr<Handle> closing;  // closed, when ours was the last share, after the lock
        std::lock_guard<std::mutex> hold(m_Unit->openLock);
        if (m_Unit->openedBy != this)
            return UsbReturn::NotOpen;
        m_Unit->openedBy = nullptr;
        closing = std::move(m_Handle);
        return UsbReturn::Success;
    }
    UsbReturn GetBusPowerAvailable(int& power) override
    {
        if (!m_Unit->attached)
            return UsbReturn::NoDevice;
        power = kPortPower;
        return UsbReturn::Success;
    }
    UsbReturn GetNumberOfConfigurations(int& count) override
    {
        libusb_device_descriptor descriptor{};
        const int read = libusb_get_device_descriptor(m_Unit->device, &descriptor);
        count = descriptor.bNumConfigurations;
        return Returned(read);
    }
    UsbReturn GetConfigurationDescriptor(int index, UsbConfiguration& configuration) override
    {
        if (index < 0 || index > 255)
            return UsbReturn::BadArgument;
        libusb_config_descriptor* config = nullptr;
        const int read = libusb_get_config_descriptor(m_Unit->device, std::uint8_t(index), &config);
        if (read != LIBUSB_SUCCESS)
            return Returned(read);
        configuration.value = config->bConfigurationValue;
        configuration.maxPower = config->MaxPower;
        libusb_free_config_descriptor(config);
        return UsbReturn::Success;
    }
    UsbReturn GetConfiguration(std::uint8_t& value) override
    {
        if (!m_Unit->attached)
            return UsbReturn::NoDevice;
        libusb_config_descriptor* config = nullptr;
        const int read = libusb_get_active_config_descriptor(m_Unit->device, &config);
        if (read == LIBUSB_ERROR_NOT_FOUND) {  // unconfigured
            value = 0;
            return UsbReturn::Success;
        }
        if (read != LIBUSB_SUCCESS)
            return Returned(read);
        value = config->bConfigurationValue;
        libusb_free_config_descriptor(config);
        return UsbReturn::Success;
    }
    UsbReturn SetConfiguration(std::uint8_t value) override
    {
        std::lock_guard<std::mutex> hold(m_Unit->openLock);
        if (m_Unit->openedBy != this || !m_Handle)
            return UsbReturn::NotOpen;
        return Returned(libusb_set_configuration(m_Handle->handle, value));
    }
    std::vector<UsbService> Interfaces() override { return m_Bus->InterfacesOf(m_Unit); }
    UsbReturn Reenumerate(std::uint32_t) override
    {
        std::shared_ptr<Handle> handle;
        {
            std::lock_guard<std::mutex> hold(m_Unit->openLock);
            handle = m_Unit->handle.lock();
        }
        return handle ? Returned(libusb_reset_device(handle->handle)) : UsbReturn::NotOpen;
    }

private:
    std::shared_ptr<Bus> m_Bus;  // before the unit, which it outlives
    std::shared_ptr<Unit> m_Unit;
    std::shared_ptr<Handle> m_Handle;  // guarded by the unit's openLock
};

// Interface access ---------------------------------------------------------------------

// Thread contract: OpenSeize and Close on the thread that owns the unit; reads, writes,
// aborts and stall clearing from any thread. A transfer waits for its completion, which
// the event thread hands over under m_Lock; Close cancels what is pending and waits for
// it to end before the interface is released.
class LibusbInterface final : public UsbInterface {
public:
    struct Endpoint {
        std::uint8_t address = 0;
        bool interrupt = false;  // else bulk
    };

    LibusbInterface(std::shared_ptr<Bus> bus, std::shared_ptr<Unit> unit, int number, std::vector<Endpoint> endpoints)
        : m_Bus(std::move(bus)), m_Unit(std::move(unit)), m_Number(number), m_Endpoints(std::move(endpoints))
    {
    }
    ~LibusbInterface() override { Close(); }

    UsbReturn OpenSeize() override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (m_Handle)
            return UsbReturn::Success;
        std::shared_ptr<Handle> handle;
        {
            std::lock_guard<std::mutex> opening(m_Unit->openLock);
            UsbReturn result = UsbReturn::Error;
            handle = OpenLocked(*m_Unit, result);
            if (!handle)
                return result;
        }
        // The kernel's own driver keeps what it serves.
        if (libusb_kernel_driver_active(handle->handle, m_Number) == 1)
            return UsbReturn::ExclusiveAccess;
        const int claimed = libusb_claim_interface(handle->handle, m_Number);
        if (claimed == LIBUSB_ERROR_BUSY)
            SayOnce("busy " + m_Unit->port, "The USB controller " + m_Unit->Named() +
                                                " is held by another program: quit that program, then unplug the "
                                                "controller and plug it in again.");
        if (claimed != LIBUSB_SUCCESS)
            return Returned(claimed);
        m_Handle = std::move(handle);
        return UsbReturn::Success;
    }
    UsbReturn Close() override
    {
        std::shared_ptr<Handle> closing;
        {
            std::unique_lock<std::mutex> hold(m_Lock);
            if (!m_Handle || m_Closing)
                return UsbReturn::NotOpen;
            // Pending transfers end (cancelled) before the interface goes.
            m_Closing = true;
            for (const Pending* pending : m_Pending)
                libusb_cancel_transfer(pending->transfer);
            m_Changed.wait(hold, [&] { return m_Pending.empty(); });
            closing = std::move(m_Handle);
            m_Closing = false;
        }
        libusb_release_interface(closing->handle, m_Number);
        return UsbReturn::Success;
    }
    UsbReturn GetLocationID(std::uint32_t& location) override
    {
        if (!m_Unit->attached)
            return UsbReturn::NoDevice;
        location = m_Unit->location;
        return UsbReturn::Success;
    }
    UsbReturn ReadPipe(std::uint8_t pipe, void* buffer, std::uint32_t& size) override
    {
        if (!buffer || size == 0)
            return UsbReturn::BadArgument;
        // No time limit: a read waits for the unit, an abort, a close or the unit's end.
        return Carry(pipe, true, static_cast<unsigned char*>(buffer), size, 0);
    }
    UsbReturn WritePipe(std::uint8_t pipe, const void* buffer, std::uint32_t size) override
    {
        if (!buffer || size == 0)
            return UsbReturn::BadArgument;
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        std::vector<unsigned char> copy(bytes, bytes + size);
        return Carry(pipe, false, copy.data(), size, kWriteTimeoutMs);
    }
    UsbReturn AbortPipe(std::uint8_t pipe) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!m_Handle || m_Closing)
            return UsbReturn::NotOpen;
        if (!EndpointOf(pipe))
            return UsbReturn::Error;
        for (const Pending* pending : m_Pending)
            if (pending->pipe == pipe)
                libusb_cancel_transfer(pending->transfer);
        return UsbReturn::Success;
    }
    UsbReturn ClearPipeStall(std::uint8_t pipe) override
    {
        std::shared_ptr<Handle> handle;
        const Endpoint* endpoint = EndpointOf(pipe);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            handle = m_Handle;
        }
        if (!handle)
            return UsbReturn::NotOpen;
        if (!endpoint)
            return UsbReturn::Error;
        return Returned(libusb_clear_halt(handle->handle, endpoint->address));
    }

private:
    // One transfer in flight: done and its outcome are written by the event thread.
    struct Pending {
        LibusbInterface* owner = nullptr;
        libusb_transfer* transfer = nullptr;
        std::uint8_t pipe = 0;
        bool done = false;
        libusb_transfer_status status = LIBUSB_TRANSFER_ERROR;
        int length = 0;
    };

    // Pipe n is the n-th endpoint.
    const Endpoint* EndpointOf(std::uint8_t pipe) const
    {
        return pipe >= 1 && pipe <= m_Endpoints.size() ? &m_Endpoints[pipe - 1u] : nullptr;
    }

    static void LIBUSB_CALL Completed(libusb_transfer* transfer)
    {
        auto& pending = *static_cast<Pending*>(transfer->user_data);
        std::lock_guard<std::mutex> hold(pending.owner->m_Lock);
        pending.done = true;
        pending.status = transfer->status;
        pending.length = transfer->actual_length;
        pending.owner->m_Changed.notify_all();
    }

    // One transfer on the pipe, waited for.
    UsbReturn Carry(std::uint8_t pipe, bool in, unsigned char* data, std::uint32_t& size, unsigned timeoutMs)
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        if (!m_Handle || m_Closing)
            return UsbReturn::NotOpen;
        const Endpoint* endpoint = EndpointOf(pipe);
        if (!endpoint)
            return UsbReturn::Error;
        if (bool(endpoint->address & LIBUSB_ENDPOINT_IN) != in)
            return UsbReturn::BadArgument;
        Pending pending;
        pending.owner = this;
        pending.pipe = pipe;
        pending.transfer = libusb_alloc_transfer(0);
        if (!pending.transfer)
            return UsbReturn::Error;
        (endpoint->interrupt ? libusb_fill_interrupt_transfer : libusb_fill_bulk_transfer)(
            pending.transfer, m_Handle->handle, endpoint->address, data, int(size), &Completed, &pending, timeoutMs);
        const int submitted = libusb_submit_transfer(pending.transfer);
        if (submitted != LIBUSB_SUCCESS) {
            libusb_free_transfer(pending.transfer);
            return Returned(submitted);
        }
        m_Pending.push_back(&pending);
        m_Changed.wait(hold, [&] { return pending.done; });
        std::erase(m_Pending, &pending);
        m_Changed.notify_all();
        const bool closing = m_Closing;
        hold.unlock();
        libusb_free_transfer(pending.transfer);

        size = pending.status == LIBUSB_TRANSFER_COMPLETED ? std::uint32_t(pending.length) : 0;
        switch (pending.status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return UsbReturn::Success;
        case LIBUSB_TRANSFER_CANCELLED:
            return closing ? UsbReturn::NotOpen : UsbReturn::Aborted;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return UsbReturn::NoDevice;
        case LIBUSB_TRANSFER_STALL:
            return UsbReturn::PipeStalled;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return UsbReturn::NotResponding;
        default:
            return UsbReturn::Error;
        }
    }

    std::shared_ptr<Bus> m_Bus;  // before the unit, which it outlives
    std::shared_ptr<Unit> m_Unit;
    const int m_Number;  // the interface's number in its configuration
    const std::vector<Endpoint> m_Endpoints;  // of the first alternate setting, in order
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::shared_ptr<Handle> m_Handle;  // while open; guarded by m_Lock
    bool m_Closing = false;            // guarded by m_Lock
    std::vector<Pending*> m_Pending;   // guarded by m_Lock
};

} // namespace

std::unique_ptr<UsbNotification> LibusbBackend::CreateNotification(std::uint16_t vendor, std::uint16_t product,
                                                                   UsbNotification::Handler arrived,
                                                                   UsbNotification::Handler terminated)
{
    auto watch = std::make_shared<UsbWatch>(vendor, product, std::move(arrived), std::move(terminated));
    std::shared_ptr<Bus> bus = Bus::Acquire();
    if (!bus)
        return std::make_unique<UsbWatchNotification>(std::move(watch));
    return std::make_unique<LibusbNotification>(std::move(bus), std::move(watch), vendor, product);
}

std::unique_ptr<UsbDevice> LibusbBackend::CreateDevice(UsbService device)
{
    std::shared_ptr<Bus> bus = Bus::InUse();
    std::shared_ptr<Unit> unit = bus ? bus->UnitOf(device) : nullptr;
    if (!unit || !unit->attached)
        return nullptr;
    return std::make_unique<LibusbDevice>(std::move(bus), std::move(unit));
}

std::unique_ptr<UsbInterface> LibusbBackend::CreateInterface(UsbService interface)
{
    std::shared_ptr<Bus> bus = Bus::InUse();
    int index = 0;
    std::shared_ptr<Unit> unit = bus ? bus->InterfaceOf(interface, index) : nullptr;
    if (!unit || !unit->attached)
        return nullptr;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(unit->device, &config) != LIBUSB_SUCCESS)
        return nullptr;
    std::unique_ptr<UsbInterface> access;
    if (index < config->bNumInterfaces && config->interface[index].num_altsetting > 0) {
        const libusb_interface_descriptor& setting = config->interface[index].altsetting[0];
        std::vector<LibusbInterface::Endpoint> endpoints;
        for (int i = 0; i < setting.bNumEndpoints; ++i)
            endpoints.push_back({setting.endpoint[i].bEndpointAddress,
                                 (setting.endpoint[i].bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) ==
                                     LIBUSB_TRANSFER_TYPE_INTERRUPT});
        access = std::make_unique<LibusbInterface>(std::move(bus), std::move(unit), setting.bInterfaceNumber,
                                                   std::move(endpoints));
    }
    libusb_free_config_descriptor(config);
    return access;
}

} // namespace Platform
