#pragma once
// The native pop-up menu that the menu buttons, pop-up buttons and edit controls show.
// Items are addressed by their insertion position, which removing another item does not
// change. The platform's implementation is OSXPopupMenu.
//
// Thread contract: shown on the main thread; the selection may also be set and read on
// the server thread (a menu button's value), so implementations guard their items.
#include <string>

class ViewWindow;

class PopupMenu {
public:
    // A new menu; the caller owns it.
    static PopupMenu* Create();
    virtual ~PopupMenu() = default;

    virtual void ClearItems() = 0;
    virtual void AddItem(const std::string& text, bool checked) = 0;
    virtual void RemoveItem(int index) = 0;
    virtual std::string GetItemText(int index) const = 0;
    virtual void SetItemText(int index, const std::string& text) = 0;
    virtual void SetSelection(int index) = 0;
    // The selected item's index, or a negative value when none is.
    virtual int GetSelection() const = 0;
    // Shows the menu where the pointer is; true when the user chose an item other than
    // the selected one, which is then selected.
    virtual bool Show(ViewWindow* window, double x, double y) = 0;
};
