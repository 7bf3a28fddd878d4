#include "server/devices/kestrum/VekScreens.h"

#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/interfaces/OfflineEditorInterface.h"
#include "server/notifications/NotificationWrapper.h"

namespace {

constexpr int kPanel = 3;

} // namespace

void ProcessVekRelease(MappingInterface& ui, const QuorvelEvent& event)
{
    if (event.value != 0.0f)
        return;
    if (event.code == QUORVEL_LEARN)
        ui.EnableLearn(!ui.Learn(), true);
    else if (event.code == QUORVEL_LEARN_OFF)
        ui.EnableLearn(false, true);
    else if (event.code == QUORVEL_VIEW)
        ui.GetDevice().OnViewPress(static_cast<IViewInterface&>(ui));
}

void ShowVekOfflinePage(OfflineEditorInterface& ui, const char* notice)
{
    QuorvelDevice& device = ui.GetDevice();
    device.ViewWindowSetView(static_cast<IViewDefault*>(&ui));
    NotificationWrapper::displayNotification(kPanel, device.GetInstance().GetPhysicalName(), notice, "",
                                             View::Event{0, 0, "", -1});
}
