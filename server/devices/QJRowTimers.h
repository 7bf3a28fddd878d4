#pragma once
// The timers of the QJ family's mapping interfaces. For a second after the interface
// becomes current the display shows the client's name and preset; then the interface
// shows again the rows the hardware has selected. A row whose control moves asks for
// the display: it becomes the candidate and takes the display 200 ms later, and once a
// row holds the display no other row becomes the candidate for 200 ms.
//
// Thread contract: server thread only, as the interface that owns it.
class ControlRow;

class QJRowTimers {
public:
    static constexpr int NAME_MS = 1000;
    static constexpr int SWITCH_MS = 200;
    static constexpr int HOLD_MS = 200;

    // The interface became current: no candidate, the name shown for a second.
    void Start();
    // The interface went: no candidate, the name timer stopped.
    void Stop();
    // While the name and preset are shown.
    bool NameShown() const { return nameTimer > 0; }

    // Counts the timers down: onNameTimeout runs when the name timer runs out, and the
    // candidate takes its display when the switch timer runs out.
    template <class NameTimeout>
    void Update(int elapsedMs, NameTimeout onNameTimeout)
    {
        if (nameTimer > 0) {
            nameTimer -= elapsedMs;
            if (nameTimer <= 0)
                onNameTimeout();
        }
        CountSwitchAndHold(elapsedMs);
    }

    // Whether row may take the display now (see above).
    bool ActivateRow(ControlRow* row);

private:
    void CountSwitchAndHold(int elapsedMs);

    ControlRow* candidate = nullptr;  // not owned
    int nameTimer = 0;
    int switchTimer = 0;
    int holdTimer = 0;
};
