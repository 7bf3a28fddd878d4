#pragma once
// Push buttons: a rounded background with a caption and a label to its left. A click
// (or a double click, when the button needs one) or Return while focused runs Action.
// ActionButton hands its id to the page at once; PopupButton offers a native menu and
// hands the chosen index to the page at once; MenuButton offers a menu of values and
// queues the chosen value for the server thread.
//
// Thread contract: input and Action on the main thread; MenuButton's items and value
// may also be set on the server thread (not while its menu is up: busy).
#include "server/view/widgets/BGRect.h"
#include "server/view/widgets/Drawing.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class PNGImage;
class PopupMenu;
class StaticText;

class PushButton : public MouseoverBGRect {
public:
    PushButton(ViewWindow* window, int dataId, double x, double y, double w, double h, double fontSize, double captionDy,
               double radius, Colour colour);

    // The base does nothing.
    virtual bool Action(bool fromMouse) { return false; }

    void SetCaption(const std::string& text);
    std::string GetCaption() const;
    void SetLabel(const std::string& text);
    StaticText* GetCaptionText() const { return caption; }
    StaticText* GetLabelText() const { return label; }
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    void SetNeedsDoubleClick(bool on) { needsDoubleClick = on; }

    bool IsSelectable() const override { return visible && enabled; }
    bool Mouse(double x, double y, bool down, bool dragging, bool doubleClick, bool right) override;
    bool OnEnter() override { return Action(false); }
    void SetWidth(double width) override;

protected:
    StaticText* label;
    StaticText* caption;
    bool enabled = true;
    bool needsDoubleClick = false;
};

class ActionButton : public PushButton {
public:
    // image: a picture's file name in the resources, or null.
    ActionButton(ViewWindow* window, int dataId, double x, double y, double w, double h, double fontSize,
                 const std::string& text, const char* image);
    // Hands {id, 0} to the page at once.
    bool Action(bool fromMouse) override;

protected:
    PNGImage* picture;
};

class PopupButton : public ActionButton {
public:
    PopupButton(ViewWindow* window, int dataId, double x, double y, double w, double h, double fontSize,
                const std::string& text, const char* image);
    ~PopupButton() override;
    void AddItem(const std::string& text);
    // Shows the menu; a new choice hands {id, index} to the page at once.
    bool Action(bool fromMouse) override;
    PopupMenu& GetMenu() const { return *menu; }

private:
    std::unique_ptr<PopupMenu> menu;
};

class MenuButton : public PushButton {
public:
    MenuButton(ViewWindow* window, int dataId, double x, double y, double w, double h);
    ~MenuButton() override;

    // value -1 takes the next value; an empty text adds no item but uses up a value.
    void AddItem(const std::string& text, int value = -1);
    // The first item with that value; -1 for none.
    int FindItem(int value) const;
    // Selects the item of that value and shows it as the caption (none: empty).
    void SetValue(int value);
    // The value of the selected item; -1 when none is.
    int GetValue() const;
    int NumItems() const;
    // Shows the menu; a new choice queues {id, value} for the server thread.
    bool Action(bool fromMouse) override;
    PopupMenu& GetMenu() const { return *menu; }

private:
    std::unique_ptr<PopupMenu> menu;
    std::atomic<bool> busy{false};
    std::atomic<int> selectedIndex{0};
    std::vector<int> itemValues;
    int nextValue = 0;
};
