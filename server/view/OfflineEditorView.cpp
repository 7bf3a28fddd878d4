/*
 * Hides the toolbar and edit panel before the device's layout fills the page; with a null `ui` the
 * base page's title bar stands alone.
 */
#include "server/view/OfflineEditorView.h"

#include "server/interfaces/IViewDefault.h"
#include "server/view/ViewWindow.h"

OfflineEditorView::OfflineEditorView(ViewWindow* window, IViewDefault* ui) : RootView(window), defaultUI(ui)
{
    if (window) {
        window->ShowToolbar(false);
        window->EnableEditPanel(false);
    }
    if (ui)
        ui->BuildLayout(*this);
}

const QuorvelDevice* OfflineEditorView::GetViewingDevice() const
{
    return defaultUI ? defaultUI->GetViewingDevice() : nullptr;
}
