// Transport between the devices and the clients, and the device-event filter with the
// scroll-wheel mode of the data wheel.
#include "server/registry/QuorvelServer.h"

#include "platform/ui/ScrollWheelEvents.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/devices/TrovexClasses.h"
#include "server/protocol/Messages.h"

#include <climits>
#include <cmath>

namespace {

// The range test must run before the shift, which is undefined for a count below 0 or above 31;
// such a command is taken by no client. With mask 0x20, command 5 gives (0x20 >> 5) & 1 = 1 and is
// taken, while command 4 gives 0.
bool TakesTransport(const ServerClient& client, _Transport transport)
{
    return transport >= 0 && transport < 32 && ((client.GetTransportMask() >> transport) & 1u) != 0;
}

// The buttons of every device echo what they or a client did.
void LightButton(int code, float value)
{
    DeviceList::PostOutputEvent({code, value, QuorvelEvent::ABSOLUTE, 0});
}

// Truncated towards zero; out of range or not a number gives no steps rather than an
// undefined conversion.
int WheelSteps(float value)
{
    // float(INT_MAX) rounds up to 2147483648, which no int can hold, so the bound itself has to be
    // refused too. Inside the range 2.9 gives 2 and -0.7 gives 0.
    if (!std::isfinite(value) || value <= float(INT_MIN) || value >= float(INT_MAX))
        return 0;
    return int(value);
}

} // namespace

void QuorvelServer::SendTransportToClients(_Transport transport, float value)
{
    // May be null; the loop then skips nobody, and a command that no client takes is dropped.
    ServerClient* const rewire = FindReWireTransport();
    const TransportEvent event{transport, value};
    bool taken = false;
    for (const auto& client : m_Clients) {
        if (client.get() == rewire || !TakesTransport(*client, transport))
            continue;
        // A client that could not be reached still counts: the host's own transport
        // must not run twice.
        client->SendTransportEvent(event);
        taken = true;
    }
    // The mask of the ReWire client is not asked, so it gets whatever the others leave, even with
    // an empty mask.
    if (rewire && !taken)
        rewire->SendTransportEvent(event);
}

// Reports only set the toggle states and the lights. They are not passed on to other clients, so a
// report cannot come back as a command.
void QuorvelServer::TransportEventFromClient(const TransportEvent& event)
{
    // Without this, NaN would compare as not greater than 0 and switch loop or record off, and
    // infinity would switch them on.
    if (!std::isfinite(event.value))
        return;
    switch (event.transport) {
    case TRANSPORT_PLAY: LightButton(QUORVEL_PLAY, event.value); break;
    case TRANSPORT_LOOP:
        m_LoopState = event.value > 0;
        LightButton(QUORVEL_LOOP, event.value);
        break;
    case TRANSPORT_RECORD:
        m_RecordState = event.value > 0;
        LightButton(QUORVEL_RECORD, event.value);
        break;
    default: break;
    }
}

// True lets the event go on to the device's interface, false consumes it.
bool QuorvelServer::ProcessDeviceEvent(QuorvelDevice& device, const QuorvelEvent& event)
{
    const float value = event.value;
    switch (event.code) {
    case QUORVEL_REWIND:
        SendTransportToClients(TRANSPORT_REWIND, value);
        LightButton(QUORVEL_REWIND, value);
        return true;
    case QUORVEL_FORWARD:
        SendTransportToClients(TRANSPORT_FORWARD, value);
        LightButton(QUORVEL_FORWARD, value);
        return true;
    case QUORVEL_STOP:
        SendTransportToClients(TRANSPORT_STOP, value);
        LightButton(QUORVEL_STOP, value);
        return true;
    case QUORVEL_PLAY:
        if (value > 0)
            SendTransportToClients(TRANSPORT_PLAY, 1.0f);
        return true;
    case QUORVEL_LOOP:
        if (value > 0) {
            // Flipped before sending, so the client is told the new state. A client's report
            // overwrites it, so after a reported 1 the next press sends 0.
            m_LoopState = !m_LoopState;
            SendTransportToClients(TRANSPORT_LOOP, m_LoopState ? 1.0f : 0.0f);
        }
        return true;
    case QUORVEL_RECORD:
        if (value > 0) {
            m_RecordState = !m_RecordState;
            SendTransportToClients(TRANSPORT_RECORD, m_RecordState ? 1.0f : 0.0f);
        }
        return true;
    case QUORVEL_TEMPO: SendTransportToClients(TRANSPORT_TEMPO, value); return true;
    case QUORVEL_STARTUP_VIEW: device.RefreshStartupView(); return false;
    case QUORVEL_DIAL_TOUCH:
        // Touch and release both end the mode, but only a touch latches. The latch then blocks the
        // mode until the mode button sends 0.
        m_ScrollWheelMode = false;
        if (value > 0)
            m_ScrollWheelLatch = true;
        return false;
    case QUORVEL_DIAL: return ProcessDial(device, value);
    case QUORVEL_SCROLL_WHEEL:
        if (value == 0) {
            m_ScrollWheelLatch = false;
            m_ScrollWheelMode = false;
        } else if (!m_ScrollWheelLatch) {
            m_ScrollWheelMode = true;
        }
        return false;
    default: return true;
    }
}

bool QuorvelServer::ProcessDial(const QuorvelDevice& device, float value)
{
    if (m_ScrollWheelMode) {
        SendMouseWheelEvent(WheelSteps(value));
        return false;
    }
    if (m_ScrollWheelLatch)
        return true;
    // The compact controller's wheel also moves through its pages and presets.
    return device.GetInstance().GetClass().GetGUID() == Quorvel::GUID(QJ_COMPACT_GUID);
}

void QuorvelServer::SendMouseWheelEvent(int amount)
{
    // A turn of 0.7 truncates to 0 and posts nothing; the fraction is not carried over.
    if (amount != 0)
        Platform::PostScrollWheelEvent(Platform::ScrollUnit::Pixel, amount);
}
