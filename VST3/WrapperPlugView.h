#pragma once
// The editor view the host receives when the AutoFocus preference is on: it passes
// everything to the real view, attaches the focus helper when the host attaches it to
// one of our views, and asks the server for focus when the editor gains keyboard focus.
// It holds its controller, so the controller outlives it, and takes the connection from
// the controller at each use, so a terminated controller is asked for nothing.
//
// Thread contract: the host's user-interface thread; the helper's events arrive there.
#include "platform/hosts/vst3/IPlugView.h"

#include <atomic>

class WrapperEditController;

class WrapperPlugView final : public Steinberg::IPlugView {
public:
    using tresult = Steinberg::tresult;
    using uint32 = Steinberg::uint32;

    // Takes over the reference to the real view and adds one to the controller; one
    // reference for the caller.
    WrapperPlugView(Steinberg::IPlugView* real, WrapperEditController* controller);

    tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult isPlatformTypeSupported(Steinberg::FIDString type) override;
    tresult attached(void* parent, Steinberg::FIDString type) override;
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onKeyDown(char16_t key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    tresult onKeyUp(char16_t key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    tresult getSize(Steinberg::ViewRect* size) override;
    tresult onSize(Steinberg::ViewRect* newSize) override;
    tresult onFocus(Steinberg::TBool state) override;
    tresult setFrame(Steinberg::IPlugFrame* frame) override;
    tresult canResize() override;
    tresult checkSizeConstraint(Steinberg::ViewRect* rect) override;

private:
    ~WrapperPlugView();
    // The focus helper's events; user data is the view.
    static void OnViewEvent(void* userData, unsigned int event, void* data);
    void AskForFocus();

    std::atomic<uint32> m_RefCount{1};
    Steinberg::IPlugView* m_Real;
    WrapperEditController* m_Controller;
};
