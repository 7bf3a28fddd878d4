#pragma once
// The server's list of controllers. The device framework is not built yet, so the list
// holds no devices: every broadcast below reaches no device, and the view window and
// menus that some of them refresh do not exist yet either.
//
// Thread contract: server thread.
#include <vector>

class QuorvelDevice;
class QuorvelServer;
class ServerClient;
class ViewWindow;
struct ParamEvent;
namespace Quorvel {
class GUID;
class ParamInfo;
} // namespace Quorvel

class DeviceList {
public:
    // Opening creates the list with the view window; closing destroys every device.
    static void Open(ViewWindow&) {}
    static void Close() {}
    // Every device sends its reset messages before the clients are closed.
    static void BeginShutdown() {}
    // The hot-plug scan after a device change.
    static void UpdateDevices(QuorvelServer&) {}
    // Per tick: every device reads its input, then updates and flushes its output.
    static void ProcessInputs() {}
    static void UpdateAndOutputs(int) {}
    // Every device refreshes its start-up page.
    static void RefreshStartupView() {}
    // Focus: the user-focusable device with that id becomes the focus device.
    static void SetFocusDevice(int) {}
    static std::vector<QuorvelDevice*> GetUserFocusedDevices() { return {}; }
    // The live devices that are focus devices, in device order.
    static std::vector<QuorvelDevice*> GetFocusDevices() { return {}; }
    // The first user-focusable physical device becomes the focus device; its id, or -1.
    static int SetFirstUserAutoFocusableDevice() { return -1; }
    // One device per connected unit, in device order.
    static std::vector<QuorvelDevice*> GetAllPhysicalDevices() { return {}; }
    // Every device refreshes its default page; then the view window.
    static void RefreshDefaultUI() {}
    // Every device rebuilds its browser; then the status-item menu.
    static void RefreshBrowsers() {}
    // Every device builds a control map for the client.
    static void CreateMappings(ServerClient*) {}
    // Every device destroys its control map of the client.
    static void DestroyMappings(const ServerClient*) {}

    // Client fan-out: each reaches the client's control map on every device that has one.
    static void ClientLoadDefaultMapping(ServerClient*) {}
    static void RefreshUI(ServerClient*) {}
    static void InvalidateAllPickup(ServerClient*) {}
    static void ClientHandleInstanceGUID(ServerClient*, const Quorvel::GUID&, bool /*load*/) {}
    static void ClientChangedParam(ServerClient*, const ParamEvent&) {}
    static void ClientChangedNames(ServerClient*) {}
    static void ClientChangedInstanceName(ServerClient*) {}
    static void ClientChangedParamCount(ServerClient*) {}
    static void ClientChangedParamInfo(ServerClient*, const Quorvel::ParamInfo&, int /*index*/) {}
    static void ClientChangedPreset(ServerClient*) {}
};
