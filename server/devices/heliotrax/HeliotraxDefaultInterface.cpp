#include "server/devices/heliotrax/HeliotraxDefaultInterface.h"

#include "midi/DisplayText.h"
#include "server/app/QuorvelApp.h"
#include "server/devices/heliotrax/Heliotrax.h"

HeliotraxDefaultInterface::HeliotraxDefaultInterface(HeliotraxQuorvelDevice& device)
    : DefaultInterface(device), synth(device)
{
}

void HeliotraxDefaultInterface::Activate()
{
    device.ViewWindowSetView(static_cast<IViewDefault*>(this));
    Refresh();
}

void HeliotraxDefaultInterface::Refresh()
{
    const int width = device.GetNumCells(0) * QuorvelDevice::BLANK_CELL_WIDTH;
    QuorvelApp& app = *QuorvelApp::Get();
    device.SetDisplayText(CentreOnDisplay(app.GetAboutTitle(), width), 0, 0, 0);
    device.SetDisplayText(CentreOnDisplay(app.GetAboutClients() + " | " + app.GetAboutReWire(), width), 0, 1, 0);
    DefaultInterface::Refresh();
}

void HeliotraxDefaultInterface::ProcessEventOnline(const QuorvelEvent& event)
{
    if (event.code == QUORVEL_NULL && event.value == 0.0f)
        synth.ShowSynthOnlyControlMessage();
    DefaultInterface::ProcessEventOnline(event);
}
