// Firmware update steps. Not built yet: the page's requests are stored and the step
// advances, but no transfer runs and no step text is shown.
#include "server/devices/QuorvelDevice.h"

void QuorvelDevice::SendUpdate(Progress* progress)
{
    updateProgress = progress;
}

void QuorvelDevice::CancelUpdate(Progress* progress)
{
    Progress* expected = progress;
    updateProgress.compare_exchange_strong(expected, nullptr);
}

void QuorvelDevice::NextUpdateStep()
{
    ++updateStep;
}

int QuorvelDevice::GetUpdateStep() const
{
    return updateStep;
}

std::string QuorvelDevice::GetOSUpdateMessage() const
{
    return {};
}

std::string QuorvelDevice::UpdateReadyMessage() const
{
    return {};
}

bool QuorvelDevice::AutoStartUpdate() const
{
    return false;
}

void QuorvelDevice::OSUpdate()
{
}

bool QuorvelDevice::ShouldShowUpdateScreen() const
{
    return false;
}
