#pragma once
// A device's home screen as the view window's home page sees it.
//
// Thread contract: server thread (the view's commands are carried out there).
class OfflineEditorView;
class QuorvelDevice;

class IViewDefault {
public:
    virtual ~IViewDefault() = default;
    // The device whose home screen this is.
    virtual const QuorvelDevice* GetViewingDevice() const = 0;
    // True: the window shows an offline editor page built by BuildLayout.
    virtual bool HasOfflineEditor() const { return false; }
    // Adds the offline editor's widgets to the page.
    virtual void BuildLayout(OfflineEditorView& view) {}
};
