#pragma once
// The firmware-update wizard: the device's current update step as a picture or two with
// numbered badges, the step's text, "Next" or "Update OS" buttons and a progress bar
// while the transfer runs. The step itself is the device's; the page rebuilds its views
// from it after each button, after a completed transfer and when built. The window
// cannot be hidden while the wizard is shown.
//
// Thread contract: the buttons act on the main thread (under the window lock); the
// device reports progress on the server thread, and the page takes the window lock for
// what it changes then. After a completed transfer the page waits 5 seconds on the
// reporting thread (outside the lock) before it rebuilds.
#include "server/devices/IViewUpdater.h"
#include "server/view/HelpView.h"

#include <vector>

class ProgressBar;

class OSUpdateView : public HelpView, public IViewUpdater::Progress {
public:
    static constexpr int DONE_PAUSE_MS = 5000;

    OSUpdateView(ViewWindow* window, IViewUpdater* updater);
    ~OSUpdateView() override;

    // Rebuilds the views of the device's current step.
    void Refresh();
    void OnProgress(int percent) override;

    bool UIThreadEvent(const Event& event) override;
    bool VetoHide() const override { return true; }
    const QuorvelDevice* GetViewingDevice() const override;

    ProgressBar* GetProgressBar() const { return progress; }
    const std::vector<View*>& GetStepViews() const { return stepViews; }

protected:
    void OnSourceGone() override;

private:
    void BuildStep(int step);
    View* AddStepView(std::unique_ptr<View> view);

    ProgressBar* progress;
    IViewUpdater* updater;
    std::vector<View*> stepViews;
};
