#pragma once
// The wrapper's editor views: the view-factory class the wrapper names in its CocoaUI
// answer, which makes the target's own view for the target unit and attaches the
// editor-view focus helper to it, and the Carbon view entry, which offers no view.
//
// Thread contract: main thread only.
#include "platform/hosts/audiounit/AUCocoaViewFactory.h"

#include <string>

class AUQuorvelClientCocoaView : public AUCocoaViewFactory {
public:
    AUQuorvelClientCocoaView();
    ~AUQuorvelClientCocoaView() override;

    unsigned interfaceVersion() override { return 0; }
    std::string description() override { return "AUQuorvelClientCocoaView"; }
    // unit: the wrapper unit the host opened.
    std::unique_ptr<Platform::UiView> uiViewForAudioUnit(AudioUnit unit, float width, float height) override;

    // The focus helper's callback; userData is the wrapper unit.
    static void OnViewEvent(void* userData, unsigned int event, void* data);

private:
    std::unique_ptr<Platform::Bundle> m_TargetBundle;
    std::unique_ptr<AUCocoaViewFactory> targetInstance;
};

// The file URL of the bundle that holds the wrapper.
std::string OwnBundleURL();
