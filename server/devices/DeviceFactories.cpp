// The factory point of every device class: where a class makes the device object of
// its model's driver. A model without a driver yet makes none, so its units are found
// and identified but get no device; each driver replaces its class's entry here with
// one that builds its device.
#include "server/devices/MorvaClass.h"
#include "server/devices/QJCompact.h"
#include "server/devices/QJMkII.h"
#include "server/devices/SolvaneKeyboard.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/TrovexQJ.h"
#include "server/devices/UsbModelClasses.h"
#include "server/devices/VekClasses.h"
#include "server/devices/iPhone.h"
#include "server/devices/iPhoneClass.h"

#define QUORVEL_NO_DRIVER_YET(Class)                                                              \
    QuorvelDevice* Class::CreateDevice(const DeviceInstance&, QuorvelServer&, ViewWindow&) const \
    {                                                                                             \
        return nullptr;                                                                           \
    }

QUORVEL_NO_DRIVER_YET(SolvaneClass)
QUORVEL_NO_DRIVER_YET(MorvaClass)
QUORVEL_NO_DRIVER_YET(HeliotraxClass)
QUORVEL_NO_DRIVER_YET(Vek49FaderClass)
QUORVEL_NO_DRIVER_YET(Vek25FaderClass)
QUORVEL_NO_DRIVER_YET(Vek61FaderClass)
QUORVEL_NO_DRIVER_YET(VekEncoderClass)
QUORVEL_NO_DRIVER_YET(Vek25EncoderClass)
QUORVEL_NO_DRIVER_YET(Vek61EncoderClass)
QUORVEL_NO_DRIVER_YET(VekFaderBootloaderClass)

QuorvelDevice* TrovexQJClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                           ViewWindow& window) const
{
    return new TrovexQJQuorvelDevice(instance, server, window);
}

// The knob-only variant is the first-generation device in its knob-only form.
QuorvelDevice* TrovexVunoQJClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                               ViewWindow& window) const
{
    return new VunoQJQuorvelDevice(instance, server, window);
}

QuorvelDevice* QJCompactClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                            ViewWindow& window) const
{
    return new QJCompactQuorvelDevice(instance, server, window);
}

QuorvelDevice* QJMkIIClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                         ViewWindow& window) const
{
    return new QJMkIIQuorvelDevice(instance, server, window, false);
}

QuorvelDevice* VunoMkIIClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                           ViewWindow& window) const
{
    return new VunoMkIIQuorvelDevice(instance, server, window);
}

QuorvelDevice* SolvaneKeyboardClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                  ViewWindow& window) const
{
    return new SolvaneKeyboardQuorvelDevice(instance, server, window);
}

QuorvelDevice* iPhoneClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                         ViewWindow& window) const
{
    return new iPhoneQuorvelDevice(instance, server, window);
}
