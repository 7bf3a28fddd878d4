/*
 * Keeps one open list of hardware devices behind static calls and matches it to the units its
 * classes find at each scan. A scan copies the current devices' instances, asks the classes for
 * further ones, sorts both sides by key, then removes, deletes and adds in that order. The device
 * vector changes under one recursive lock, while devices are created, closed and deleted outside
 * it. Removed devices pass through a retired list, where they wait until a scan or an input tick
 * finds no Pin held. Ticks, broadcasts and most client events share one walk over the devices.
 */
#include "server/devices/DeviceList.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceClassRegistry.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/maps/Mapping.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/view/ViewWindow.h"
#include "shell/ShellBridge.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

DeviceList* DeviceList::g_Instance = nullptr;

namespace {

// Guards g_Instance and the device vector against readers on other threads. Recursive:
// a device asked something under it may ask the list again on the same thread.
std::recursive_mutex& ListLock()
{
    // Built on the first call, which C++ makes thread-safe, so no caller can reach the lock before
    // it exists.
    static std::recursive_mutex lock;
    return lock;
}

using Hold = std::lock_guard<std::recursive_mutex>;

// The pins held (under the list's lock), and the signal of the last one going.
int g_Pins = 0;
std::condition_variable_any& PinsGone()
{
    // The _any variant is needed because std::condition_variable waits only on a
    // std::unique_lock<std::mutex>, and the list's lock is recursive.
    static std::condition_variable_any gone;
    return gone;
}
// A pin is held for one refresh of a page; past this the list goes anyway.
constexpr auto kPinWait = std::chrono::seconds(10);

void Announce(const char* what, const DeviceInstance& instance)
{
    // The link opens the preferences at the hardware page, where the devices are listed.
    NotificationWrapper::displayNotification(3, "Quorvel", what, instance.GetPhysicalName(),
                                             {258, 2, "Show device list", -1});
}

// Closes a device before it is deleted; a failure is told and the others still close.
void CloseDevice(QuorvelDevice& device, bool send)
{
    // The list's destructor calls this too, and an exception leaving a destructor ends the
    // process, so nothing may escape from here.
    try {
        device.Close(send);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QuorvelServer: a device failed to close: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "QuorvelServer: a device failed to close\n");
    }
}

// An instance with its order and identity, read once: a unit may go away during the
// scan, and the order must not change under the sort.
struct Keyed {
    DeviceInstance::Key key;
    const DeviceInstance* instance;
};

// The result points into instances, so that vector must outlive it and stay unchanged. Units with
// equal keys keep their incoming order.
std::vector<Keyed> SortedKeys(const std::vector<DeviceInstance>& instances)
{
    std::vector<Keyed> keyed;
    for (const DeviceInstance& instance : instances)
        keyed.push_back({instance.GetKey(), &instance});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    return keyed;
}

} // namespace

// Lifecycle ---------------------------------------------------------------------------

DeviceList::DeviceList(ViewWindow& window, std::vector<std::unique_ptr<IDeviceClass>> classes)
    : classes(std::move(classes)), window(window)
{
}

// Each device closes and is deleted in device order (Close before delete, as every
// device expects), then the classes go.
DeviceList::~DeviceList()
{
    // The devices move into these locals so that closing and deleting them happens after the lock
    // is released, and other threads are not held up meanwhile.
    std::vector<std::unique_ptr<QuorvelDevice>> closing, closed;
    {
        // The main thread may still be reading devices it took before the list closed;
        // no pin taken from here on reaches them.
        std::unique_lock<std::recursive_mutex> hold(ListLock());
        // The wait gives up the lock so that a Pin's destructor can take it and count down. It
        // releases a single level of the recursive lock, so a caller already holding it would
        // block the Pins until the time-out.
        if (!PinsGone().wait_for(hold, kPinWait, [] { return g_Pins == 0; }))
            std::fprintf(stderr, "QuorvelServer: devices deleted while the main thread still reads them\n");
        closing.swap(devices);
        closed.swap(retired);
    }
    // These were closed when they were removed, so they are deleted without a second Close.
    closed.clear();
    for (std::unique_ptr<QuorvelDevice>& device : closing) {
        CloseDevice(*device, true);
        device.reset();
    }
}

DeviceList::Pin::Pin()
{
    // The count belongs to no list, so a Pin may be taken while none is open. Pins add up: with
    // two alive, deletion waits for both.
    Hold hold(ListLock());
    ++g_Pins;
}

DeviceList::Pin::~Pin()
{
    Hold hold(ListLock());
    // With two Pins held, the first to go leaves 1 and signals nothing; the second leaves 0 and
    // wakes the list that waits to be deleted.
    if (--g_Pins == 0)
        PinsGone().notify_all();
}

void DeviceList::DeleteRetired()
{
    // Declared outside the locked block, so the devices are destroyed at the end of the method
    // with this lock released. While a Pin is held it stays empty and the devices wait for a later
    // call.
    std::vector<std::unique_ptr<QuorvelDevice>> deleting;
    {
        Hold hold(ListLock());
        if (g_Pins == 0)
            deleting.swap(retired);
    }
}

void DeviceList::Open(ViewWindow& window)
{
    Open(window, DeviceClassRegistry::CreateClasses());
}

void DeviceList::Open(ViewWindow& window, std::vector<std::unique_ptr<IDeviceClass>> classes)
{
    // Must come before the lock is taken here: a closing list waits for Pins, and a Pin needs that
    // lock to go.
    Close();
    // Built first and published under the lock afterwards, so another thread sees either no list
    // or a complete one.
    auto* list = new DeviceList(window, std::move(classes));
    Hold hold(ListLock());
    g_Instance = list;
}

void DeviceList::Close()
{
    // The list is unpublished before it is deleted, so a lookup made while its devices close finds
    // no list. The delete stays outside the lock because the destructor waits and closes devices.
    DeviceList* list = nullptr;
    {
        Hold hold(ListLock());
        list = std::exchange(g_Instance, nullptr);
    }
    delete list;
}

bool DeviceList::IsOpen()
{
    Hold hold(ListLock());
    return g_Instance != nullptr;
}

// Hot-plug ----------------------------------------------------------------------------

void DeviceList::UpdateDevices(QuorvelServer& server)
{
    // Read without the lock, since the server thread is the one that sets the pointer.
    if (g_Instance)
        g_Instance->Scan(server);
}

void DeviceList::Scan(QuorvelServer& server)
{
    // This vector and the next must live to the end of the scan, because the sorted keys and the
    // lost and found lists point into them. These are copies, so an instance can still be read
    // after its device has left the list.
    const std::vector<DeviceInstance> existingInstances = FindExistingDevices();
    const std::vector<DeviceInstance> connectedInstances = FindNewDevices(existingInstances);
    const std::vector<Keyed> connected = SortedKeys(connectedInstances);
    const std::vector<Keyed> existing = SortedKeys(existingInstances);

    // Lost: a device whose Quorvel-port output has closed.
    std::vector<const DeviceInstance*> lost;
    for (const Keyed& e : existing)
        if (!e.key.open)
            lost.push_back(e.instance);

    // New: the sorted difference, each existing instance cancelling one equivalent
    // connected instance.
    std::vector<const DeviceInstance*> found;
    // Walks both sorted lists once. With existing A, C and connected A, A, B, the first A cancels
    // the existing A, the second A meets C and is new, and B is new as well. Cancelling one for
    // one is what lets two units with equal keys both get a device.
    std::size_t e = 0;
    for (const Keyed& c : connected) {
        while (e < existing.size() && existing[e].key < c.key)
            ++e;
        if (e < existing.size() && !(c.key < existing[e].key))
            ++e;
        else
            found.push_back(c.instance);
    }

    // Removals come first, so ids settle before new devices are appended. With devices A, B, C,
    // where B is lost and D is found, the list becomes A, C, D: C moves from id 2 to 1 and D takes
    // id 2.
    for (const DeviceInstance* instance : lost)
        RemoveDevice(*instance);
    DeleteRetired();
    for (const DeviceInstance* instance : found)
        AddDevice(server, *instance);
    window.Refresh();
}

std::vector<DeviceInstance> DeviceList::FindNewDevices(const std::vector<DeviceInstance>& existing) const
{
    // Holds the outputs in use, as pairs of device and port handle, for the classes to take into
    // account. A closed output is left out, so its unit can be found again.
    std::set<IDeviceClass::OutputId> known;
    for (const DeviceInstance& instance : existing) {
        const MIDI::Output* output = instance.GetQuorvelOutput();
        if (output && output->IsOpen())
            known.insert({output->GetDeviceHandle(), output->GetPortHandle()});
    }
    std::vector<DeviceInstance> connected;
    for (const auto& deviceClass : classes) {
        std::vector<DeviceInstance> instances = deviceClass->CreateInstances(known);
        connected.insert(connected.end(), std::make_move_iterator(instances.begin()),
                         std::make_move_iterator(instances.end()));
    }
    // A unit that two classes claim (a compact unit that reports the knob-only variant)
    // gets one device: the first class in registry order keeps its output.
    std::vector<DeviceInstance> unique;
    // The handle pair decides what counts as the same output. Two instances on (3, 1) leave the
    // first one, while (3, 2) is a separate port and gets its own device.
    std::set<std::pair<int, int>> outputs;
    for (DeviceInstance& instance : connected) {
        const MIDI::Output* output = instance.GetQuorvelOutput();
        if (outputs.insert({output->GetDeviceHandle(), output->GetPortHandle()}).second)
            unique.push_back(std::move(instance));
    }
    return unique;
}

std::vector<DeviceInstance> DeviceList::FindExistingDevices() const
{
    std::vector<DeviceInstance> existing;
    for (const auto& device : devices)
        existing.push_back(device->GetInstance());
    return existing;
}

void DeviceList::AddDevice(QuorvelServer& server, const DeviceInstance& instance)
{
    // The device is made without the lock, which is taken just to append it. Appending leaves the
    // ids of the other devices unchanged.
    std::unique_ptr<QuorvelDevice> device;
    try {
        device.reset(instance.CreateDevice(server, window, [&] { Announce("Adding device:", instance); }));
    } catch (const std::exception& e) {
        ReportFailure(instance, e.what());
    } catch (...) {
        ReportFailure(instance, "unknown error");
    }
    // Reached after a reported failure, and also when creation returns null without throwing,
    // which is not reported.
    if (!device)
        return;
    Hold hold(ListLock());
    devices.push_back(std::move(device));
}

void DeviceList::RemoveDevice(const DeviceInstance& instance)
{
    // The device leaves the vector under the lock, is closed without it, and is then retired under
    // it again. Lookups stop returning it before its Close begins.
    std::unique_ptr<QuorvelDevice> device;
    {
        Hold hold(ListLock());
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const auto& d) { return d->GetInstance() == instance; });
        // An instance that matches no device is ignored, with no notification.
        if (it == devices.end())
            return;
        // Ownership moves out before the erase, which would otherwise delete the device while
        // other threads may still hold its pointer.
        device = std::move(*it);
        devices.erase(it);
    }
    Announce("Removing device:", instance);
    // The hardware is gone: what the device still holds is not sent.
    CloseDevice(*device, false);
    Hold hold(ListLock());
    retired.push_back(std::move(device));
}

void DeviceList::ReportFailure(const DeviceInstance& instance, const char* error)
{
    const MIDI::Output* output = instance.GetQuorvelOutput();
    // The line breaks keep the fields apart: without them, class "A1" with handle 2 and class "A"
    // with handle 12 would both begin "A12".
    const std::string unit =
        instance.GetClass().GetName() + '\n' + std::to_string(output->GetDeviceHandle()) + '\n' + instance.GetAlias();
    // The set is not cleared while the list lives, so a unit that fails again at a later scan,
    // with the same handle and alias, stays quiet.
    if (!failedUnits.insert(unit).second)
        return;
    std::fprintf(stderr, "QuorvelServer: unable to add the device \"%s\": %s\n", instance.GetPhysicalName().c_str(),
                 error);
}

// Focus and lookup --------------------------------------------------------------------

std::vector<QuorvelDevice*> DeviceList::PhysicalDevices() const
{
    // Each device is compared with those already kept, so the earlier port of a pair stands for
    // both. If devices 0 and 1 are partners and 2 stands alone, the result is 0 and 2.
    std::vector<QuorvelDevice*> physical;
    for (const auto& device : devices) {
        const bool partnered = std::any_of(physical.begin(), physical.end(),
                                           [&](const QuorvelDevice* d) { return device->IsPartnerDevice(d); });
        if (!partnered)
            physical.push_back(device.get());
    }
    return physical;
}

void DeviceList::SetFocusDevice(int id)
{
    Hold hold(ListLock());
    if (!g_Instance)
        return;
    // The index runs over the whole list, so devices that the user cannot focus use up ids too.
    for (std::size_t i = 0; i < g_Instance->devices.size(); ++i) {
        QuorvelDevice& device = *g_Instance->devices[i];
        if (device.UserCanFocus())
            device.SetFocusDevice(int(i) == id);
    }
}

int DeviceList::SetFirstUserAutoFocusableDevice()
{
    // Held across the search, the id lookup and the focus change, so the id cannot shift between
    // them. The calls below take the lock again, which works because it is recursive.
    Hold hold(ListLock());
    if (!g_Instance)
        return -1;
    for (QuorvelDevice* device : g_Instance->PhysicalDevices()) {
        if (device->UserCanFocus()) {
            // The id is the place in the full list, not among the physical devices. When devices 0
            // and 1 are partners, the second physical device has id 2.
            const int id = GetDeviceIdForPhysicalDevice(device);
            SetFocusDevice(id);
            return id;
        }
    }
    return -1;
}

std::vector<QuorvelDevice*> DeviceList::GetFocusDevices()
{
    std::vector<QuorvelDevice*> focus;
    // GetDevices has released the lock by the time the flags are read, so a caller on another
    // thread needs a Pin around this call.
    for (QuorvelDevice* device : GetDevices())
        if (device->IsFocusDevice())
            focus.push_back(device);
    return focus;
}

std::vector<QuorvelDevice*> DeviceList::GetUserFocusedDevices()
{
    std::vector<QuorvelDevice*> focused;
    for (QuorvelDevice* device : GetAllPhysicalDevices())
        if (device->UserCanFocus() && device->IsFocusDevice())
            focused.push_back(device);
    return focused;
}

std::vector<QuorvelDevice*> DeviceList::GetDevices()
{
    Hold hold(ListLock());
    std::vector<QuorvelDevice*> all;
    if (g_Instance)
        for (const auto& device : g_Instance->devices)
            all.push_back(device.get());
    return all;
}

std::vector<QuorvelDevice*> DeviceList::GetAllPhysicalDevices()
{
    Hold hold(ListLock());
    return g_Instance ? g_Instance->PhysicalDevices() : std::vector<QuorvelDevice*>{};
}

int DeviceList::GetDeviceIdForPhysicalDevice(const QuorvelDevice* device)
{
    // Compares addresses without following the pointer, so null or a device no longer listed gives
    // -1. The second port of a pair is found as well.
    const std::vector<QuorvelDevice*> all = GetDevices();
    const auto it = std::find(all.begin(), all.end(), device);
    return it == all.end() ? -1 : int(it - all.begin());
}

QuorvelDevice* DeviceList::GetPartnerDevice(const QuorvelDevice* device)
{
    if (!device)
        return nullptr;
    // Kept for the whole loop, so no device can leave the list while it is being asked.
    Hold hold(ListLock());
    for (QuorvelDevice* other : GetDevices())
        if (other != device && other->IsPartnerDevice(device))
            return other;
    return nullptr;
}

const IDeviceClass* DeviceList::ClassForGUID(const Quorvel::GUID& guid)
{
    Hold hold(ListLock());
    return g_Instance ? DeviceClassRegistry::ClassForGUID(g_Instance->classes, guid) : nullptr;
}

// Per-tick work and broadcasts ----------------------------------------------------------
// The server thread alone changes the vector, so it walks it without the lock.

template <class Fn>
void DeviceList::EachDevice(Fn fn)
{
    // Walks the vector itself, so fn must not add or remove devices, as a scan or Close would. An
    // exception from fn ends the walk, and the later devices are not reached.
    if (g_Instance)
        for (const auto& device : g_Instance->devices)
            fn(*device);
}

void DeviceList::ProcessInputs()
{
    // Retries devices that a Pin kept alive during the scan that removed them; without this they
    // would wait for the next hardware change.
    if (g_Instance)
        g_Instance->DeleteRetired();
    EachDevice([](QuorvelDevice& d) { d.ProcessInput(); });
}

void DeviceList::UpdateAndOutputs(int elapsedMs)
{
    EachDevice([&](QuorvelDevice& d) { d.UpdateAndOutput(elapsedMs); });
}

bool DeviceList::IsIdle()
{
    Hold hold(ListLock());
    // A retired device counts as work because the input tick is what deletes it once the Pins are
    // gone.
    return !g_Instance || (g_Instance->devices.empty() && g_Instance->retired.empty());
}

void DeviceList::PostOutputEvent(const QuorvelEvent& event)
{
    EachDevice([&](QuorvelDevice& d) { d.PostOutputEvent(event); });
}

void DeviceList::BeginShutdown()
{
    EachDevice([](QuorvelDevice& d) { d.WillShutdown(); });
}

void DeviceList::RefreshStartupView()
{
    EachDevice([](QuorvelDevice& d) { d.RefreshStartupView(); });
}

void DeviceList::ShowDeviceSetup()
{
    EachDevice([](QuorvelDevice& d) { d.ShowDeviceSetup(); });
}

void DeviceList::ViewWindowChanged()
{
    EachDevice([](QuorvelDevice& d) { d.RefreshUI(); });
}

void DeviceList::RefreshDefaultUI()
{
    // EachDevice copes with a closed list by itself; the check is for the window, which is reached
    // through the list.
    if (!g_Instance)
        return;
    EachDevice([](QuorvelDevice& d) { d.RefreshDefaultUI(); });
    g_Instance->window.Refresh();
}

void DeviceList::RefreshBrowsers()
{
    if (!g_Instance)
        return;
    EachDevice([](QuorvelDevice& d) { d.RefreshBrowser(); });
    // Rebuilt once after the walk, rather than once per device.
    QuorvelAppImpl::Get()->RebuildBrowserMenu();
}

void DeviceList::CreateMappings(ServerClient* client)
{
    EachDevice([&](QuorvelDevice& d) { d.CreateMapping(client); });
}

void DeviceList::DestroyMappings(const ServerClient* client)
{
    EachDevice([&](QuorvelDevice& d) { d.DestroyMapping(client); });
}

void DeviceList::ExitLearn(const ServerClient*)
{
    EachDevice([](QuorvelDevice& d) { d.ExitLearn(); });
}

// Client fan-out ----------------------------------------------------------------------

template <class Fn>
void DeviceList::EachMapping(const ServerClient* client, Fn fn)
{
    // A device without a mapping for this client is skipped, so a client that has none anywhere
    // causes no calls.
    EachDevice([&](QuorvelDevice& d) {
        if (Mapping* mapping = d.GetMapping(client))
            fn(*mapping);
    });
}

void DeviceList::ClientLoadDefaultMapping(ServerClient* client)
{
    EachMapping(client, [](Mapping& m) { m.ClientLoadDefaultMapping(); });
}

void DeviceList::RefreshUI(ServerClient* client)
{
    EachMapping(client, [](Mapping& m) { m.RefreshUI(); });
}

void DeviceList::InvalidateAllPickup(ServerClient* client)
{
    EachMapping(client, [](Mapping& m) { m.InvalidateAllPickup(); });
}

void DeviceList::ClientHandleInstanceGUID(ServerClient* client, const Quorvel::GUID& guid, bool load)
{
    EachMapping(client, [&](Mapping& m) { m.ClientHandleInstanceGUID(guid, load); });
}

void DeviceList::ClientChangedParam(ServerClient* client, const ParamEvent& event)
{
    EachMapping(client, [&](Mapping& m) { m.ClientChangedParam(event); });
}

void DeviceList::NotifyListener(ServerClient* client, const Control* control)
{
    EachMapping(client, [&](Mapping& m) { m.NotifyListener(control); });
}

void DeviceList::ClientChangedNames(ServerClient* client)
{
    if (!g_Instance)
        return;
    // The window is told first, then the client's mappings refresh, and last the browsers of all
    // devices, including those with no mapping for this client.
    g_Instance->window.ClientNamesChanged();
    RefreshUI(client);
    RefreshBrowsers();
}

void DeviceList::ClientOpened()
{
    // Before the first device scan there is no menu yet: that scan builds it.
    if (!g_Instance || !IsStatusItemSetup())
        return;
    // Just the menu is rebuilt; the browsers on the devices are left as they are.
    QuorvelAppImpl::Get()->RebuildBrowserMenu();
}

void DeviceList::ClientChangedInstanceName(ServerClient* client)
{
    if (!g_Instance)
        return;
    g_Instance->window.InstanceNameChanged();
    RefreshUI(client);
    RefreshBrowsers();
}

void DeviceList::ClientChangedParamCount(ServerClient* client)
{
    if (!g_Instance)
        return;
    // The mappings take the new count before the window is told; for a change of parameter info
    // the window comes first.
    EachMapping(client, [](Mapping& m) { m.ClientChangedParamCount(); });
    g_Instance->window.ParamCountChanged();
}

void DeviceList::ClientChangedParamInfo(ServerClient* client, const Quorvel::ParamInfo& info, int index)
{
    if (!g_Instance)
        return;
    g_Instance->window.ParamInfoChanged(index);
    EachMapping(client, [&](Mapping& m) { m.ClientChangedParamInfo(info, index); });
}

void DeviceList::ClientChangedPreset(ServerClient* client)
{
    if (!g_Instance)
        return;
    EachMapping(client, [](Mapping& m) { m.ClientChangedPreset(); });
    g_Instance->window.PresetChanged();
}
