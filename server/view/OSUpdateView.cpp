/*
 * Shows one step of the device's update wizard at a time and passes the buttons on to the device
 * through `updater`. The page keeps no step number: Refresh throws the old step's views away, asks
 * the device for its step and lets BuildStep lay out the new ones. The progress bar stays outside
 * that list, so it outlives each rebuild. Once the device is going, `updater` is null and the page
 * has no step views and an empty text.
 */
#include "server/view/OSUpdateView.h"

#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "platform/core/HostTime.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/PushButton.h"
#include "server/view/widgets/StaticMultilineText.h"

namespace {

struct Place {
    double x, y;
};

constexpr double kBadge = 0.0471025;
constexpr double kSmallW = 0.18841, kSmallH = 0.15521;
constexpr Place A{0.038, 0.12}, S1{0.038, 0.12}, S2{0.273, 0.12}, S3{0.038, 0.339};
constexpr Place B1{0.02386925, 0.10586925}, B2{0.25886925, 0.10586925}, B3{0.02386925, 0.320159},
    B4{0.72886925, 0.320159};
constexpr double kLarge = 0.4050815;

} // namespace

OSUpdateView::OSUpdateView(ViewWindow* window, IViewUpdater* updater) : HelpView(window, nullptr), updater(updater)
{
    SetTitle("Device Update");
    progress = AddChild(std::make_unique<ProgressBar>(window, UPDATE_PROGRESS_CLICK, 0.03, 0.64, 0.94, 0.065));
    // Must follow the bar's creation, as Refresh hides the bar through `progress`.
    Refresh();
}

OSUpdateView::~OSUpdateView()
{
    // Null after OnSourceGone, so a device that is already gone is not called from here.
    if (updater)
        updater->CancelUpdate(this);
}

void OSUpdateView::OnSourceGone()
{
    // The device reports to the page no more.
    if (updater)
        updater->CancelUpdate(this);
    updater = nullptr;
}

const QuorvelDevice* OSUpdateView::GetViewingDevice() const
{
    return updater ? updater->GetViewingDevice() : nullptr;
}

View::View* OSUpdateView::AddStepView(std::unique_ptr<View> view)
{
    View* added = AddChild(std::move(view));
    // The page's child list owns the view; this plain pointer only lets Refresh find it again for
    // removal.
    stepViews.push_back(added);
    return added;
}

// Steps 6 and 8, and the -1 that stands for no device, reach the default case and add no views.
void OSUpdateView::BuildStep(int step)
{
    const std::string folder = AppendPath(AppendPath(GetResourcesDirectory(), "OS Update"), "Images");
    const auto button = [&](int id, const char* text) {
        AddStepView(std::make_unique<ActionButton>(window, id, 0.739, 0.339, 0.227, 0.187, 0.023, text, "updates.png"));
    };
    const auto picture = [&](const char* name, Place at, double w, double h) {
        AddStepView(std::make_unique<PNGImage>(window, at.x, at.y, w, h, AppendPath(folder, name), "", 1,
                                               PNGImage::FRAMES_DOWN));
    };
    const auto badge = [&](const char* number, Place at) {
        AddStepView(std::make_unique<PNGImage>(window, at.x, at.y, kBadge, kBadge, "round.png", number, 1,
                                               PNGImage::FRAMES_DOWN));
    };
    // Indexed by step, not by badge: step 3 shows "3a.png" under a second badge 3, and step 4
    // shows "4.png" under badge 4.
    static const char* const kSteps[] = {"1.png", "2.png", "3.png", "3a.png", "4.png"};
    static const char* const kNumbers[] = {"1", "2", "3", "3", "4"};
    switch (step) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        button(UPDATE_NEXT, "Next");
        picture(kSteps[step], A, kLarge, kLarge);
        badge(kNumbers[step], B1);
        break;
    case 5:
        button(UPDATE_START, "Update OS");
        // When the device answers false, the step shows its button alone, without picture or
        // badges.
        if (updater && updater->StartUpdateImages()) {
            picture("5.png", A, kLarge, kLarge);
            badge("5", B1);
            badge("6", B4);
        }
        break;
    case 7:
        picture("6.png", S1, kSmallW, kSmallH);
        picture("7.png", S2, kSmallW, kSmallH);
        badge("1", B1);
        badge("2", B2);
        break;
    case 9:
        picture("6.png", S1, kSmallW, kSmallH);
        picture("audiomidi.png", S2, kSmallW, kSmallH);
        picture("7.png", S3, kSmallW, kSmallH);
        badge("1", B1);
        badge("2", B2);
        badge("3", B3);
        break;
    default:
        break;
    }
}

void OSUpdateView::Refresh()
{
    {
        std::unique_ptr<ViewWindow::Lock> hold;
        if (window)
            hold = std::make_unique<ViewWindow::Lock>(*window, ViewWindow::UNTIL_HELD);
        for (View* view : stepViews)
            RemoveChild(view);
        // The removed views are destroyed, so their pointers must go before BuildStep adds new
        // ones.
        stepViews.clear();
        BuildStep(updater ? updater->GetUpdateStep() : -1);
        progress->Show(false);
    }
    // A device that answers true has its transfer started by the rebuild itself, with no click.
    // This scope's lock has ended by then.
    if (updater && updater->AutoStartUpdate())
        updater->SendUpdate(this);
    SetBodyText(updater ? updater->GetOSUpdateMessage() : std::string());
    RequestRedraw();
}

void OSUpdateView::OnProgress(int percent)
{
    // Called between the image's messages: the transfer must not wait for a draw (a unit
    // in its bootloader takes a long pause as the image's end). The bar's value needs no
    // lock; its showing waits for a moment the lock is free.
    progress->percent = percent;
    {
        std::unique_ptr<ViewWindow::Lock> hold;
        if (window)
            hold = std::make_unique<ViewWindow::Lock>(*window, ViewWindow::INPUT_LOCK_MS);
        // Without a window there is no lock to wait for. If the lock is missed, the bar stays as
        // it was until a later report, and at 100 the Refresh below hides it in any case.
        if (!hold || hold->Held())
            progress->Show(percent < 100);
    }
    progress->RequestRedraw();
    if (percent == 100) {
        Platform::SleepMs(DONE_PAUSE_MS);
        Refresh();
    }
    SetBodyText(updater ? updater->GetOSUpdateMessage() : std::string());
}

bool OSUpdateView::UIThreadEvent(const Event& event)
{
    if (event.type != UPDATE_NEXT && event.type != UPDATE_START)
        return false;
    // Without a device the click still counts as handled, and the Refresh below clears the step's
    // views.
    if (updater) {
        if (event.type == UPDATE_NEXT)
            updater->NextUpdateStep();
        else
            updater->SendUpdate(this);
    }
    Refresh();
    return true;
}
