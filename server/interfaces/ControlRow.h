#pragma once
// One group of like physical controls of a model (eight encoders, a row of buttons, the
// drum pads, a pedal), or one of the mapping interface's menus: the base of every row.
// A row may own its display (it is active) and drive its LEDs; a row-select button
// gives it the display, and rows that share a display or LEDs make each other give them
// up. The base has no controls of its own.
//
// Thread contract: server thread only.
#include "server/interfaces/IViewRow.h"

#include <memory>

class Control;
class Mapping;
class MappingInterface;
class QuorvelDevice;
struct QuorvelEvent;

class ControlRow : public IViewRow {
public:
    static constexpr int NO_SELECT = -1;
    static constexpr int NO_DISPLAY = -1;

    // selectCode: the control code of the row-select button, or NO_SELECT; display: the
    // device display the row writes to, or NO_DISPLAY.
    ControlRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping);
    ~ControlRow() override;
    ControlRow(const ControlRow&) = delete;
    ControlRow& operator=(const ControlRow&) = delete;

    eControlType GetType() const override { return CONTROL_POT; }
    // A blank control of the map, made afresh on every call.
    const Control* GetControlInfo(int i) const override;
    Control* GetControlInfo(int i) override;
    void NotifyListener(const Control* control, bool notify, bool touched) override {}

    // Gives up the display (clearing it, and the row-select LED, with clearDisplay).
    virtual void DeActivate(bool clearDisplay);
    // Takes the display; without force only when not active and the interface agrees.
    virtual void Activate(bool force);
    virtual void LEDDeActivate(bool clear);
    // Takes the LEDs from the rows that share them.
    virtual void LEDActivate();
    // Shows again what the row owns.
    virtual void Refresh();
    virtual void ControlHasChanged(int index, bool fromServer, bool reshow) {}
    // The row-select button takes the display.
    virtual void ProcessEventOnline(const QuorvelEvent& event);
    // Events while another interface is current; false keeps them from it.
    virtual bool ProcessEventOffline(const QuorvelEvent& event) { return false; }
    virtual void UpdateDisplay() {}
    virtual void NormaliseRange(Control& control, int index) const {}
    // Once per tick with the elapsed milliseconds.
    virtual void Update(int elapsedMs) {}
    // The defaults of the row's kind of control.
    virtual void NormaliseControl(Control& control) const {}

    bool IsActive() const { return active; }
    bool AreLEDsActive() const { return ledsActive; }
    int GetDisplay() const { return display; }
    int GetSelectCode() const { return selectCode; }

protected:
    QuorvelDevice& Device() const;
    // An absolute event for the hardware (LEDs, positions, select buttons).
    void Post(int code, float value) const;

    Mapping* mapping;
    MappingInterface* interface;
    bool active = false;
    bool ledsActive = false;
    int display;
    int selectCode;

private:
    Control* Blank() const;

    mutable std::unique_ptr<Control> blank;
};
