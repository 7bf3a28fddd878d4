/*
 * Opens a unit, runs its read task and shares its state with the ports through the Link. The
 * constructor picks a configuration, seizes an interface, attaches both to the Link and only then
 * starts the task, which loops over DoSyncRead and delivers each read to the listeners under the
 * listener lock. Writes go from an entity through the Link to the out pipe without that lock. The
 * Link holds only weak references to the device and interface, so once the unit lets go of them,
 * later reads and sends find nothing attached.
 */
#include "midi/usb/HaldmereDevice.h"

#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "midi/ProcessLocks.h"
#include "platform/core/HostTime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

using Platform::UsbReturn;

namespace {

// Atomic, so that two units built at once still get different handles.
std::atomic<int> g_NextHandle{0x55B00001};

} // namespace

// Link -------------------------------------------------------------------------------

struct HaldmereDevice::Link::State {
    // Guards listeners and is held during the OnData calls, so once RemoveListener returns true no
    // read is still inside that listener.
    std::unique_ptr<Process::ICriticalSection> listenerLock{Process::CreateICriticalSection()};
    std::vector<Listener*> listeners;  // no duplicates
    // Guards ended alone, so waiting for the task's end never competes with a delivery.
    std::mutex endLock;
    std::condition_variable endSignal;
    bool ended = false;
};

HaldmereDevice::Link::Link(int handle, std::uint8_t inPipe, std::uint8_t outPipe)
    : m_Handle(handle), m_InPipe(inPipe), m_OutPipe(outPipe), m_State(std::make_unique<State>())
{
}

// Defined here because State is incomplete in the header, and the unique_ptr needs the whole type
// to delete it.
HaldmereDevice::Link::~Link() = default;

bool HaldmereDevice::Link::AddListener(Listener* listener)
{
    Process::CriticalSectionHolder hold(*m_State->listenerLock, kListenerLockMs);
    // The lost flag is tested under the lock. Lose sets it before taking the same lock, so a
    // listener is either refused here or already on the list that Lose tells.
    if (!hold.Held() || IsLost())
        return false;
    auto& list = m_State->listeners;
    // A second entry would hand the listener every read twice; adding it again still counts as
    // success.
    if (std::find(list.begin(), list.end(), listener) == list.end())
        list.push_back(listener);
    return true;
}

bool HaldmereDevice::Link::RemoveListener(Listener* listener)
{
    Process::CriticalSectionHolder hold(*m_State->listenerLock, kListenerLockMs);
    if (!hold.Held())
        return false;
    std::erase(m_State->listeners, listener);
    return true;
}

void HaldmereDevice::Link::Deliver(const unsigned char* data, long length, unsigned long long timestamp)
{
    Process::CriticalSectionHolder hold(*m_State->listenerLock, kListenerLockMs);
    if (!hold.Held())
        return;
    // The loop walks the list itself, so a listener must not add or remove listeners from within
    // OnData.
    for (Listener* listener : m_State->listeners)
        listener->OnData(data, length, timestamp);
}

void HaldmereDevice::Link::Lose()
{
    // Set before the lock is taken, so that no listener can join after the list has been emptied.
    m_Lost = true;
    // Every listener must hear it, or a port would go on using a unit that is gone:
    // wait for the read in progress however long it takes.
    Process::ICriticalSection& lock = *m_State->listenerLock;
    while (!lock.Enter(kListenerLockMs)) {
    }
    // The list is emptied first, but the calls are made under the lock: a port that unregisters
    // meanwhile waits until its DeviceLost has returned. Removing a listener no longer on the list
    // succeeds, so its Unregister still ends.
    std::vector<Listener*> listeners;
    listeners.swap(m_State->listeners);
    for (Listener* listener : listeners)
        listener->DeviceLost();
    lock.Exit();
}

UsbReturn HaldmereDevice::Link::Send(const void* data, unsigned int length)
{
    // The shared pointer keeps the interface object alive through the transfer, even if the unit
    // releases its own during it.
    std::shared_ptr<Platform::UsbInterface> interface = Interface();
    if (!interface)
        return UsbReturn::NotAttached;
    if (!data || length == 0)
        return UsbReturn::BadArgument;
    return interface->WritePipe(m_OutPipe, data, length);
}

void HaldmereDevice::Link::Attach(std::weak_ptr<Platform::UsbDevice> device,
                                  std::weak_ptr<Platform::UsbInterface> interface)
{
    m_Device = std::move(device);
    m_Interface = std::move(interface);
}

void HaldmereDevice::Link::TaskEnded()
{
    {
        std::lock_guard<std::mutex> hold(m_State->endLock);
        m_State->ended = true;
    }
    m_State->endSignal.notify_all();
}

bool HaldmereDevice::Link::WaitForTaskEnd(int ms)
{
    // Short real waits measured on the host clock, so that a test clock decides when the
    // time is up.
    const std::int64_t start = Platform::HostTimeMs();
    std::unique_lock<std::mutex> hold(m_State->endLock);
    // The flag is tested before the clock, so a task that has ended counts as ended even when the
    // time is up.
    while (!m_State->ended) {
        if (Platform::HostTimeMs() - start >= ms)
            return false;
        m_State->endSignal.wait_for(hold, std::chrono::milliseconds(5));
    }
    return true;
}

// Unit -------------------------------------------------------------------------------

HaldmereDevice::HaldmereDevice(Platform::UsbService service, std::uint8_t inPipe, std::uint8_t outPipe,
                               int interfaceIndex)
    : CUsbDevice(service), m_Link(std::make_shared<Link>(g_NextHandle++, inPipe, outPipe))
{
    {
        // The block destroys open as soon as the interface is seized, before the task starts.
        USBDeviceOpenExclusive open(*m_Device);
        if (!open.IsOpen())
            throw GeneralError("ERROR : could not open device");

        // The first configuration that the bus can power.
        int power = 0, configurations = 0;
        Platform::UsbConfiguration chosen{0, 0};
        bool found = false;
        if (m_Device->GetBusPowerAvailable(power) == UsbReturn::Success &&
            m_Device->GetNumberOfConfigurations(configurations) == UsbReturn::Success) {
            for (int i = 0; i < configurations && !found; ++i) {
                Platform::UsbConfiguration c;
                // With 250 available and configurations that ask for 400 and then 100, the second
                // is chosen. One whose descriptor cannot be read is passed over.
                if (m_Device->GetConfigurationDescriptor(i, c) == UsbReturn::Success && c.maxPower <= power) {
                    chosen = c;
                    found = true;
                }
            }
        }
        // In USB the value 0 means the unconfigured state, so it cannot be selected as a
        // configuration.
        if (!found || chosen.value == 0)
            throw GeneralError("ERROR : could not find configuration with suitable MaxPower");

        std::uint8_t current = 255;
        if (m_Device->GetConfiguration(current) != UsbReturn::Success)
            throw GeneralError("ERROR : GetConfiguration failed");
        // A configuration that is already current is not set again.
        if (current != chosen.value && m_Device->SetConfiguration(chosen.value) != UsbReturn::Success)
            throw GeneralError("ERROR : could not open interface");

        OpenInterface(interfaceIndex);
    }
    // Must come before the thread starts: the Link's weak pointers have no lock, and the task
    // reads them from its first pass.
    m_Link->Attach(m_Device, m_Interface);

    try {
        m_Task = std::thread(ThreadProc, m_Link);
    } catch (const std::system_error&) {
        // A constructor that throws never reaches the destructor, so the seized interface has to
        // be closed here.
        m_Interface->Close();
        throw GeneralError("Error: can't start thread");
    }
}

void HaldmereDevice::OpenInterface(int interfaceIndex)
{
    // The interface at that place of the device's list, or the last one. A device with
    // fewer interfaces than the place asks for has none to give: taking its last one
    // would seize an interface that belongs to another unit of the same device.
    const std::vector<Platform::UsbService> interfaces = m_Device->Interfaces();
    Platform::UsbService wanted = 0;
    // With three interfaces, -1 takes the third, 1 the second, and 3 none, which ends in the error
    // below.
    if (interfaceIndex < 0 && !interfaces.empty())
        wanted = interfaces.back();
    else if (interfaceIndex >= 0 && interfaceIndex < int(interfaces.size()))
        wanted = interfaces[std::size_t(interfaceIndex)];
    if (wanted)
        m_Interface = Platform::UsbInterface::Create(wanted);
    if (!m_Interface)
        throw GeneralError("ERROR : could not open interface");

    if (m_Interface->OpenSeize() != UsbReturn::Success) {
        m_Interface.reset();
        throw GeneralError("Error: can't seize interface");
    }
    m_Interface->GetLocationID(m_LocationID);
}

HaldmereDevice::~HaldmereDevice()
{
    if (m_Interface) {
        // The flag comes before the aborts: a read woken by the abort then finds it and ends the
        // task, instead of starting another read.
        m_Link->SetClosing();
        m_Interface->AbortPipe(m_Link->InPipe());
        m_Interface->AbortPipe(m_Link->OutPipe());
        m_Interface->Close();
        // From here the Link yields no interface, once a transfer in progress has dropped its own
        // share, and a send returns NotAttached.
        m_Interface.reset();
    }
    if (m_Task.joinable()) {
        // A plain join could block for good on a read that never returns. One of the two branches
        // must run, since destroying a joinable std::thread ends the process.
        if (m_Link->WaitForTaskEnd(kReadTaskEndMs)) {
            m_Task.join();
        } else {
            std::printf("timeout waiting for USB read thread to finish\n");
            std::fflush(stdout);
            // It holds its own share of the link and ends when its read comes back.
            m_Task.detach();
        }
    }
    m_Link->Lose();
}

UsbReturn HaldmereDevice::SendPacket(void* data, unsigned int length)
{
    return m_Link->Send(data, length);
}

void HaldmereDevice::AddListener(Listener* listener)
{
    m_Link->AddListener(listener);
}

void HaldmereDevice::RemoveListener(Listener* listener)
{
    m_Link->RemoveListener(listener);
}

int HaldmereDevice::Handle() const
{
    return m_Link->Handle();
}

// Taken by value, so the task owns a share of the Link and can use it after the unit is destroyed.
void HaldmereDevice::ThreadProc(std::shared_ptr<Link> link)
{
    while (DoSyncRead(*link)) {
    }
    link->TaskEnded();
}

bool HaldmereDevice::DoSyncRead(Link& link)
{
    unsigned char buffer[kReadSize];
    std::uint32_t size = kReadSize;
    std::shared_ptr<Platform::UsbInterface> interface = link.Interface();
    const UsbReturn result = interface ? interface->ReadPipe(link.InPipe(), buffer, size) : UsbReturn::NotAttached;
    switch (result) {
    case UsbReturn::Success:
        // The buffer lives on this call's stack, so listeners must take what they need before
        // OnData returns.
        link.Deliver(buffer, long(size), MIDI::GetTimestamp());
        break;
    case UsbReturn::NotResponding:
        if (std::shared_ptr<Platform::UsbDevice> device = link.Device())
            device->Reenumerate(0);
        break;
    // A stalled pipe refuses further reads until the stall is cleared.
    case UsbReturn::PipeStalled:
        if (interface)
            interface->ClearPipeStall(link.InPipe());
        break;
    default:
        break;
    }
    // Tested after the delivery, so a read that completed while the unit was closing still reaches
    // the listeners.
    if (link.Closing())
        return false;
    // A pipe that fails at once, such as that of a unit just unplugged whose removal
    // is still on its way, would otherwise spin a core.
    if (result != UsbReturn::Success)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Entity -----------------------------------------------------------------------------

HaldmereDeviceEntity::HaldmereDeviceEntity(HaldmereDevice* unit, bool registerNow)
    : m_Link(unit ? unit->GetLink() : nullptr)
{
    // An entity without a unit counts as lost from the start: its handle is 0 and its sends return
    // NotAttached.
    if (!m_Link)
        m_Lost = true;
    if (registerNow)
        Register();
}

HaldmereDeviceEntity::~HaldmereDeviceEntity()
{
    Unregister();
}

void HaldmereDeviceEntity::Register()
{
    if (!m_Link || m_Registered)
        return;
    m_Registered = m_Link->AddListener(this);
    // AddListener also fails on a time-out; only a unit that is really gone marks the port as
    // lost.
    if (!m_Registered && m_Link->IsLost())
        m_Lost = true;
}

void HaldmereDeviceEntity::Unregister()
{
    // Makes repeated calls harmless: an input's destructors and this class's own each call it, and
    // only the first does the work.
    if (!m_Registered)
        return;
    // The port is going away: it must be off the list before it does, whatever the wait.
    while (!m_Link->RemoveListener(this)) {
    }
    m_Registered = false;
}

int HaldmereDeviceEntity::UnitHandle() const
{
    return IsUnitOpen() ? m_Link->Handle() : 0;
}

UsbReturn HaldmereDeviceEntity::SendPacket(void* data, unsigned int length)
{
    // While the unit is closing but DeviceLost has not yet come, this test still passes;
    // Link::Send then finds the interface released and gives the same answer.
    if (!IsUnitOpen())
        return UsbReturn::NotAttached;
    return m_Link->Send(data, length);
}
