// The status-item menu. The device framework is not built yet, so no device is ever
// connected: the "Edit Mapping" entry always reads "No Hardware Connected...", and the
// mapping commands behind it have nothing to open.
#include "server/app/QuorvelAppImpl.h"

#include "server/devices/DeviceList.h"
#include "shell/ShellBridge.h"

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

// The status item's callback, on the main thread.
long MyEventHandler(long tag, long, long)
{
    switch (tag) {
    case kQuitTag: QuitEventLoop(); break;
    case kPreferencesTag: ShowPrefs(0); break;
    case kSoftwareSetupTag: ShowPrefs(1); break;
    case kMappingsTag: ShowPrefs(2); break;
    default: break;
    }
    return 0;
}

} // namespace

void QuorvelAppImpl::RebuildBrowserMenu()
{
    if (!IsStatusItemSetup()) {
        SetupStatusItem(MyEventHandler);
        AddMenuItem("Preferences...", kPreferencesTag, -1, false, true);
        AddMenuItem("Software Setup...", kSoftwareSetupTag, -1, false, true);
        AddMenuItem("Mixer/Plugin Mappings...", kMappingsTag, -1, false, true);
        AddMenuItem("-", -1, -1, false, true);
        AddMenuItem("Edit Mapping", kEditMappingTag, -1, false, true);
        AddMenuItem("-", -1, -1, false, true);
        AddMenuItem("Quit", kQuitTag, -1, false, true);
    }
    RemoveSubMenu(kEditMappingTag);
    if (DeviceList::GetAllPhysicalDevices().empty()) {
        EditMenuItem("No Hardware Connected...", kEditMappingTag);
        SetMenuItemEnabled(kEditMappingTag, false);
    }
}
