#pragma once
// The general page of the preferences window: notifications (on, for how long, where),
// soft takeover, the editor's max/min lock, encoder acceleration, the focus device,
// learn off, the Logic-friendly Audio Unit naming, and launch at login. Every control
// writes its setting into the application object at once and saves the preferences.
//
// Thread contract: main thread only.
#include "platform/ui/Controls.h"
#include "platform/ui/Nib.h"

#include <string>

class PreferenceView : public Platform::NibOwner {
public:
    PreferenceView();
    void awakeFromNib();

    void positionButtonPressed(Platform::Button& sender);
    void setPosition(int n);
    void showNotificationTicked();
    void updateTimeToLive();
    // The duration field changed: clamped to 1-60 and written back, then as the stepper.
    void controlTextDidChange();
    void previewNotification();
    void onPickup();
    void onMaxMinLock();
    void onEncAccel();
    void OnDisableLearn();
    void onLogicFriendly();
    void onFocusDevice();
    void onLaunchAtLogin();
    void updateDevicesMenu();

    // Login items: the application is known by its bundle's path.
    static bool isAppALoginItem();
    static void addAppAsLoginItem();
    static void deleteAppFromLoginItem();

    // Outlets.
    Platform::Button mNotifyNewControlButton, mTopRight, mTopLeft, mBottomRight, mBottomLeft, mFollowOnScreen;
    Platform::TextField mShowNotificationFor, versionInfo, aboutString;
    Platform::Stepper mDurationStepper;
    Platform::Button launchAtLogin, showNotification, logicFriendly, pickup, maxmin, disableLearnButton;
    Platform::PopUpButton encAccel, focusDevice;
    Platform::Button previewButton;

private:
    void SetDuration(int seconds);
    Platform::Button* CornerButton(int n);

    int timeDisplayed = 5;
    int mTimeToLive = 5;
    std::string active, inactive;
};
