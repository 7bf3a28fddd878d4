#include "platform/ui/UiView.h"

#include <algorithm>
#include <set>

namespace Platform {
namespace {

std::set<const void*>& LiveViews()
{
    static std::set<const void*> live;
    return live;
}

} // namespace

UiView::UiView()
{
    LiveViews().insert(this);
}

UiView::~UiView()
{
    // A view dying in its tree leaves its window first, as when it is removed.
    if (window != nullptr)
        MoveToWindow(nullptr);
    subviews.clear();
    LiveViews().erase(this);
}

void UiView::AddSubview(std::unique_ptr<UiView> subview)
{
    if (!subview)
        return;
    UiView* added = subview.get();
    added->superview = this;
    subviews.push_back(std::move(subview));
    if (added->window != window)
        added->MoveToWindow(window);
}

void UiView::RemoveFromSuperview()
{
    UiView* parent = superview;
    if (parent == nullptr)
        return;
    if (window != nullptr)
        MoveToWindow(nullptr);
    auto& siblings = parent->subviews;
    const auto found = std::find_if(siblings.begin(), siblings.end(), [&](const auto& v) { return v.get() == this; });
    if (found == siblings.end())
        return;
    std::unique_ptr<UiView> self = std::move(*found);
    siblings.erase(found);
    superview = nullptr;
}  // self goes here

void UiView::SetWindow(NativeWindow* newWindow)
{
    if (newWindow != window)
        MoveToWindow(newWindow);
}

void UiView::MoveToWindow(NativeWindow* newWindow)
{
    ViewWillMoveToWindow(newWindow);
    window = newWindow;
    for (const auto& subview : subviews)
        subview->MoveToWindow(newWindow);
}

bool UiView::IsLive(const void* pointer)
{
    return pointer != nullptr && LiveViews().count(pointer) != 0;
}

} // namespace Platform
