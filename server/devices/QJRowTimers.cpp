#include "server/devices/QJRowTimers.h"

#include "server/interfaces/ControlRow.h"

void QJRowTimers::Start()
{
    candidate = nullptr;
    nameTimer = NAME_MS;
}

void QJRowTimers::Stop()
{
    candidate = nullptr;
    nameTimer = 0;
}

void QJRowTimers::CountSwitchAndHold(int elapsedMs)
{
    if (switchTimer > 0) {
        switchTimer -= elapsedMs;
        if (switchTimer < 1 && candidate)
            candidate->Activate(false);
    }
    if (holdTimer > 0)
        holdTimer -= elapsedMs;
}

bool QJRowTimers::ActivateRow(ControlRow* row)
{
    const bool expired = switchTimer <= 0;
    if (holdTimer <= 0 && row != candidate) {
        candidate = row;
        switchTimer = SWITCH_MS;
    } else if (row != candidate) {
        return expired;
    }
    holdTimer = HOLD_MS;
    return expired;
}
