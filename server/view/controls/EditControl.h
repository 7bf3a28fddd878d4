#pragma once
// The on-screen widget of one physical control of the shown map, bound to one entry of a
// control row. The row tells it of every change of its Control; the widget copies the
// Control's state, updates its name and value texts, tells the controls page when the
// hardware touched it, and redraws. The user selects it (click, Return, its menu),
// renames its parameter label (double click), clears its assignment (Delete), swaps it
// with another control by drag and drop, and edits its range and type in the edit panel,
// which the selected control sets up. This class draws the background and the transport
// buttons; each kind of control draws its own picture in RenderControl.
//
// Thread contract:
// - NotifyControl, UpdateControl, ServerThreadEvent and the setters run on the server
//   thread; they alone reach the row and the Control.
// - Draw, Mouse, OnEnter, OnClear, drag and drop and SetupUI run on the main thread and
//   read the copied state only.
// - The copied state is written and read whole under the widget's own lock (GetState).
#include "SDK/include/Transport.h"
#include "server/maps/KeyEvent.h"
#include "server/view/IControlListener.h"
#include "server/view/widgets/BGRect.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Control;
class EditableText;
class IViewInterface;
class IViewRow;
class PopupMenu;
class StaticText;

class EditControl : public IControlListener, public BGRect {
public:
    // What the widget copied of its Control (and of the interface) at the last update.
    struct State {
        float value = 0;  // 0..1, flipped for an inverted control
        bool assigned = false;
        bool caught = false;
        bool inverted = false;
        bool centreBased = false;
        bool momentary = false;
        bool hasKeystroke = false;
        bool singleValue = false;
        bool lit = false;
        bool toggle = false;
        bool incrementMode = false;
        float max = 100, min = 0;
        float step = 1, high = 100, low = 0;
        int paramIndex = -1;
        bool touched = false;
        int mappedIndex = -1;
        bool transport = false;
        int transportType = -1;
        std::vector<std::string> keystrokeTexts;
    };

    EditControl(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h);
    ~EditControl() override;

    // IControlListener: the row's news of the control.
    void NotifyControl(bool fromHardware, bool touchEvent) override;
    void UpdateControl(bool fromHardware, bool touchEvent, bool redraw);

    bool ServerThreadEvent(const Event& event) override;
    Data CreateData() override;
    bool CanReceiveData(const Data& data) const override;
    void ReceiveData(const Data& data) override;
    int GetDataID() const override { return mappedIndex; }
    bool OnEnter() override;
    bool OnClear() override;
    void MarkDirty() override;
    // Sets up the edit panel for this control (main thread).
    virtual void SetupUI();
    virtual void SetType(int type);
    virtual void MaintainType() {}
    virtual int GetType() const { return type; }
    bool ChildrenAreDragTargets() const override { return false; }
    bool Mouse(double x, double y, bool down, bool dragging, bool doubleClick, bool right) override;
    void Draw(cairo_t* cr) override;
    bool IsSelectable() const override;
    virtual void RenderControl(cairo_t* cr) const = 0;

    // Whether the control is a transport button of the model, and which (-1 none).
    bool IsTransportControl(_Transport* transport) const;

    // Edits of the bound Control (server thread).
    void SetName(const std::string& name);
    void SetKeystroke(std::vector<KeyEvent> keys);
    void SetLimits(float high, float low, float step);
    void SetInverted(bool inverted);
    void SetLow(float value);
    void SetHigh(float value);
    void SetStep(float value);
    void SetMin(float value);
    void SetMax(float value);

    // Used by the constructors of the control classes to replace or move the texts.
    void AttachName(std::unique_ptr<EditableText> text);
    void AttachValue(std::unique_ptr<StaticText> text);
    void OffsetName(double dy, double width, double dx);
    void OffsetValue(double dy, double width, double dx);
    void OffsetText(double dy, double width, double dx);

    // The page hands over its map's interface (transport buttons) once it holds the
    // control; null when the map has gone.
    void SetInterface(IViewInterface* ui);
    // The row is going with its map: the widget unbinds from it now and does not reach it
    // again. Server thread.
    void Detach();

    State GetState() const;
    IViewRow* GetRow() const { return row; }
    int GetIndex() const { return index; }
    EditableText* GetNameText() const { return nameText; }
    StaticText* GetValueText() const { return valueText; }
    PopupMenu& GetMenu() const { return *menu; }

protected:
    // The control as the row holds it now; null without one.
    Control* BoundControl() const;
    // Stores a new state (and the data id it carries).
    void ApplyState(const State& state);
    // Sets the labels and visibility of the window's five edit fields.
    void SetEditField(int field, const std::string& label, bool shown) const;
    // The edit panel's list of value types, then the panel shows this control.
    void OfferTypes(std::vector<std::string> names);
    void ShowTexts(bool transport);

    std::atomic<int> type{0};
    IViewRow* row;
    const int index;
    EditableText* nameText = nullptr;
    StaticText* valueText = nullptr;
    bool valueShown = true;
    std::unique_ptr<PopupMenu> menu;

private:
    // The current state read from the bound Control.
    State ReadState(const Control* control) const;
    // One setter of the Control, then the row's refresh and the field read back.
    void SetField(void (Control::*set)(float), float (Control::*get)() const, float State::*field, float value);

    IViewInterface* ui = nullptr;
    std::atomic<int> mappedIndex{-1};
    mutable std::mutex stateLock;
    State state;
};
