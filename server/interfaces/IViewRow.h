#pragma once
// A row of physical controls as the on-screen view reaches it. Not built yet: only what
// the control maps ask of a row is declared.
//
// Thread contract: server thread only.
class Control;

class IViewRow {
public:
    virtual ~IViewRow() = default;
    // A control changed: refresh the LEDs and the widget bound to it.
    virtual void NotifyListener(const Control* control, bool notify, bool touched) = 0;
};
