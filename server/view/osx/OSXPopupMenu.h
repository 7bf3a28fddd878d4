#pragma once
// The platform's pop-up menu: a context menu whose items carry their insertion position
// plus 1 as tag, so that an index keeps addressing its item after another is removed.
//
// Thread contract: shown on the main thread; the items and the selection are guarded by
// the menu's own lock, so the server thread may set the selection meanwhile. The menu
// is shown from a copy, without the lock.
#include "platform/ui/ContextMenu.h"
#include "server/view/widgets/PopupMenu.h"

#include <mutex>

class OSXPopupMenu : public PopupMenu {
public:
    void ClearItems() override;
    void AddItem(const std::string& text, bool checked) override;
    void RemoveItem(int index) override;
    std::string GetItemText(int index) const override;
    void SetItemText(int index, const std::string& text) override;
    void SetSelection(int index) override;
    int GetSelection() const override;
    bool Show(ViewWindow* window, double x, double y) override;

    // The items as they stand (tests).
    std::vector<Platform::ContextMenu::Item> Items() const;

private:
    void SelectLocked(int index);

    mutable std::mutex lock;
    Platform::ContextMenu menu;
    int selectedTag = -1;
    int added = 0;
};
