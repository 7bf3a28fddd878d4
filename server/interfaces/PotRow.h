#pragma once
// A row of physical controls bound to a run of control positions of the map: on the
// current page, row position i drives the map position base + i, with base = first +
// page x page size. It applies the controls' events to the map's controls (pick-up,
// steps, presses, touches), starts learn in learn mode, remembers where each physical
// control stands on the pages not shown, shows names and values on its display, keeps
// LEDs in step and simulates touches for controls without a touch sensor: a movement
// counts as a touch until 1000 ms after the last one.
//
// The classes derived from it differ in the kind of control: what an event does to the
// control, the defaults a freshly placed control gets, and their LEDs.
//
// Thread contract: server thread only.
#include "server/interfaces/ControlRow.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

class PotRow : public ControlRow {
public:
    static constexpr int MAX_CONTROLS = 16;
    // Touch timer values: a sensor holds the touch; a movement holds it this long.
    static constexpr int SENSOR_TOUCH = 10000;
    static constexpr int SIMULATED_TOUCH_MS = 1000;

    PotRow(int selectCode, int display, MappingInterface& interface, Mapping& mapping);
    ~PotRow() override;

    // The model sets the row's size and place on the page after constructing it.
    void SetCount(int controls);
    void SetFirst(int position) { first = position; }
    // In learn mode, relative events still move values and only other events learn.
    void SetLearnByTouch(bool on) { learnByTouch = on; }
    bool LearnsByTouch() const { return learnByTouch; }
    int GetCount() const { return count; }
    int GetFirst() const { return first; }

    eControlType GetType() const override { return CONTROL_POT; }
    const Control* GetControlInfo(int i) const override;
    Control* GetControlInfo(int i) override;
    int GetControlMappedIndex(int i) const override { return Base() + i; }
    void NotifyClient(int i) override;
    void NotifyListener(const Control* control, bool notify, bool touched) override;
    void BindViewToControl(int i, IControlListener* listener) override;
    void ClearBinding(IControlListener* listener) override;
    void RemapControl(int i, int param) override;

    // Takes the display and shows the names and values (the help lines when blank).
    void Activate(bool force) override;
    void LEDDeActivate(bool clear) override;
    void LEDActivate() override;
    // Shows again, and ends every touch in progress.
    void Refresh() override;
    void ControlHasChanged(int index, bool fromServer, bool reshow) override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    // Remembers where the control stands; lets every event through.
    bool ProcessEventOffline(const QuorvelEvent& event) override;
    void NormaliseRange(Control& control, int index) const override;
    // Counts simulated touches down and ends those that ran out.
    void Update(int elapsedMs) override;
    void NormaliseControl(Control& control) const override;

    // What a value event does to a named control.
    virtual void DoMessage(Control& control, float value, const std::uint64_t& time);
    // Where the physical control now stands for the control at index of a page not shown.
    virtual void UpdatePickupOffline(int index, float value);
    // Keeps the LED of the control at index in step (none here).
    virtual void UpdateCtrlLED(int index, int base) {}
    virtual void RowSpecificTouch(Control& control, bool touched, const std::uint64_t& time);

    // No control of the row on the current page has a name.
    bool IsBlank() const;
    // The value of the control at index on line 1 of the display.
    void SendControlTextToDisplay(int index);
    // The names of the row's controls on line 0 of the display, then their values.
    void UpdateControlNames();
    // Ends every touch in progress.
    void ClearTouch();

protected:
    // The map position of row position 0 on the current page.
    int Base() const;
    int PageSize() const;
    // The control at map position index; null outside the map.
    Control* ControlAt(int index) const;
    // Bound to a parameter or given keystrokes.
    static bool IsAssigned(const Control& control);
    static bool HasName(const Control& control);
    // Whether map position index lies in this row on the current page.
    bool OnThisPage(int index) const;
    // The control whose LED an update at index (row position index - base) concerns;
    // null while the row's LEDs are off or outside the row.
    const Control* LEDControl(int index, int base) const;

    int count = 0;
    int first = 0;
    bool learnByTouch = false;

private:
    // A sensor touched (on) or let go of the control at row position i.
    void TouchEvent(Control& control, int i, const QuorvelEvent& event);
    // A movement of the control at row position i keeps a simulated touch alive; true
    // when it began one.
    bool BumpTouchTimer(Control& control, int i, const QuorvelEvent& event);
    // Ends the touch of row position i on the control it began on (nothing was touched
    // when there is none); the device hears of the release in any case. Returns the
    // map position that was touched, or -1.
    int EndTouch(int i, std::uint64_t time);
    // Whether an event on row position i begins a movement the user is shown in a panel:
    // a touch or release, the first movement of a simulated touch, or a step after a
    // quiet second.
    bool StartsGesture(int i, const QuorvelEvent& event, bool touchBegan);
    void Notify(const Control& control) const;

    std::array<int, MAX_CONTROLS> touchTimers{};
    // The map position each touch in progress went to: a page turn must not release a
    // control that nothing touched.
    std::array<int, MAX_CONTROLS> touchedIndex;
    // Milliseconds until a movement without a touch raises a panel again.
    std::array<int, MAX_CONTROLS> quietTimers{};
    std::map<int, IControlListener*> bindings;
};
