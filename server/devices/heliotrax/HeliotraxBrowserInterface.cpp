#include "server/devices/heliotrax/HeliotraxBrowserInterface.h"

#include "server/devices/heliotrax/Heliotrax.h"
#include "server/view/BrowserView.h"

namespace {

constexpr float LIT = 127.0f;
constexpr double X = 0.035;
constexpr double STEP = 0.0928;
constexpr double Y = 0.16;
constexpr double W = 0.0928;
constexpr double H = 0.116;

} // namespace

HeliotraxBrowserInterface::HeliotraxBrowserInterface(HeliotraxQuorvelDevice& device, QuorvelServer& server)
    : BrowserInterface(device, server), synth(device)
{
}

void HeliotraxBrowserInterface::ProcessEventOnlineInternal(const QuorvelEvent& event)
{
    if (event.code == QUORVEL_NULL && event.value == 0.0f)
        synth.ShowSynthOnlyControlMessage();
    else if (event.code >= 0 && event.code < PAGE_CELLS)
        SelectMapping(event.code);
}

void HeliotraxBrowserInterface::UpdateLEDs()
{
    const int firstCell = GetPage() * PAGE_CELLS;
    for (int i = 0; i < PAGE_CELLS; ++i)
        device.PostOutputEvent(
            {i, GetServerIndex(firstCell + i) >= 0 ? LIT : 0.0f, QuorvelEvent::ABSOLUTE, 0});
    device.PostOutputEvent({QUORVEL_VIEW, device.ViewWindowIsShown() ? 1.0f : 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void HeliotraxBrowserInterface::OnDeActivate(bool send)
{
    for (int i = 0; i < PAGE_CELLS; ++i)
        device.PostOutputEvent({i, 0.0f, QuorvelEvent::ABSOLUTE, 0});
    BrowserInterface::OnDeActivate(send);
}

void HeliotraxBrowserInterface::BuildLayout(BrowserView& view)
{
    const int firstCell = GetPage() * PAGE_CELLS;
    for (int i = 0; i < PAGE_CELLS; ++i)
        view.AddControl(firstCell + i, X + STEP * i, Y, W, H);
}
