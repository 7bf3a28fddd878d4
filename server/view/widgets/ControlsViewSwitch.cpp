/*
 * Shows a picture only while hovered and posts a request for the partner page on a click or
 * Return. The picture is a child that starts hidden, and Mouse updates its visibility on events
 * that are not a click.
 */
#include "server/view/widgets/ControlsViewSwitch.h"

#include "server/view/widgets/PNGImage.h"

ControlsViewSwitch::ControlsViewSwitch(ViewWindow* window, int dataId, double x, double y, double w, double h,
                                       IViewInterface* ui, const char* imageName)
    : View(window, dataId, x, y, w, h), ui(ui)
{
    image = AddChild(
        std::make_unique<PNGImage>(window, x, y, w, h, imageName ? imageName : "", "", 1, PNGImage::FRAMES_DOWN));
    image->Show(false);
}

bool ControlsViewSwitch::Mouse(double, double, bool down, bool dragging, bool, bool)
{
    // A press during a drag, or without hover, takes the other branch and only updates the
    // picture.
    if (down && hover && IsSelectable() && !dragging)
        PostEvent({View::SHOW_PARTNER, 0, "", -1});
    else
        image->Show(hover);
    return false;
}

bool ControlsViewSwitch::OnEnter()
{
    PostEvent({View::SHOW_PARTNER, 0, "", -1});
    return true;
}
