#pragma once
// A window's content laid out from its controls: columns and rows of labels, buttons,
// check boxes, pop-ups, fields, tables and tabs, each bound to the control model that
// keeps its state, with a menu bar above. A desktop with real widgets builds them from
// the form and works the models through their user hooks, so that a click on screen
// does exactly what a test's click on the model does; the headless desktop ignores it.
//
// Thread contract: main thread only.
#include <functional>
#include <string>
#include <vector>

namespace Platform {

class ControlBase;

struct FormNode {
    enum class Kind {
        Column,     // children one below the other
        Row,        // children side by side
        Tabs,       // children are Pages; control: the TabView whose selection they follow
        Page,       // one tab, titled
        Pane,       // a column shown while its control (a Box) is not hidden
        Label,      // the title, or a TextField's text when control is one
        Field,      // an editable TextField
        Button,     // a push button (Button); with on: shown pressed while on() holds
        CheckBox,   // a toggle Button
        Choice,     // a PopUpButton
        Combo,      // a ComboBox
        Stepper,    // a Stepper
        Matrix,     // a Matrix of check boxes
        Table,      // a DataTable
        Image,      // an ImageView
        RichText,   // a TextView
        Progress,   // a bar at fraction(), 0 to 1; control: its hidden state
        MenuBar,    // children are Menus
        Menu,       // titled; children are MenuItems and Separators
        MenuItem,   // titled; runs action, enabled while enabled() holds
        Separator,
    };

    Kind kind = Kind::Column;
    // What tests find the widget by; "" for none.
    std::string name;
    std::string title;
    ControlBase* control = nullptr;
    std::vector<FormNode> children;

    std::function<void()> action;
    // Labels and rich texts: the text shown, in place of the control's; for a rich text,
    // the folder its pictures lie in (else its file's folder).
    std::function<std::string()> text;
    std::function<std::string()> textFolder;
    std::function<bool()> enabled;
    std::function<bool()> on;
    std::function<double()> fraction;
    // Tables: the titles of the columns (the control's identifiers when empty), those
    // that show pictures, and the column of check boxes with what a click on one does.
    std::vector<std::string> columnTitles;
    std::vector<std::string> imageColumns;
    std::string checkColumn;
    std::function<void(int row)> check;
    // Tables: the text columns whose long texts give up their middle (paths) to stay in
    // view; such a column takes the width left over.
    std::vector<std::string> middleCutColumns;
    // Images: the folder of a picture named without one.
    std::string imageFolder;
    // Whether the node takes the space left over in its column or row.
    bool expand = false;
};

// Builders for the plain nodes.
FormNode FormColumn(std::vector<FormNode> children, bool expand = false);
FormNode FormRow(std::vector<FormNode> children, bool expand = false);
FormNode FormLabel(const std::string& title);
FormNode FormControl(FormNode::Kind kind, const std::string& name, ControlBase& control,
                     const std::string& title = "");

} // namespace Platform
