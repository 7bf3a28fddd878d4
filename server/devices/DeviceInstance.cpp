/*
 * Orders and compares detected units, derives names from their alias and turns a unit into an
 * opened device. Ordering and equality read the output port at each call through GetKey, so a port
 * that opens or closes in between changes the result.
 */
#include "server/devices/DeviceInstance.h"

#include "midi/FileSystem.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"

#include <memory>

namespace {

// Spaces around the word stay: "Vek (Faders)" becomes "Vek " with its trailing space.
void RemoveFirst(std::string& text, const char* word)
{
    const std::size_t at = text.find(word);
    if (at != std::string::npos)
        text.erase(at, std::char_traits<char>::length(word));
}

} // namespace

DeviceInstance::DeviceInstance(const IDeviceClass& deviceClass, MIDI::Output* output, const std::string& alias)
    : deviceClass(&deviceClass), quorvelOutput(output), alias(alias)
{
}

// Sorted example: handle 7 closed, handle 7 open, then a standalone unit with handle 3.
bool DeviceInstance::Key::operator<(const Key& other) const
{
    if (standalone != other.standalone)
        return other.standalone;
    if (deviceHandle != other.deviceHandle)
        return deviceHandle < other.deviceHandle;
    return !open && other.open;
}

DeviceInstance::Key DeviceInstance::GetKey() const
{
    Key key;
    key.standalone = deviceClass->CanStandalone();
    // Without an output the key keeps handle 0 and counts as closed.
    if (quorvelOutput) {
        key.deviceHandle = quorvelOutput->GetDeviceHandle();
        key.open = quorvelOutput->IsOpen();
    }
    return key;
}

bool DeviceInstance::operator==(const DeviceInstance& other) const
{
    if (deviceClass != other.deviceClass)
        return false;
    // The standalone flag is not compared, since it comes from the class, already known to be the
    // same.
    const Key a = GetKey(), b = other.GetKey();
    return a.deviceHandle == b.deviceHandle && a.open == b.open;
}

std::string DeviceInstance::GetPhysicalName() const
{
    std::string name = alias;
    RemoveFirst(name, "(Encoders)");
    RemoveFirst(name, "(Faders)");
    return name;
}

std::string DeviceInstance::GetFolderName() const
{
    // The alias comes from the MIDI service, where anyone may name a port: it must not
    // climb out of the support folder or end early at a NUL.
    std::string name;
    for (char c : alias)
        name += c == '\0' ? ' ' : PathSafeChar(c);
    // One underscore per character: ".." becomes "__", and an empty name "_".
    if (name.empty() || name == "." || name == "..")
        name.replace(0, name.size(), std::string(name.empty() ? 1 : name.size(), '_'));
    return name;
}

bool DeviceInstance::IsOSUpToDate() const
{
    return !FileExists(deviceClass->GetOSUpdateResource("OS.syx")) || deviceClass->IsFirmwareUpToDate(firmwareVersion);
}

QuorvelDevice* DeviceInstance::CreateDevice(QuorvelServer& server, ViewWindow& window,
                                            const std::function<void()>& beforeOpen) const
{
    std::unique_ptr<QuorvelDevice> device(deviceClass->CreateDevice(*this, server, window));
    if (!device)
        return nullptr;
    // Runs outside the try: if it throws, the unopened device is deleted without a Close.
    if (beforeOpen)
        beforeOpen();
    try {
        device->Open();
    } catch (...) {
        device->Close(false);
        throw;
    }
    // Until here the unique_ptr owns the device, so a failed Open deletes it after Close.
    return device.release();
}
