/*
 * Walks a tree of rectangles to draw it, route input and events, and move the keyboard focus.
 * Mouse input goes to the last drawn child first, events go to children in drawing order, and a
 * view handles either itself only when no child consumed it. Return and Delete follow the chain of
 * focused children instead. Redraw requests set dirty and reach the window once, until Render
 * clears the flag.
 */
#include "server/view/widgets/View.h"

#include "server/view/ViewWindow.h"
#include "server/view/widgets/Drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace View {

View::View(ViewWindow* window, int dataId, double x, double y, double w, double h)
    : x(x), y(y), w(w), h(h), window(window), dataId(dataId)
{
}

View::~View()
{
    ClearChildren();
}

// Until the next Render, a RequestRedraw anywhere in the subtree then returns without calling the
// window.
void View::MarkDirty()
{
    dirty = true;
    for (const auto& child : children)
        child->MarkDirty();
}

bool View::Contains(double px, double py) const
{
    // Edges count as inside, so a point on the border shared by two views lies in both.
    return px >= x && px <= x + w && py >= y && py <= y + h;
}

bool View::Mouse(double, double, bool down, bool dragging, bool, bool)
{
    if (dataId < 0 || !down || !visible || !hover || dragging)
        return false;
    PostEvent({dataId, -1, "", -1});
    return true;
}

bool View::DrawKeyboardFocus(cairo_t* cr)
{
    SetColour(cr, LIGHT_GREY);
    cairo_set_line_width(cr, 0.002);
    const double dash[] = {0.005, 0.005};
    cairo_set_dash(cr, dash, 2, 0);
    ShowRoundedRect(cr, x + 0.001, y + 0.001, w - 0.002, h - 0.002, false, 0.01);
    cairo_set_dash(cr, nullptr, 0, 0);
    return true;
}

bool View::DrawFocus(cairo_t* cr)
{
    for (const auto& child : children)
        if (child->DrawFocus(cr))
            return true;
    if (!focused)
        return false;
    focused->DrawKeyboardFocus(cr);
    return true;
}

void View::Render(cairo_t* cr, double rx, double ry, double rw, double rh)
{
    const bool outside = rx >= x + w || ry >= y + h || x >= rx + rw || y >= ry + rh;
    if (visible && !outside)
        Draw(cr);
    // Children are visited even when this view is hidden or outside the area, since each makes
    // that test for itself. The loop must follow Draw, which may replace the children.
    for (const auto& child : children)
        child->Render(cr, rx, ry, rw, rh);
    DrawFocus(cr);
    dirty = false;
}

void View::RequestRedraw()
{
    // The exchange lets just one of two threads asking at the same moment go on to the window.
    if (dirty.exchange(true))
        return;
    if (window)
        window->Refresh(x, y, w, h, this);
}

bool View::HandleMouse(double px, double py, bool down, bool dragging, bool doubleClick, bool right)
{
    const bool inside = Contains(px, py);
    if (inside != hover) {
        hover = inside;
        if (IsSelectable())
            RequestRedraw();
    }
    // Children are asked wherever the pointer is, so that those it has left can drop their hover.
    // After a true result the list is not touched again, because the handler may have changed the
    // tree.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->HandleMouse(px, py, down, dragging, doubleClick, right))
            return true;
    return Mouse(px, py, down, dragging, doubleClick, right);
}

View* View::FindDragTarget(double px, double py)
{
    if (ChildrenAreDragTargets())
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (View* target = (*it)->FindDragTarget(px, py))
                return target;
    return Contains(px, py) ? this : nullptr;
}

bool View::HandleUIThreadEvent(const Event& event)
{
    for (const auto& child : children)
        if (child->HandleUIThreadEvent(event))
            return true;
    return UIThreadEvent(event);
}

bool View::HandleServerThreadEvent(const Event& event)
{
    for (const auto& child : children)
        if (child->HandleServerThreadEvent(event))
            return true;
    return ServerThreadEvent(event);
}

bool View::Enter()
{
    if (focused && focused->Enter())
        return true;
    return OnEnter();
}

bool View::Clear()
{
    if (focused && focused->Clear())
        return true;
    return OnClear();
}

void View::SelectChild(View* child)
{
    // The old child is told while it is still the focused one; a null child just drops the focus.
    if (focused)
        focused->HideKeyboardFocus();
    focused = child;
    RequestRedraw();
}

void View::SelectChild(int id)
{
    for (const auto& child : children)
        if (child->GetDataID() == id) {
            SelectChild(child.get());
            return;
        }
}

void View::NavNextChild(bool forward)
{
    const int count = int(children.size());
    if (count == 0)
        return;
    // Without a focus, the start is chosen so that the first step lands on an end: of three
    // children, forward goes from 2 to 0 and backward from 0 to 2.
    int start = forward ? count - 1 : 0;
    for (int i = 0; i < count; ++i)
        if (children[std::size_t(i)].get() == focused)
            start = i;
    const int stepBy = forward ? 1 : -1;
    // Counting up to count brings the search back to the start, so a sole selectable child keeps
    // the focus.
    for (int n = 1; n <= count; ++n) {
        View* candidate = children[std::size_t(((start + stepBy * n) % count + count) % count)].get();
        if (candidate->IsSelectable()) {
            SelectChild(candidate);
            return;
        }
    }
    SelectChild(nullptr);
}

void View::NavClosestChild(eNavDirection direction)
{
    if (!focused) {
        NavNextChild(direction == NAV_RIGHT || direction == NAV_DOWN);
        return;
    }
    // Indexed by eNavDirection, so the rows must keep the order left, right, up, down.
    static const double kUnit[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    if (direction < NAV_LEFT || direction > NAV_DOWN)
        return;
    const double cx = focused->x + focused->w / 2, cy = focused->y + focused->h / 2;
    View* best = nullptr;
    double bestScore = 0;
    for (const auto& child : children) {
        if (child.get() == focused || !child->IsSelectable())
            continue;
        const double dx = child->x + child->w / 2 - cx, dy = child->y + child->h / 2 - cy;
        const double d2 = dx * dx + dy * dy;
        // A child with the same centre has no direction, and the division below would be by zero.
        if (d2 == 0)
            continue;
        // The direction over the distance: near children straight ahead win.
        const double score = (dx / d2) * kUnit[direction][0] + (dy / d2) * kUnit[direction][1];
        // Going right, a child 0.1 straight ahead scores 10, while one 0.2 ahead, or 0.1 ahead and
        // 0.1 down, scores 5. Starting from 0 rules out children behind or exactly sideways; on a
        // tie the earlier child stays.
        if (score > bestScore) {
            bestScore = score;
            best = child.get();
        }
    }
    if (best)
        SelectChild(best);
}

void View::Show(bool show)
{
    // Done before the early return, so children whose own flag differs are brought into line even
    // when this view's flag is already right.
    for (const auto& child : children)
        child->Show(show);
    if (visible == show)
        return;
    visible = show;
    OnShow();
    RequestRedraw();
}

void View::SetX(double newX)
{
    const double dx = newX - x;
    x = newX;
    // Positions are absolute, so each child shifts by the same distance: moving from 0.1 to 0.3
    // takes a child at 0.15 to 0.35, and its own SetX carries the shift further down.
    for (const auto& child : children)
        child->SetX(child->x + dx);
}

void View::SetY(double newY)
{
    const double dy = newY - y;
    y = newY;
    for (const auto& child : children)
        child->SetY(child->y + dy);
}

void View::RemoveChild(View* child)
{
    const auto it = std::find_if(children.begin(), children.end(), [child](const auto& c) { return c.get() == child; });
    if (it == children.end())
        return;
    // The pointer does not own the child and would dangle once it is destroyed.
    if (focused == child)
        focused = nullptr;
    // Out of the list first: the child's destructor may walk the tree.
    std::unique_ptr<View> gone = std::move(*it);
    children.erase(it);
}

void View::ClearChildren()
{
    focused = nullptr;
    // Swapped out first, so that code run by a child's destructor finds an empty list instead of
    // one half destroyed.
    std::vector<std::unique_ptr<View>> gone;
    gone.swap(children);
    gone.clear();
}

bool View::RunModal(const std::function<void()>& modal) const
{
    // Taken before the step runs, because this view may be gone afterwards; from then on only this
    // local handle is read.
    const std::weak_ptr<const void> alive = Watch();
    if (window)
        window->RunUnlocked(modal);
    else
        modal();
    return !alive.expired();
}

void View::PostEvent(const Event& event) const
{
    if (window)
        window->EnqueueEvent(event);
}

void View::ProcessEvent(const Event& event) const
{
    if (window)
        window->ProcessEvent(event);
}

} // namespace View
