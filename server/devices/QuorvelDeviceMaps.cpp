// Control maps per client, focus, the on-screen commands and the view window as it
// follows a device. Control maps are not built yet: a device makes none, so it never
// controls a client, and no page of the view window shows a device.
#include "server/devices/QuorvelDevice.h"

#include "server/app/QuorvelApp.h"
#include "server/maps/Mapping.h"

void QuorvelDevice::CreateMapping(ServerClient*)
{
}

Mapping* QuorvelDevice::GetMapping(const ServerClient* client) const
{
    const auto found = mappings.find(client);
    return found == mappings.end() ? nullptr : found->second.get();
}

void QuorvelDevice::Quorvel(const ServerClient*, bool)
{
}

bool QuorvelDevice::ControlSomethingIfPossible()
{
    return false;
}

void QuorvelDevice::SetMappingToClientDefault(Mapping&) const
{
}

void QuorvelDevice::AutoFocus(const ServerClient* client)
{
    if (!QuorvelApp::Get()->UseAutoFocus())
        return;
    autoFocusCountdown = AUTO_FOCUS_DELAY_MS;
    autoFocusClient = client;
}

// The learn link of a notification panel calls these on the main thread: the device's
// input road belongs to its own thread, so the event is handed over to it.
void QuorvelDevice::ViewThisDevice()
{
    HandleEventFromAnyThread({QUORVEL_VIEW, 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

void QuorvelDevice::ToggleLearn()
{
    HandleEventFromAnyThread({QUORVEL_LEARN, 1.0f, QuorvelEvent::ABSOLUTE, 0});
}

void QuorvelDevice::ExitLearn()
{
    HandleEventFromAnyThread({QUORVEL_LEARN_OFF, 0.0f, QuorvelEvent::ABSOLUTE, 0});
}

bool QuorvelDevice::ViewWindowViewsThisDevice() const
{
    return false;
}

bool QuorvelDevice::ViewWindowIsShown() const
{
    return ViewWindowViewsThisDevice();
}

void QuorvelDevice::ViewWindowRefresh()
{
}

void QuorvelDevice::ViewWindowClearView()
{
}
