#pragma once
// The server's single registry of hardware. It owns the device classes and one device
// per connected unit, keeps the devices in step with the hardware by a scan after every
// device change, carries each tick's input and output work to every device, passes each
// event of a client to that client's control map on every device, and answers which
// devices are focus devices and which two are the ports of one keyboard.
//
// A device's id is its index in the list; ids shift down when an earlier device goes.
// A physical device is a device that is not the partner of an earlier one: the two ports
// of a two-port keyboard are two devices but one physical device.
//
// Every static call reaches the open list; while the list is closed they do nothing and
// the lookups answer nothing (no device, id -1, no class).
//
// Thread contract:
// - Open, Close, UpdateDevices, the per-tick work, the broadcasts and the client fan-out
//   run on the server thread, which alone changes the device vector.
// - SetFocusDevice, GetDevices, GetAllPhysicalDevices, GetUserFocusedDevices,
//   GetFocusDevices, GetDeviceIdForPhysicalDevice, GetPartnerDevice and ClassForGUID may
//   also be called from the main thread (the preferences window, the menus): they read
//   the vector under the list's lock, which the server thread holds while it changes the
//   vector (and never while it calls into a device or raises a notification). A device
//   pointer handed to another thread stays valid until a scan removes its device; one
//   read while a Pin lives stays valid as long as the Pin (a removed device is closed
//   at once and deleted on the server thread once no Pin is held).
// - Devices' IsPartnerDevice runs under that lock and must not wait for another thread.
#include <memory>
#include <set>
#include <string>
#include <vector>

class Control;
class DeviceInstance;
class IDeviceClass;
class QuorvelDevice;
class QuorvelServer;
class ServerClient;
class ViewWindow;
struct ParamEvent;
struct QuorvelEvent;
namespace Quorvel {
class GUID;
class ParamInfo;
} // namespace Quorvel

class DeviceList {
public:
    // Creates the list with the 17 classes of the registry; a list still open is closed
    // first.
    static void Open(ViewWindow& window);
    // The same with these classes in place of the registry's (a test's own models).
    static void Open(ViewWindow& window, std::vector<std::unique_ptr<IDeviceClass>> classes);
    // Every device closes (sending what it still holds and its goodbye) and is deleted,
    // in device order; then the classes. Nothing when the list is closed.
    static void Close();
    static bool IsOpen();

    // Held by the main thread around work with device pointers (a page's refresh, a
    // link's command): no device is deleted while one lives. Never held while waiting
    // for the server thread.
    class Pin {
    public:
        Pin();
        ~Pin();
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
    };

    // The hot-plug scan: devices of units that are gone are removed, units found for the
    // first time get a device, and the view window is refreshed. A unit whose device
    // cannot be made is reported once and left without one; the scan goes on.
    static void UpdateDevices(QuorvelServer& server);

    // Focus: every user-focusable device becomes a focus device exactly when its id is
    // id; an id of -1 or beyond the list clears them. Other devices keep their flag.
    static void SetFocusDevice(int id);
    // The first user-focusable physical device becomes the only focus device; its id, or
    // -1, changing nothing, when there is none.
    static int SetFirstUserAutoFocusableDevice();
    // The live devices that are focus devices, in device order.
    static std::vector<QuorvelDevice*> GetFocusDevices();
    // The physical devices that are user-focusable focus devices.
    static std::vector<QuorvelDevice*> GetUserFocusedDevices();
    // Every live device, in device order.
    static std::vector<QuorvelDevice*> GetDevices();
    // One device per connected unit, in device order.
    static std::vector<QuorvelDevice*> GetAllPhysicalDevices();
    // The device's id; -1 when it is not in the list.
    static int GetDeviceIdForPhysicalDevice(const QuorvelDevice* device);
    // The first other device that is device's partner; null for null or none.
    static QuorvelDevice* GetPartnerDevice(const QuorvelDevice* device);
    // The class for a device GUID read from a control map file: the first registered one
    // that matches its last eight bytes (either byte order), else the first-generation
    // QJ's.
    static const IDeviceClass* ClassForGUID(const Quorvel::GUID& guid);

    // Per tick: every device reads its input, then updates and flushes its output.
    static void ProcessInputs();
    static void UpdateAndOutputs(int elapsedMs);
    // Whether the ticks have nothing to do here: no device, and none removed that waits
    // to be deleted (a closed list counts as idle).
    static bool IsIdle();
    // Every device queues the event for its hardware.
    static void PostOutputEvent(const QuorvelEvent& event);
    // Every device sends its reset messages before the clients are closed.
    static void BeginShutdown();
    static void RefreshStartupView();
    static void ShowDeviceSetup();
    // The view window's page changed: every device refreshes its interfaces.
    static void ViewWindowChanged();
    // Every device refreshes its default page; then the view window.
    static void RefreshDefaultUI();
    // Every device rebuilds its browser; then the status-item menu.
    static void RefreshBrowsers();
    // Every device builds, or destroys, its control map of the client.
    static void CreateMappings(ServerClient* client);
    static void DestroyMappings(const ServerClient* client);
    // Every device leaves learn mode; the client is not consulted.
    static void ExitLearn(const ServerClient* client);

    // Client fan-out: each reaches the client's control map on every device that has one.
    static void ClientLoadDefaultMapping(ServerClient* client);
    static void RefreshUI(ServerClient* client);
    static void InvalidateAllPickup(ServerClient* client);
    static void ClientHandleInstanceGUID(ServerClient* client, const Quorvel::GUID& guid, bool load);
    static void ClientChangedParam(ServerClient* client, const ParamEvent& event);
    static void NotifyListener(ServerClient* client, const Control* control);
    static void ClientChangedNames(ServerClient* client);
    // A client was opened: the status-item menu lists it from now on.
    static void ClientOpened();
    static void ClientChangedInstanceName(ServerClient* client);
    static void ClientChangedParamCount(ServerClient* client);
    static void ClientChangedParamInfo(ServerClient* client, const Quorvel::ParamInfo& info, int index);
    static void ClientChangedPreset(ServerClient* client);

    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

private:
    DeviceList(ViewWindow& window, std::vector<std::unique_ptr<IDeviceClass>> classes);
    ~DeviceList();

    void Scan(QuorvelServer& server);
    // Every class's units in registry order, one instance per Quorvel-port output,
    // without the units of existing devices whose output is still open.
    std::vector<DeviceInstance> FindNewDevices(const std::vector<DeviceInstance>& existing) const;
    // A copy of every device's instance, in device order.
    std::vector<DeviceInstance> FindExistingDevices() const;
    void AddDevice(QuorvelServer& server, const DeviceInstance& instance);
    void RemoveDevice(const DeviceInstance& instance);
    // Deletes the removed devices that waited for the pins to go, when none is held.
    void DeleteRetired();
    // The first report of a unit whose device could not be made; later ones are quiet.
    void ReportFailure(const DeviceInstance& instance, const char* error);
    std::vector<QuorvelDevice*> PhysicalDevices() const;
    // Applies fn to every device of the open list, in device order.
    template <class Fn>
    static void EachDevice(Fn fn);
    // Applies fn to the client's control map on every device that has one.
    template <class Fn>
    static void EachMapping(const ServerClient* client, Fn fn);

    static DeviceList* g_Instance;

    std::vector<std::unique_ptr<IDeviceClass>> classes;
    std::vector<std::unique_ptr<QuorvelDevice>> devices;
    // Removed and closed while a Pin was held; under the list's lock.
    std::vector<std::unique_ptr<QuorvelDevice>> retired;
    ViewWindow& window;
    std::set<std::string> failedUnits;
};
