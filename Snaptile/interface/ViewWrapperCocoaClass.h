#pragma once
// The helper bundle's view class as the wrappers reach it: the bundle exports one record
// of this shape under the name "ViewWrapperCocoa".
//
// Thread contract: main thread only.

namespace Platform {
class UiView;
}
class ViewWrapper;

struct ViewWrapperCocoaClass {
    // A new hidden helper view, not yet in a tree; its superview will own it.
    Platform::UiView* (*create)();
    // The view serves the helper object and deletes it when its window closes.
    void (*attach)(Platform::UiView* view, ViewWrapper* helper);
    // The view lets go of its helper object without deleting it and leaves its superview.
    void (*detach)(Platform::UiView* view);
};
