#include "Preferences/PreferenceView.h"

#include "Preferences/QuorvelDelegate.h"
#include "common/Folders.h"
#include "platform/system/LoginItems.h"
#include "platform/ui/Image.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/DeviceList.h"
#include "server/devices/QuorvelDevice.h"
#include "server/view/ViewWindow.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char kNoHardware[] = "No hardware connected";

QuorvelAppImpl& App()
{
    return *QuorvelAppImpl::Get();
}

std::string ResourceImage(const std::string& name)
{
    return Platform::Image::ByReference(GetResourcesDirectory() + "/" + name + ".png").path;
}

} // namespace

PreferenceView::PreferenceView()
{
    Connect("mNotifyNewControlButton", &mNotifyNewControlButton);
    Connect("mTopRight", &mTopRight);
    Connect("mTopLeft", &mTopLeft);
    Connect("mBottomRight", &mBottomRight);
    Connect("mBottomLeft", &mBottomLeft);
    Connect("mFollowOnScreen", &mFollowOnScreen);
    Connect("mShowNotificationFor", &mShowNotificationFor);
    Connect("versionInfo", &versionInfo);
    Connect("aboutString", &aboutString);
    Connect("mDurationStepper", &mDurationStepper);
    Connect("launchAtLogin", &launchAtLogin);
    Connect("showNotification", &showNotification);
    Connect("logicFriendly", &logicFriendly);
    Connect("pickup", &pickup);
    Connect("maxmin", &maxmin);
    Connect("encAccel", &encAccel);
    Connect("focusDevice", &focusDevice);
    Connect("disableLearnButton", &disableLearnButton);
    Connect("previewButton", &previewButton);
}

void PreferenceView::awakeFromNib()
{
    QuorvelDelegate* delegate = QuorvelDelegate::Get();
    const int d = App().ShowNotificationsFor();
    timeDisplayed = mTimeToLive = d;
    mDurationStepper.SetRange(1, 60);
    mDurationStepper.SetIntValue(d);
    mShowNotificationFor.SetStringValue(std::to_string(d));
    if (delegate)
        delegate->setTimeToLive(d);

    const bool on = delegate && delegate->getNotificationsActive();
    mShowNotificationFor.SetEnabled(on);
    mDurationStepper.SetEnabled(on);
    mNotifyNewControlButton.SetEnabled(on);
    showNotification.SetState(on);

    active = ResourceImage("ball_GreenMarble");
    inactive = ResourceImage("ball_darkMarble");
    versionInfo.SetStringValue(std::string("Version ") + QUORVEL_VERSION);
    aboutString.SetStringValue("Quorvel Server maps your controllers to your software.");

    pickup.SetState(App().DoPickup());
    maxmin.SetState(App().EditMaxMin());
    encAccel.SelectItem(App().GetAccel());
    mFollowOnScreen.SetState(App().UseAutoFocus());
    logicFriendly.SetState(App().LogicFriendlyAUWrapper());
    launchAtLogin.SetState(isAppALoginItem());
    disableLearnButton.SetState(App().GetDisableLearn());

    focusDevice.RemoveAllItems();
    focusDevice.AddItems({kNoHardware});
    focusDevice.SetEnabled(false);

    setPosition(App().NotificationPosition());
}

Platform::Button* PreferenceView::CornerButton(int n)
{
    switch (n) {
    case 1: return &mTopRight;
    case 2: return &mBottomRight;
    case 3: return &mBottomLeft;
    case 4: return &mTopLeft;
    default: return nullptr;
    }
}

void PreferenceView::positionButtonPressed(Platform::Button& sender)
{
    setPosition(sender.GetTag());
}

void PreferenceView::setPosition(int n)
{
    if (n < 1 || n > 4)
        return;
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
        delegate->setPositionNamed(n);
    for (int corner = 1; corner <= 4; ++corner)
        CornerButton(corner)->SetImage(corner == n ? active : inactive);
}

void PreferenceView::showNotificationTicked()
{
    const bool on = showNotification.GetState() != 0;
    mShowNotificationFor.SetEnabled(on);
    mDurationStepper.SetEnabled(on);
    mNotifyNewControlButton.SetEnabled(on);
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
        delegate->setNotificationsActive(on);
    App().SetShowNotifications(on);
    App().SavePrefs();
}

void PreferenceView::SetDuration(int seconds)
{
    mTimeToLive = seconds;
    App().SetShowNotificationsFor(seconds);
    App().SavePrefs();
    mDurationStepper.SetIntValue(seconds);
    mShowNotificationFor.SetStringValue(std::to_string(seconds));
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
        delegate->setTimeToLive(seconds);
}

void PreferenceView::updateTimeToLive()
{
    SetDuration(mDurationStepper.GetIntValue());
}

void PreferenceView::controlTextDidChange()
{
    const int typed = std::atoi(mShowNotificationFor.GetStringValue().c_str());
    const int seconds = std::clamp(typed, 1, 60);
    mShowNotificationFor.SetStringValue(std::to_string(seconds));
    mDurationStepper.SetIntValue(seconds);
    updateTimeToLive();
}

void PreferenceView::previewNotification()
{
    timeDisplayed = mTimeToLive = mDurationStepper.GetIntValue();
    App().SetShowNotificationsFor(mTimeToLive);
    App().SavePrefs();
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get()) {
        // The preview shows for the duration just chosen.
        delegate->setTimeToLive(mTimeToLive);
        delegate->displayNotification("Notification", "Preview", "", "", false);
    }
}

void PreferenceView::onPickup()
{
    App().SetPickup(pickup.GetState() != 0);
    App().SavePrefs();
}

void PreferenceView::onMaxMinLock()
{
    App().SetEditMaxMin(maxmin.GetState() != 0);
    App().SavePrefs();
    App().GetViewWindow().EditorStateChanged();
}

void PreferenceView::onEncAccel()
{
    App().SetAccel(encAccel.GetSelectedIndex());
    App().SavePrefs();
}

void PreferenceView::OnDisableLearn()
{
    App().SetDisableLearn(disableLearnButton.GetState() != 0);
    App().SavePrefs();
}

void PreferenceView::onLogicFriendly()
{
    App().SetLogicFriendlyAUWrapper(logicFriendly.GetState() != 0);
}

void PreferenceView::onFocusDevice()
{
    App().OnFocusDeviceSelect(focusDevice.GetSelectedIndex(), false);
}

void PreferenceView::onLaunchAtLogin()
{
    if (launchAtLogin.GetState())
        addAppAsLoginItem();
    else
        deleteAppFromLoginItem();
}

void PreferenceView::updateDevicesMenu()
{
    focusDevice.RemoveAllItems();
    const DeviceList::Pin pin;  // the server thread may remove a device meanwhile
    const std::vector<QuorvelDevice*> devices = DeviceList::GetAllPhysicalDevices();
    int selected = -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        QuorvelDevice* device = devices[i];
        focusDevice.AddItems({device->GetInstance().GetPhysicalName()});
        const bool focusable = device->UserCanFocus();
        focusDevice.SetItemEnabled(int(i), focusable);
        if (focusable && device->IsFocusDevice())
            selected = int(i);
    }
    if (devices.empty()) {
        focusDevice.AddItems({kNoHardware});
        focusDevice.SetEnabled(false);
        return;
    }
    focusDevice.SetEnabled(true);
    focusDevice.SelectItem(selected >= 0 ? selected : focusDevice.GetSelectedIndex());
}

bool PreferenceView::isAppALoginItem()
{
    const auto paths = Platform::LoginItemPaths();
    if (!paths)
        return false;
    const std::string bundle = GetServerExecutable();
    return std::find(paths->begin(), paths->end(), bundle) != paths->end();
}

void PreferenceView::addAppAsLoginItem()
{
    Platform::AddLoginItem(GetServerExecutable());
}

void PreferenceView::deleteAppFromLoginItem()
{
    Platform::RemoveLoginItem(GetServerExecutable());
}
