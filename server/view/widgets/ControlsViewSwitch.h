#pragma once
// An image switch of the keyboard family's pages: its picture (the partner port's
// controls) shows while the pointer is over it, and a click or Return asks for the
// partner device's page (event 326).
//
// Thread contract: as View (main thread input).
#include "server/view/widgets/View.h"

class IViewInterface;
class PNGImage;

class ControlsViewSwitch : public View::View {
public:
    // image: a picture's file name in the resources, or null; ui is kept, not used.
    ControlsViewSwitch(ViewWindow* window, int dataId, double x, double y, double w, double h, IViewInterface* ui,
                       const char* image);

    bool Mouse(double x, double y, bool down, bool dragging, bool doubleClick, bool right) override;
    bool OnEnter() override;
    PNGImage* GetImage() const { return image; }

private:
    IViewInterface* ui;
    PNGImage* image;
};
