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
    // An editable field takes the user's typing on a desktop; the others are labels.
    void SetEditable(bool editable) { editable_ = editable; }
    bool IsEditable() const { return editable_; }
    // A field that acts while the user types (a search field) runs its action on every
    // change, not on Return.
    void SetContinuous(bool continuous) { continuous_ = continuous; }
    // The user changed the text on screen (the formatter let it stand).
    void UserChanged(const std::string& text);
    // Whether the formatter lets that text stand.
    bool Accepts(const std::string& proposed) const { return !formatter_ || formatter_(proposed); }

    // Tests, as the user: types the characters one by one (a character the formatter
    // refuses is dropped, as the field beeps); how many were refused. A first character
    // typed while the whole text is selected replaces it.
    int Type(const std::string& characters);
    // Return: the action (for value fields), then the end of editing.
    void PressReturn();
    // The focus moved away.
    void EndEditing();
    // A click on the field; a field that acts on clicks (a link) overrides it.
    virtual void MouseDown() {}

private:
    std::string text_;
    Rect frame_;
    Formatter formatter_;
    std::function<void()> onEnd_;
    bool selectedAll_ = false;
    bool editable_ = false;
    bool continuous_ = false;
};

class Button : public ControlBase {
public:
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetTitle() const { return title_; }
    // On (1) or off (0); a toggle button flips it when clicked.
    void SetState(int state) { state_ = state; }
    int GetState() const { return state_; }
    void SetToggle(bool toggle) { toggle_ = toggle; }
    bool IsToggle() const { return toggle_; }
    // The picture an image button shows (a path; "" none).
    void SetImage(const std::string& image) { image_ = image; }
    const std::string& GetImage() const { return image_; }

    // Tests, as the user.
    void Click();

private:
    std::string title_;
    std::string image_;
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
    // Items start enabled; a disabled item cannot be chosen.
    void SetItemEnabled(int index, bool enabled);
    bool IsItemEnabled(int index) const;

    // Tests, as the user: chooses an enabled item, then the action runs.
    void Choose(int index);

private:
    std::vector<std::string> items_;
    std::vector<bool> itemEnabled_;
    int selected_ = -1;
};

// An integer stepper with a range; the value stays inside it.
class Stepper : public ControlBase {
public:
    void SetRange(int minimum, int maximum);
    void SetIntValue(int value);
    int GetIntValue() const { return value_; }
    int GetMinimum() const { return min_; }
    int GetMaximum() const { return max_; }

    // Tests, as the user: one step up or down, then the action runs.
    void StepUp();
    void StepDown();

private:
    int value_ = 0, min_ = 0, max_ = 100;
};

// A combo box whose entries come from its data source.
class ComboBox : public ControlBase {
public:
    struct DataSource {
        std::function<int()> count;
        std::function<std::string(int index)> value;
    };
    void SetDataSource(DataSource source) { source_ = std::move(source); }
    // Reads the entries again; the selection is kept when it still exists.
    void ReloadData();
    const std::vector<std::string>& Entries() const { return entries_; }
    void SelectItem(int index);
    int GetSelectedIndex() const { return selected_; }

    // Tests, as the user: chooses an entry, then the action runs.
    void Choose(int index);

private:
    DataSource source_;
    std::vector<std::string> entries_;
    int selected_ = -1;
};

// A grid of check-box cells, each with a tag; the action runs with the cell clicked.
class Matrix : public ControlBase {
public:
    Matrix(int rows, int columns);
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    void SetCellState(int row, int column, int state);
    int GetCellState(int row, int column) const;
    void SetCellTag(int row, int column, int tag);
    int GetCellTag(int row, int column) const;
    // The tag of the cell clicked last; -1 before any.
    int SelectedCellTag() const { return selectedTag_; }
    // How many times every cell was shown anew (one count per SetCellState).
    int CellUpdates() const { return updates_; }

    // Tests, as the user: clicks the cell with that tag (its state flips), then the action runs.
    void ClickCellWithTag(int tag);

private:
    struct Cell {
        int state = 0;
        int tag = 0;
    };
    int rows_, columns_;
    std::vector<Cell> cells_;
    int selectedTag_ = -1;
    int updates_ = 0;
};

// Shows one picture (a path; "" none).
class ImageView : public ControlBase {
public:
    void SetImage(const std::string& image) { image_ = image; }
    const std::string& GetImage() const { return image_; }

private:
    std::string image_;
};

// A plain container: only its hidden state matters.
class Box : public ControlBase {};

// Rich text read from a file.
class TextView : public ControlBase {
public:
    // Reads the file; false (keeping the old text) when it cannot be read.
    bool ReadRTFDFromFile(const std::string& path);
    const std::string& GetText() const { return text_; }
    const std::string& GetPath() const { return path_; }

private:
    std::string text_, path_;
};

// Tabs by index; one is selected.
class TabView : public ControlBase {
public:
    explicit TabView(int count = 0) : count_(count) {}
    // Tabs of their own labels, shown as the view's switcher where a window places it.
    explicit TabView(std::vector<std::string> labels) : count_(int(labels.size())), labels_(std::move(labels)) {}
    int Count() const { return count_; }
    const std::vector<std::string>& GetLabels() const { return labels_; }
    // An index outside the tabs changes nothing.
    void SelectTab(int index);
    int GetSelectedIndex() const { return selected_; }

    // Tests, as the user: clicks a tab, then the action runs.
    void Choose(int index);

private:
    int count_;
    std::vector<std::string> labels_;
    int selected_ = 0;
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
