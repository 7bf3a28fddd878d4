#pragma once
// A home screen with an offline editor in the view window (the keyboard family's):
// like the keyboard's own screens it acts on the release of a button, and only the
// view button does anything. The models supply Activate and BuildLayout.
//
// Thread contract: server thread only.
#include "server/interfaces/DefaultInterface.h"

class OfflineEditorInterface : public DefaultInterface {
public:
    explicit OfflineEditorInterface(QuorvelDevice& device) : DefaultInterface(device) {}

    // The release of the view button shows or hides the device; nothing else acts.
    void ProcessEventOnline(const QuorvelEvent& event) override;
    bool HasOfflineEditor() const override { return true; }
};
