#pragma once
// The base of the two mapping pages: one edit control per physical control of the shown
// map, placed where the device's layout puts it, the selected control (shown with
// emphasis and in the edit panel), the control the hardware touched last (named in the
// header until 1800 ms after its release), and the user's commands and the window's
// notifications carried to the map through its interface.
//
// Thread contract:
// - Events and notifications arrive on the server thread (under the window lock); a
//   selection request crosses to the main thread through a queue and takes effect in
//   the page's next draw.
// - What the main thread would otherwise do to the map (learning the selected control,
//   a learned keystroke, the header after a deselection) is handed to the server
//   thread and done in the page's next tick.
// - The shown control, the hold, lock and outline times belong to the server thread;
//   the selected control is shared (atomic).
#include "midi/LocalQueue.h"
#include "server/interfaces/IViewRow.h"
#include "server/view/RootView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class EditControl;
class IViewInterface;
class StaticText;

class ControlsRootView : public RootView {
public:
    // Where a layout placed a control.
    struct Placed {
        eControlType type;
        IViewRow* row;  // not owned
        int index;      // the entry of the row
        double x, y, w, h;
    };

    static constexpr int HOLD_MS = 1800;
    static constexpr int LOCK_MS = 200;
    static constexpr int OUTLINE_MS = 1000;

    // A page that only takes a layout (no window, no map).
    ControlsRootView() : ControlsRootView(nullptr, nullptr) {}
    ControlsRootView(ViewWindow* window, IViewInterface* ui);
    ~ControlsRootView() override;

    // Called by the map's BuildLayout once per physical control; the base records the
    // placement, the pages create the control for the type.
    virtual void AddControl(eControlType type, IViewRow* row, int index, double x, double y, double w, double h);
    // Appends a control to the page's controls and children.
    virtual void AddControl(std::unique_ptr<EditControl> control);
    virtual void UpdateClientName() {}
    virtual void UpdateCtrlName(EditControl* control) {}
    virtual void NotifyKeyboardChange() {}
    virtual void NotifyPageChange() {}
    virtual void NotifyLearnChange() {}
    virtual void NotifyEditStateChange() {}
    // The header follows the hardware: event 262 of a control.
    virtual void OnFocus(int dataId, bool refresh);

    // Asks for c (null: none) to become the selected control at the next draw.
    void SelectControl(EditControl* control, bool force);
    void OnSelect(int dataId);
    void OnDelete(int dataId);
    // Main thread, in the draw: the selection changes.
    void UpdateSelection(EditControl* control);
    void NotifyParamCountChange();
    // The page's last construction step.
    void Initialise();

    void Notify(int code, void* data) override;
    bool ServerThreadEvent(const Event& event) override;
    void ServerThreadUpdate(long ms) override;
    bool NeedsServerTicks() const override { return true; }
    void Draw(cairo_t* cr) override;
    IViewInterface* GetViewInterface() const override { return ui; }
    const QuorvelDevice* GetViewingDevice() const override { return device; }

    const std::vector<Placed>& GetControls() const { return placed; }
    const std::vector<EditControl*>& GetEditControls() const { return controls; }
    EditControl* GetSelectedControl() const { return selected; }
    EditControl* GetShownControl() const { return shown; }
    int GetHoldTime() const { return holdTime; }
    int GetLockTime() const { return lockTime; }

protected:
    // The map's interface and its rows are going: every edit control lets go of its row.
    void OnSourceGone() override;
    // Queues work for the page's next server tick.
    void RunOnServerThread(std::function<void()> work);
    EditControl* FindControl(int dataId) const;
    // The page text "Page n/m", the window's page buttons, and no selection.
    void ShowPageNumber(StaticText* text);
    // Applies an edit field's number to the selected control (271 to 276).
    void ApplyEditField(const Event& event);
    void ApplyKeyboardSetting(const Event& event);
    // A save the user asked for that wrote nothing is told to them with its reason; the
    // server thread does not wait for them to read it.
    void TellIfNotSaved(bool saved) const;

    LocalQueue<EditControl*> selectionRequests;
    std::vector<EditControl*> controls;
    std::atomic<EditControl*> selected{nullptr};
    EditControl* shown = nullptr;
    IViewInterface* ui;
    std::atomic<int> outlineTime{0};
    std::atomic<int> holdTime{0};
    std::atomic<int> lockTime{0};

private:
    std::vector<Placed> placed;
    const QuorvelDevice* device;
    std::mutex pendingLock;
    std::vector<std::function<void()>> pending;
};
