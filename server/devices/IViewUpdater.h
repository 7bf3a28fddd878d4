#pragma once
// What the on-screen firmware-update page holds of a device: the step texts it shows,
// its "Next" and "Update OS" buttons, and the sink through which the transfer reports.
//
// Thread contract: the page calls SendUpdate, CancelUpdate and NextUpdateStep on the
// main thread; they only store the sink or change the step for the device's next tick.
// The transfer, and with it Progress::OnProgress, runs on the server thread.
#include <string>

class QuorvelDevice;

class IViewUpdater {
public:
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void OnProgress(int percent) = 0;
    };

    virtual ~IViewUpdater() = default;
    virtual void SendUpdate(Progress* progress) = 0;
    virtual void CancelUpdate(Progress* progress) = 0;
    virtual std::string GetOSUpdateMessage() const = 0;
    virtual bool AutoStartUpdate() const = 0;
    virtual int GetUpdateStep() const = 0;
    virtual void NextUpdateStep() = 0;
    virtual bool StartUpdateImages() const = 0;
    virtual const QuorvelDevice* GetViewingDevice() const = 0;
};
