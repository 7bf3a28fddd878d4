#pragma once
// The setup page of the first-generation QJ controllers (the two-display models and the
// compact one): one action, restoring the device's default settings, which overwrites
// its product templates.
//
// Thread contract: as DeviceSetupView.
#include "server/view/DeviceSetupView.h"

class ActionButton;

class QJSetupGUI : public DeviceSetupView {
public:
    static constexpr const char* RESTORE_CAPTION = "Restore Factory Settings";
    // The title as this page has always shown it.
    static constexpr const char* QUESTION_TITLE = "Retore Default Settings";
    static constexpr const char* QUESTION = "Do you really want to restore your device to default settings?";

    QJSetupGUI(ViewWindow* window, QuorvelDevice& device);

    bool UIThreadEvent(const Event& event) override;
    // Main thread.
    void RestoreFactory();

    // Null once a restore was asked for.
    ActionButton* GetRestoreButton() const { return restoreButton; }

private:
    ActionButton* restoreButton;
};
