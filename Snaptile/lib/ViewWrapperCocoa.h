#pragma once
// The helper bundle's hidden view: added to a plug-in editor's parent view, it watches
// the editor's window and reports to the ViewWrapper it serves: 'VwAf' each time the
// window becomes key, 'VwIn' each time its title changes, and it deletes the ViewWrapper
// when the window is about to close. Its observations end when it leaves the window or
// dies, whichever comes first.
//
// Thread contract: main thread only.
#include "platform/ui/UiView.h"

#include <optional>
#include <string>

class ViewWrapper;

class ViewWrapperCocoa final : public Platform::UiView {
public:
    ~ViewWrapperCocoa() override;

    void attach(ViewWrapper* helper) { refCon = helper; }
    // Lets go of the helper without deleting it (its wrapper deletes it).
    void detach() { refCon = nullptr; }

protected:
    void ViewWillMoveToWindow(Platform::NativeWindow* newWindow) override;

private:
    static void autoFocus(void* self, Platform::NativeWindow* window);
    static void onUpdate(void* self, Platform::NativeWindow* window);
    static void remove(void* self, Platform::NativeWindow* window);
    void StopObserving();

    ViewWrapper* refCon = nullptr;
    std::optional<std::string> mWindowTitle;  // the last title seen
};
