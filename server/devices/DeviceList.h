#pragma once
// The server's list of controllers. The device framework is not built yet, so the list
// holds no devices: every broadcast below reaches no device, and the view window and
// menus that some of them refresh do not exist yet either.
//
// Thread contract: server thread.
class ServerClient;

class DeviceList {
public:
    // Every device refreshes its default page; then the view window.
    static void RefreshDefaultUI() {}
    // Every device rebuilds its browser; then the status-item menu.
    static void RefreshBrowsers() {}
    // Every device builds a control map for the client.
    static void CreateMappings(ServerClient*) {}
    // Every device destroys its control map of the client.
    static void DestroyMappings(const ServerClient*) {}
};
