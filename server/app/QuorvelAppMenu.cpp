// The status-item menu: the fixed entries and the "Edit Mapping" submenu that lists the
// clients by group, each with the devices that can map it; its callback; and opening a
// client's map or choosing the focus device by a device's place in the menus.
#include "server/app/QuorvelAppImpl.h"

#include "midi/StringUtils.h"
#include "midi/Utf8Text.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/view/ViewEvent.h"
#include "shell/ShellBridge.h"

#include <algorithm>

namespace {

constexpr long FourCC(const char (&c)[5])
{
    return (long(c[0]) << 24) | (long(c[1]) << 16) | (long(c[2]) << 8) | long(c[3]);
}

constexpr long kPreferencesTag = FourCC("shPr");
constexpr long kSoftwareSetupTag = FourCC("shSw");
constexpr long kMappingsTag = FourCC("shHw");
constexpr long kEditMappingTag = FourCC("shVw");
constexpr long kQuitTag = FourCC("quit");
constexpr long kNoTag = -1;
// Marks a device item's tag; the rest is the device's position.
constexpr long kDeviceFlag = 0x40000000;
constexpr long kDevicePositionMask = 0x1FFFFFFF;

constexpr int kUserMappings = 1 << 0;
constexpr int kEffectMappings = 1 << 1;
constexpr int kInstrumentMappings = 1 << 2;
constexpr int kMixerMappings = 1 << 3;

// A client's names come from its own process and a device's from its hardware, in any
// encoding: well-formed UTF-8 is shown as it is, any other byte as the Latin-1 character
// that older clients meant by it.
std::string MenuText(const std::string& text)
{
    return Utf8FromBytes(Trim(text));
}

bool IsPluginGroup(const ClientInfo& client)
{
    return !QuorvelAppImpl::ClientIsMixer(client) && QuorvelAppImpl::ClientIsPlugin(client);
}

// The fader port of a two-port keyboard. Only the USB transport names the port in the
// alias; MIDI services that name the unit alone ("Kestrum 49" for both ports) leave the
// port to the class that claimed it ("Kestrum Faders").
bool IsFaderPort(const QuorvelDevice& device)
{
    const DeviceInstance& instance = device.GetInstance();
    return instance.GetAlias().find("(Faders)") != std::string::npos ||
           instance.GetClass().GetName().find("Faders") != std::string::npos;
}

void ShowEditMapping(const char* title, bool enabled)
{
    EditMenuItem(title, kEditMappingTag);
    SetMenuItemEnabled(kEditMappingTag, enabled);
}

void AddFixedItems()
{
    AddMenuItem("Preferences...", kPreferencesTag, kNoTag, false, true);
    AddMenuItem("Software Setup...", kSoftwareSetupTag, kNoTag, false, true);
    AddMenuItem("Mixer/Plugin Mappings...", kMappingsTag, kNoTag, false, true);
    AddMenuItem("-", kNoTag, kNoTag, false, true);
    AddMenuItem("Edit Mapping", kEditMappingTag, kNoTag, false, true);
    AddMenuItem("-", kNoTag, kNoTag, false, true);
    AddMenuItem("Quit", kQuitTag, kNoTag, false, true);
}

} // namespace

void QuorvelAppImpl::RebuildBrowserMenu()
{
    if (!IsStatusItemSetup()) {
        SetupStatusItem(MyEventHandler);
        AddFixedItems();
    }
    RemoveSubMenu(kEditMappingTag);
    if (DeviceList::GetAllPhysicalDevices().empty()) {
        ShowEditMapping("No Hardware Connected...", false);
        return;
    }
    if (GetServer().GetNumActiveClients() == 0) {
        ShowEditMapping("No Software Connected...", false);
        return;
    }
    ShowEditMapping("Edit Mapping", true);

    std::vector<ClientInfo> plugins, mixers, users;
    for (ClientInfo& client : GetServer().GetAllClientInfo()) {
        if (ClientIsMixer(client))
            mixers.push_back(std::move(client));
        else if (ClientIsPlugin(client))
            plugins.push_back(std::move(client));
        else
            users.push_back(std::move(client));
    }
    const int p = AddBrowserMenuSection("Plug-Ins", plugins, DeviceList::GetAllPhysicalDevices(), false);
    const int m = AddBrowserMenuSection("Mixer", mixers, DeviceList::GetAllPhysicalDevices(), p > 0);
    const int u = AddBrowserMenuSection("User", users, DeviceList::GetAllPhysicalDevices(), m > 0);
    if (p + m + u == 0)
        ShowEditMapping("No Software Connected...", false);
    OnUpdateClientList();
}

int QuorvelAppImpl::AddBrowserMenuSection(const std::string& title, const std::vector<ClientInfo>& clients,
                                          const std::vector<QuorvelDevice*>& devices, bool separatorFirst)
{
    int listed = 0;
    for (const ClientInfo& client : clients) {
        const bool suited = std::any_of(devices.begin(), devices.end(),
                                        [&](const QuorvelDevice* d) { return DeviceSupportsClientType(d, client); });
        if (!suited)
            continue;
        if (listed == 0) {
            if (separatorFirst)
                AddMenuItem("-", kNoTag, kEditMappingTag, false, true);
            AddMenuItem(MenuText(title), kNoTag, kEditMappingTag, false, false);
        }
        const long clientTag = long(client.id) + 1;
        AddMenuItem(MenuText(client.mfrName + " | " + client.instanceName), clientTag, kEditMappingTag, true, true);
        if (devices.size() > 1) {
            for (std::size_t j = 0; j < devices.size(); ++j)
                AddMenuItem(MenuText(devices[j]->GetInstance().GetPhysicalName()), long(j) | kDeviceFlag, clientTag,
                            false, DeviceSupportsClientType(devices[j], client));
        }
        ++listed;
    }
    return listed;
}

long QuorvelAppImpl::MyEventHandler(long tag, long second, long third)
{
    switch (tag) {
    case kQuitTag: QuitEventLoop(); break;
    case kPreferencesTag: ShowPrefs(0); break;
    case kSoftwareSetupTag: ShowPrefs(1); break;
    case kMappingsTag: ShowPrefs(2); break;
    case kEditMappingTag: Get()->EditMappingForDevice(int(second), int(third & kDevicePositionMask), false); break;
    default: break;
    }
    return 0;
}

bool QuorvelAppImpl::ClientIsMixer(const ClientInfo& client)
{
    return ContainsNoCase(client.typeName, "mixer");
}

bool QuorvelAppImpl::ClientIsPlugin(const ClientInfo& client)
{
    for (const char* kind : {"fx", "inst", "vsti", "reason", "vst3"})
        if (ContainsNoCase(client.typeName, kind))
            return true;
    return false;
}

bool QuorvelAppImpl::DeviceSupportsClientType(const QuorvelDevice* device, const ClientInfo& client)
{
    if (!device || !device->IsOnline())
        return false;
    const int mask = device->TypeMask();
    if (ClientIsMixer(client))
        return (mask & kMixerMappings) != 0;
    if (ClientIsPlugin(client))
        return (mask & (kEffectMappings | kInstrumentMappings)) != 0;
    return (mask & kUserMappings) != 0;
}

void QuorvelAppImpl::EditMappingForDevice(int clientId, int device, bool isDeviceId)
{
    int position = device;
    if (!isDeviceId) {
        const std::vector<QuorvelDevice*> physical = DeviceList::GetAllPhysicalDevices();
        if (device < 0 || device >= int(physical.size()))
            return;
        const QuorvelDevice* chosen = physical[std::size_t(device)];
        position = std::max(DeviceList::GetDeviceIdForPhysicalDevice(chosen), 0);

        // A plug-in chosen on the fader port of a two-port keyboard opens on its other
        // port, the encoders.
        const std::vector<ClientInfo> clients = GetAllActiveClients();
        const auto client = std::find_if(clients.begin(), clients.end(),
                                         [&](const ClientInfo& c) { return c.id == clientId; });
        const QuorvelDevice* partner = DeviceList::GetPartnerDevice(chosen);
        if (client != clients.end() && IsPluginGroup(*client) && IsFaderPort(*chosen) && partner) {
            // Listed devices have distinct instances, so the partner's own place is the
            // first with its instance; past the end (ignored by the view) when it went.
            position = DeviceList::GetDeviceIdForPhysicalDevice(partner);
            if (position < 0)
                position = int(DeviceList::GetDevices().size());
        }
    }
    PostViewEvent(View::OPEN_MAPPING_EDITOR, clientId, "", position);
}

void QuorvelAppImpl::OnFocusDeviceSelect(int device, bool isDeviceId)
{
    int id = device;
    if (!isDeviceId) {
        const std::vector<QuorvelDevice*> physical = DeviceList::GetAllPhysicalDevices();
        id = device < 0 || device >= int(physical.size())
                 ? 0
                 : DeviceList::GetDeviceIdForPhysicalDevice(physical[std::size_t(device)]);
    }
    id = std::max(id, 0);
    m_FocusDevice = id;
    DeviceList::SetFocusDevice(id);
}
