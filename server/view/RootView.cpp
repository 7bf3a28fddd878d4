#include "server/view/RootView.h"

#include "server/devices/DeviceList.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/maps/Mapping.h"

#include <algorithm>

ControlsView::ControlsView(IViewInterface& ui) : ui(&ui), device(ui.GetViewingDevice()), client(ui.GetClient()) {}

bool ControlsView::IsLive() const
{
    // Pointers are compared before any is followed: the device or the map may be gone.
    const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
    const auto listed = std::find(devices.begin(), devices.end(), device);
    if (listed == devices.end())
        return false;
    const Mapping* mapping = (*listed)->GetMapping(client);
    return mapping && static_cast<IViewInterface*>(mapping->GetInterface()) == ui;
}
