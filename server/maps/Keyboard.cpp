/*
 * Sends a map's stored keyboard settings to the device, passing over negative fields.
 */
#include "server/maps/Keyboard.h"

#include "server/devices/QuorvelDevice.h"

void Keyboard::OnActivate(QuorvelDevice& device) const
{
    if (channel >= 0)
        device.SetKeyboardChannel(channel);
    // A stored 14 goes out as 3, and 0 as -11.
    if (transpose >= 0)
        device.SetKeyboardTranspose(transpose - TRANSPOSE_BIAS);
    if (aftertouch >= 0)
        device.SetKeyboardAftertouch(aftertouch > 0);
    if (curve >= 0)
        device.SetKeyboardCurve(curve);
    if (octave >= 0)
        device.SetKeyboardOctave(octave);
    device.RequestKeyboardState();
}
