#pragma once
// A view of a window's view tree, headless: it sits in a window, owns its subviews and
// tells a subclass when it moves into another window (or out of every window). Every
// live view is known, so that a pointer from outside (a host's editor parent) can be
// checked before it is taken for a view.
//
// Thread contract: main thread only.
#include <memory>
#include <vector>

namespace Platform {

class NativeWindow;

class UiView {
public:
    UiView();
    // Leaves its window (subviews hear of it) and deletes its subviews.
    virtual ~UiView();
    UiView(const UiView&) = delete;
    UiView& operator=(const UiView&) = delete;

    // The view now owns the subview, which moves into the view's window.
    void AddSubview(std::unique_ptr<UiView> subview);
    // The superview lets go of the view and deletes it; nothing for a view without one.
    void RemoveFromSuperview();
    // Puts a top view (a window's content) into the window; null takes it out.
    void SetWindow(NativeWindow* window);

    NativeWindow* Window() const { return window; }
    UiView* Superview() const { return superview; }
    const std::vector<std::unique_ptr<UiView>>& Subviews() const { return subviews; }
    void SetHidden(bool on) { hidden = on; }
    bool IsHidden() const { return hidden; }

    // Whether pointer is a view that exists now.
    static bool IsLive(const void* pointer);

protected:
    // Before the view (or its superview) moves into newWindow; null when it leaves every window.
    virtual void ViewWillMoveToWindow(NativeWindow* newWindow) {}

private:
    void MoveToWindow(NativeWindow* newWindow);

    NativeWindow* window = nullptr;
    UiView* superview = nullptr;
    bool hidden = false;
    std::vector<std::unique_ptr<UiView>> subviews;
};

} // namespace Platform
