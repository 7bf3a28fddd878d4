#pragma once
// The skinned mapping page of the keyboard family: the device's background picture with
// a one-line header and a page indicator, and knobs, buttons and faders drawn from
// pictures. A click on the background clears the selection.
//
// Thread contract: as ControlsRootView.
#include "server/view/ControlsRootView.h"

class StaticText;

class VekControlsView : public ControlsRootView {
public:
    VekControlsView(ViewWindow* window, IViewInterface* ui);

    // Encoders, buttons and sliders; any other type adds nothing here.
    void AddControl(eControlType type, IViewRow* row, int index, double x, double y, double w, double h) override;
    using ControlsRootView::AddControl;
    void UpdateClientName() override;
    void NotifyPageChange() override;

    StaticText* GetHeader() const { return header; }
    StaticText* GetPageText() const { return pageText; }

private:
    StaticText* header;
    StaticText* pageText;
};
