#pragma once
// The plain controls of a window, headless: text fields (editable or labels), buttons,
// pop-up buttons and a toolbar. Each keeps what it shows and calls its action when the
// user works it; tests work them as the user through the hooks marked so. A window
// builder (a "nib") creates them and hands them to their owner by name.
//
// Thread contract: main thread only.
#include "platform/ui/NativeWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform {

// What every control shares: hidden and enabled state, a tag, an action.
class ControlBase {
public:
    virtual ~ControlBase() = default;
    void SetHidden(bool hidden) { hidden_ = hidden; }
    bool IsHidden() const { return hidden_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    void SetTag(int tag) { tag_ = tag; }
    int GetTag() const { return tag_; }
    void SetAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    // The user worked the control: its action runs when it is shown and enabled.
    void Fire();

private:
    bool hidden_ = false;
    bool enabled_ = true;
    int tag_ = 0;
    std::function<void()> action_;
};

class TextField : public ControlBase {
public:
    // Whether a proposed text may stand while the user types.
    using Formatter = std::function<bool(const std::string& proposed)>;

    void SetStringValue(const std::string& text) { text_ = text; }
    const std::string& GetStringValue() const { return text_; }
    void SetFrame(Rect frame) { frame_ = frame; }
    Rect GetFrame() const { return frame_; }
    void SetFormatter(Formatter formatter) { formatter_ = std::move(formatter); }
    // Called when editing ends (Return or a change of focus).
    void SetOnEndEditing(std::function<void()> fn) { onEnd_ = std::move(fn); }
    void SetSelectedAll(bool all) { selectedAll_ = all; }
    bool IsSelectedAll() const { return selectedAll_; }

    // Tests, as the user: types the characters one by one (a character the formatter
    // refuses is dropped, as the field beeps); how many were refused. A first character
    // typed while the whole text is selected replaces it.
    int Type(const std::string& characters);
    // Return: the action (for value fields), then the end of editing.
    void PressReturn();
    // The focus moved away.
    void EndEditing();

private:
    std::string text_;
    Rect frame_;
    Formatter formatter_;
    std::function<void()> onEnd_;
    bool selectedAll_ = false;
};

class Button : public ControlBase {
public:
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetTitle() const { return title_; }
    // On (1) or off (0); a toggle button flips it when clicked.
    void SetState(int state) { state_ = state; }
    int GetState() const { return state_; }
    void SetToggle(bool toggle) { toggle_ = toggle; }

    // Tests, as the user.
    void Click();

private:
    std::string title_;
    int state_ = 0;
    bool toggle_ = false;
};

class PopUpButton : public ControlBase {
public:
    void RemoveAllItems();
    void AddItems(const std::vector<std::string>& titles);
    const std::vector<std::string>& GetItems() const { return items_; }
    // -1 when nothing is selected; an index without an item selects nothing.
    void SelectItem(int index);
    int GetSelectedIndex() const { return selected_; }
    std::string GetSelectedTitle() const;

    // Tests, as the user: chooses an item, then the action runs.
    void Choose(int index);

private:
    std::vector<std::string> items_;
    int selected_ = -1;
};

class Toolbar {
public:
    struct Item {
        int tag = 0;
        std::string label;
        bool enabled = true;
        double labelColour[4] = {0, 0, 0, 1};
    };

    void AddItem(int tag, const std::string& label) { items_.push_back({tag, label}); }
    std::vector<Item>& Items() { return items_; }
    // The first item with that tag; null without one.
    Item* Find(int tag);
    void SetAction(std::function<void(int tag)> action) { action_ = std::move(action); }

    // Tests, as the user: clicks the item with that tag (an enabled one).
    void Click(int tag);

private:
    std::vector<Item> items_;
    std::function<void(int)> action_;
};

} // namespace Platform
