#pragma once
// The page of a device without a plug-in in focus whose home screen has an offline
// editor: the model's layout adds its background picture, image switch and help text
// (through AddChild, with GetWindow for their window).
//
// Thread contract: see RootView.
#include "server/view/RootView.h"

class IViewDefault;

class OfflineEditorView : public RootView {
public:
    OfflineEditorView(ViewWindow* window, IViewDefault* ui);

    const QuorvelDevice* GetViewingDevice() const override;
protected:
    void OnSourceGone() override { defaultUI = nullptr; }

private:
    IViewDefault* defaultUI;
};
