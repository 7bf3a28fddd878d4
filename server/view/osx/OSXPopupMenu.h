#pragma once
// The platform's pop-up menu: a context menu whose items carry their insertion position
// plus 1 as tag, so that an index keeps addressing its item after another is removed.
//
// Thread contract: shown on the main thread, from a copy and without the window's lock
// (the server thread's tick goes on while the user chooses); the items and the selection
// are guarded by the menu's own lock, so the server thread may set the selection
// meanwhile. They outlive the menu while it is shown: the widget that owns it may go
// while the user chooses.
#include "platform/ui/ContextMenu.h"
#include "server/view/widgets/PopupMenu.h"

#include <memory>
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
    struct State {
        mutable std::mutex lock;
        Platform::ContextMenu menu;
        int selectedTag = -1;
        int added = 0;

        void SelectLocked(int index);
    };

    const std::shared_ptr<State> state = std::make_shared<State>();
};
