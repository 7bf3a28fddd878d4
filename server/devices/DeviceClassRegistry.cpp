/*
 * Builds the list of supported models and finds the class a GUID belongs to. CreateClasses gives
 * the caller a vector that owns the class objects; ClassForGUID borrows such a vector and returns
 * a pointer into it, valid only while those objects live. Order matters to the lookup, which takes
 * the first match and otherwise a fixed index.
 */
#include "server/devices/DeviceClassRegistry.h"

#include "server/devices/MorvaClass.h"
#include "server/devices/TrovexClasses.h"
#include "server/devices/UsbModelClasses.h"
#include "server/devices/VekClasses.h"
#include "server/devices/iPhoneClass.h"

namespace {

// Swaps the byte order: 0x11223344 becomes 0x44332211.
std::uint32_t Reversed(std::uint32_t word)
{
    return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

} // namespace

std::vector<std::unique_ptr<IDeviceClass>> DeviceClassRegistry::CreateClasses()
{
    std::vector<std::unique_ptr<IDeviceClass>> classes;
    classes.push_back(std::make_unique<SolvaneClass>());
    // Has to stay second: index 1 is FALLBACK_CLASS, the answer for a GUID that no class matches.
    classes.push_back(std::make_unique<TrovexQJClass>());
    classes.push_back(std::make_unique<TrovexVunoQJClass>());
    classes.push_back(std::make_unique<QJCompactClass>());
    classes.push_back(std::make_unique<QJMkIIClass>());
    classes.push_back(std::make_unique<VunoMkIIClass>());
    classes.push_back(std::make_unique<MorvaClass>());
    classes.push_back(std::make_unique<iPhoneClass>());
    classes.push_back(std::make_unique<SolvaneKeyboardClass>());
    classes.push_back(std::make_unique<HeliotraxClass>());
    classes.push_back(std::make_unique<Vek49FaderClass>());
    classes.push_back(std::make_unique<Vek25FaderClass>());
    classes.push_back(std::make_unique<Vek61FaderClass>());
    classes.push_back(std::make_unique<VekEncoderClass>());
    classes.push_back(std::make_unique<Vek25EncoderClass>());
    classes.push_back(std::make_unique<Vek61EncoderClass>());
    classes.push_back(std::make_unique<VekFaderBootloaderClass>());
    return classes;
}

const IDeviceClass* DeviceClassRegistry::ClassForGUID(const std::vector<std::unique_ptr<IDeviceClass>>& classes,
                                                      const Quorvel::GUID& guid)
{
    for (const auto& deviceClass : classes) {
        const Quorvel::GUID own = deviceClass->GetGUID();
        // words[0] and words[1] take no part. Both compared words must match in the same byte
        // order; one straight and one swapped is no match.
        if ((own.words[2] == guid.words[2] && own.words[3] == guid.words[3]) ||
            (Reversed(own.words[2]) == guid.words[2] && Reversed(own.words[3]) == guid.words[3]))
            return deviceClass.get();
    }
    return classes.size() > std::size_t(FALLBACK_CLASS) ? classes[FALLBACK_CLASS].get() : nullptr;
}
