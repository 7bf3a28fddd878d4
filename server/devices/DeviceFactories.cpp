// The factory point of every device class: where a class makes the device object of
// its model's driver.
#include "server/devices/MorvaClass.h"
#include "server/devices/QJCompact.h"
#include "server/devices/QJMkII.h"
#include "server/devices/SolvaneKeyboard.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/TrovexQJ.h"
#include "server/devices/UsbModelClasses.h"
#include "server/devices/VekClasses.h"
#include "server/devices/heliotrax/Heliotrax.h"
#include "server/devices/morva/Morva.h"
#include "server/devices/solvane/Solvane.h"
#include "server/devices/iPhone.h"
#include "server/devices/iPhoneClass.h"
#include "server/devices/kestrum/Vek25FaderQuorvelDevice.h"
#include "server/devices/kestrum/VekEncoderQuorvelDevice.h"
#include "server/devices/kestrum/VekFaderBootloaderDevice.h"
#include "server/devices/kestrum/VekFaderQuorvelDevice.h"

// The caller owns the returned object, as with each factory here: DeviceInstance::CreateDevice
// puts the pointer in a unique_ptr, runs its beforeOpen callback and then calls Open. A factory
// therefore only constructs; opening the device here would put the callback too late.
QuorvelDevice* TrovexQJClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                           ViewWindow& window) const
{
    // A plain new throws when memory runs out and never gives null, so null stays free to mean a
    // model without a driver.
    return new TrovexQJQuorvelDevice(instance, server, window);
}

// The knob-only variant is the first-generation device in its knob-only form.
QuorvelDevice* TrovexVunoQJClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                               ViewWindow& window) const
{
    return new VunoQJQuorvelDevice(instance, server, window);
}

// The instance passed in is the caller's own object and may go before the device does, so the
// device has to work on a copy of it.
QuorvelDevice* QJCompactClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                            ViewWindow& window) const
{
    return new QJCompactQuorvelDevice(instance, server, window);
}

QuorvelDevice* QJMkIIClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                         ViewWindow& window) const
{
    // The one constructor call here with a fourth argument. It is fixed to false for each device
    // of this class; VunoMkIIClass does not vary it but makes a device type of its own.
    return new QJMkIIQuorvelDevice(instance, server, window, false);
}

QuorvelDevice* VunoMkIIClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                           ViewWindow& window) const
{
    return new VunoMkIIQuorvelDevice(instance, server, window);
}

// Separate from SolvaneClass, which has its own registry entry and device type, so a change to
// this factory leaves that model alone.
QuorvelDevice* SolvaneKeyboardClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                  ViewWindow& window) const
{
    return new SolvaneKeyboardQuorvelDevice(instance, server, window);
}

// The Kestrum keyboard: each fader class makes the fader device of its key count, each
// encoder class the encoder device of its size, the bootloader class the bootloader.
QuorvelDevice* Vek49FaderClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                            ViewWindow& window) const
{
    return new Vek49FaderQuorvelDevice(instance, server, window);
}

// A keyboard's faders and encoders come from different classes and so become two device objects.
// DeviceInstance::GetPhysicalName is what gives both the same unit name.
QuorvelDevice* Vek25FaderClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                            ViewWindow& window) const
{
    return new Vek25FaderQuorvelDevice(instance, server, window);
}

QuorvelDevice* Vek61FaderClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                            ViewWindow& window) const
{
    return new Vek61FaderQuorvelDevice(instance, server, window);
}

// The class name carries no size, but the device made is the Vek49 one; sizes 25 and 61 have
// encoder classes of their own below.
QuorvelDevice* VekEncoderClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                            ViewWindow& window) const
{
    return new Vek49EncoderQuorvelDevice(instance, server, window);
}

QuorvelDevice* Vek25EncoderClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                              ViewWindow& window) const
{
    return new Vek25EncoderQuorvelDevice(instance, server, window);
}

QuorvelDevice* Vek61EncoderClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                              ViewWindow& window) const
{
    return new Vek61EncoderQuorvelDevice(instance, server, window);
}

// A unit in its bootloader takes the same path as a playing one, constructed, announced through
// beforeOpen and then opened, so its device type must derive from QuorvelDevice too.
QuorvelDevice* VekFaderBootloaderClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                                    ViewWindow& window) const
{
    return new VekFaderBootloaderDevice(instance, server, window);
}

QuorvelDevice* MorvaClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window) const
{
    // When a device constructor throws, new frees the memory and the exception leaves before
    // beforeOpen has run, so nothing has been announced and nothing needs closing.
    return new MorvaQuorvelDevice(instance, server, window);
}

QuorvelDevice* SolvaneClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server, ViewWindow& window) const
{
    return new SolvaneQuorvelDevice(instance, server, window);
}

// Making a device leaves the class object unchanged, and a second call gives another independent
// device, not the first one again.
QuorvelDevice* HeliotraxClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                            ViewWindow& window) const
{
    return new HeliotraxQuorvelDevice(instance, server, window);
}

// The phone app may name itself later. That name goes to the device's own copy of the instance, so
// the alias passed in here keeps its old value.
QuorvelDevice* iPhoneClass::CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                         ViewWindow& window) const
{
    return new iPhoneQuorvelDevice(instance, server, window);
}
