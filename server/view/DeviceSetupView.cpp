/*
 * Takes a restore from a click to the device in two steps: StartRestore changes the page and
 * queues an event on the main thread, and ServerThreadEvent makes the request. In the other
 * direction updateBusy carries the device's state, refreshed at each tick, to RefuseWhileUpdating.
 */
#include "server/view/DeviceSetupView.h"

#include "common/Folders.h"
#include "common/MessageBox.h"
#include "midi/FileSystem.h"
#include "server/devices/QuorvelDevice.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/PNGImage.h"

DeviceSetupView::DeviceSetupView(ViewWindow* window, QuorvelDevice& device) : HelpView(window, nullptr), device(&device)
{
    SetTitle(TITLE);
    updateBusy = device.ShouldShowUpdateScreen();
}

void DeviceSetupView::ServerThreadUpdate(long)
{
    updateBusy = device && device->ShouldShowUpdateScreen();
}

bool DeviceSetupView::ServerThreadEvent(const Event& event)
{
    // False leaves the event to others; derived pages forward here what they do not handle
    // themselves.
    if (event.type != SETUP_DEVICE_RESTORE)
        return false;
    // Checked again here: two clicks may both have passed the main thread's check.
    if (device && !device->ShouldShowUpdateScreen())
        device->RequestRestoreDefaults(DefaultRestore(event.param));
    // The event counts as handled even if the device has gone or is already busy.
    return true;
}

bool DeviceSetupView::RefuseWhileUpdating() const
{
    if (!updateBusy)
        return false;
    void* parent = window ? window->GetWindow() : nullptr;
    RunModal([parent] { ShowMessageBox(parent, BUSY_TEXT, BUSY_TITLE, 0); });
    return true;
}

void DeviceSetupView::StartRestore(DefaultRestore kind)
{
    SetBodyText(RESTORE_TEXT);
    const std::string images = AppendPath(AppendPath(GetResourcesDirectory(), "OS Update"), "Images");
    AddChild(std::make_unique<PNGImage>(window, 0.15, 0.2, 0.3, 0.3, AppendPath(images, "6.png"), "", 1,
                                        PNGImage::FRAMES_DOWN));
    AddChild(std::make_unique<PNGImage>(window, 0.55, 0.2, 0.3, 0.3, AppendPath(images, "7.png"), "", 1,
                                        PNGImage::FRAMES_DOWN));
    RequestRedraw();
    // Set at once, without waiting for the next tick, so that a second click can be refused
    // straight away.
    updateBusy = true;
    QueueForDevice(SETUP_DEVICE_RESTORE, kind);
}

void DeviceSetupView::QueueForDevice(int code, int param) const
{
    PostEvent({code, param, {}, -1});
}
