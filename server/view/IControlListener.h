#pragma once
// The callback of an on-screen control bound to one entry of a control row: the row
// tells it whenever the control at that entry changed (value, limits, name, touch), and
// the on-screen control re-reads the control through the row and redraws. The on-screen
// control unbinds itself (IViewRow::ClearBinding) before it goes away, and before its
// row does: the page lets go of its map's interface before the server destroys it
// (ViewWindow::InterfaceGoing), so a row never holds a listener that has gone.
//
// Thread contract: called on the server thread.
class IControlListener {
public:
    virtual ~IControlListener() = default;
    // notify: the change is one the user should be shown; touched: it was a touch.
    virtual void NotifyControl(bool notify, bool touched) = 0;
};
