#include "server/devices/kestrum/VekOfflineInterface.h"

#include "server/devices/QuorvelDevice.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/view/OfflineEditorView.h"

namespace {

constexpr int kPanel = 3;

} // namespace

VekOfflineInterface::VekOfflineInterface(QuorvelDevice& device, int keys, const char* notice, Section section)
    : OfflineEditorInterface(device), keys(keys), notice(notice), section(section)
{
}

void VekOfflineInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewDefault*>(this));
    NotificationWrapper::displayNotification(kPanel, device.GetInstance().GetPhysicalName(), notice, "",
                                             View::Event{0, 0, "", -1});
}

void VekOfflineInterface::BuildLayout(OfflineEditorView& page)
{
    AddVekBackground(page, VekBackground(keys));
    AddVekSection(page, section(keys));
    DisplayHelpText(page);
}

void VekOfflineInterface::DisplayHelpText(OfflineEditorView& page) const
{
    AddVekHelpText(page, HelpText());
}
