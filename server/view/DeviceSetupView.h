#pragma once
// The common base of the device setup pages: a help page titled "Device Calibration"
// for one device, with the restore that every setup page offers (the power-cycle
// instructions and their two pictures, and the device's restore flag set).
//
// Thread contract: built and destroyed on the server thread (the window switches pages
// there). The buttons act on the main thread, which never calls the device: what a click
// asks of the device is queued and carried out on the server thread, where the window
// has dropped the page before its device goes and where every other write to the
// device's output is made. Whether an update of the device is under way is read on the
// server thread every tick and kept for the main thread.
#include "server/devices/DefaultRestore.h"
#include "server/view/HelpView.h"

#include <atomic>

class DeviceSetupView : public HelpView {
public:
    static constexpr const char* TITLE = "Device Calibration";
    static constexpr const char* RESTORE_TEXT =
        "Please turn off your device and switch it back on to perform the update.";
    static constexpr const char* BUSY_TITLE = "Update in progress";
    static constexpr const char* BUSY_TEXT =
        "This device is being updated or has an update waiting.\n\nPlease wait until it has finished.";

    DeviceSetupView(ViewWindow* window, QuorvelDevice& device);

    const QuorvelDevice* GetViewingDevice() const override { return device; }
    void ServerThreadUpdate(long ms) override;
    bool NeedsServerTicks() const override { return true; }
    // The device work the buttons queued (see the thread contract).
    bool ServerThreadEvent(const Event& event) override;

protected:
    void OnSourceGone() override { device = nullptr; }
    // The device while it exists; null once it has gone. Server thread only.
    QuorvelDevice* Device() const { return device; }
    // Main thread: true, after telling the user, while an update of the device is under
    // way or waiting (a restore is then not asked for a second time). The caller then
    // returns at once: the page may have gone while the message was up.
    bool RefuseWhileUpdating() const;
    // Main thread: the power-cycle text and the two pictures, and the restore's flag set
    // on the server thread. The caller has removed its own widgets.
    void StartRestore(DefaultRestore kind);
    // Queues work for the server thread: event type code with param.
    void QueueForDevice(int code, int param = 0) const;

private:
    QuorvelDevice* device;
    std::atomic<bool> updateBusy{false};
};
