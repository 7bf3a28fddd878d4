/*
 * Gives the page its title bar and tells the derived page just once, however often SourceGoing is
 * called, that its source is going.
 */
#include "server/view/RootView.h"

#include "server/view/widgets/BGRect.h"

RootView::RootView(ViewWindow* window) : View(window, -1, 0, 0, 1, 1)
{
    titleBar = AddChild(std::make_unique<BGRect>(window, -1, 0.015, 0.015, 0.97, 0.06, 0.015));
}

void RootView::SourceGoing()
{
    if (!live)
        return;
    live = false;
    OnSourceGone();
}

void RootView::RemoveTitleBar()
{
    RemoveChild(titleBar);
    titleBar = nullptr;
}
