#pragma once
// A row of physical controls as the on-screen view reaches it: the widget kind it draws
// for the row, the controls at each row position on the current page, and the
// bindings through which the row tells the widgets that a control changed. The defaults
// are those of a row without controls.
//
// Thread contract: server thread (the view's commands are carried out there).
class Control;
class IControlListener;

// The widget the view draws for a physical control.
enum eControlType : int {
    CONTROL_ENCODER = 0,
    CONTROL_POT = 1,
    CONTROL_BUTTON = 2,
    CONTROL_GRID_PAD = 3,       // square grid pad
    CONTROL_GRID_BUTTON = 4,    // circular grid button
    CONTROL_PHONE_BUTTON = 5,
    CONTROL_SLIDER = 6,
    CONTROL_CROSSFADER = 7,
    CONTROL_PHONE_SLIDER = 8,
    CONTROL_DRUM_PAD = 9,
    CONTROL_TOUCHPAD_X = 10,
    CONTROL_TOUCHPAD_Y = 11,
    CONTROL_EXPRESSION_PEDAL = 12,
    CONTROL_SUSTAIN_PEDAL = 13,
    CONTROL_MOD_WHEEL = 14,
};

class IViewRow {
public:
    virtual ~IViewRow() = default;
    virtual eControlType GetType() const { return CONTROL_POT; }
    // The control at row position i on the current page; null for none.
    virtual const Control* GetControlInfo(int i) const { return nullptr; }
    virtual Control* GetControlInfo(int i) { return nullptr; }
    // The map position of row position i; -1 for none.
    virtual int GetControlMappedIndex(int i) const { return -1; }
    // The view changed the control at row position i (name, limits, keystrokes).
    virtual void NotifyClient(int i) {}
    // A control changed: refresh the LEDs and the widget bound to it.
    virtual void NotifyListener(const Control* control, bool notify, bool touched) = 0;
    // A widget wants to hear about row position i (replacing an earlier one there).
    virtual void BindViewToControl(int i, IControlListener* listener) {}
    // The widget goes away.
    virtual void ClearBinding(IControlListener* listener) {}
    // Assigns parameter param (none for param < 0) to row position i.
    virtual void RemapControl(int i, int param) {}
};
