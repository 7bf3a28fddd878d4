// The module's exported table, its lifecycle entries and discovery: the host finds the
// module's device by a MIDI identity exchange with the MIDI client program's
// "Quorvel Logic Mixer" port.
#include "DefaultAssignments.h"
#include "Feedback.h"
#include "MessageSender.h"
#include "ModuleTable.h"
#include "platform/plist/BundleInfo.h"

#include <cstdlib>
#include <string>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ControlSurface;

// The device's picture, built in from QuorvelMixer.png.
extern const std::uint8_t g_DevicePicture[];
extern const std::uint64_t g_DevicePictureSize;

namespace {

constexpr char kBundleIdentifier[] = "com.haldmere.logic.quorvelmixer";
constexpr char kLogicExpress[] = "com.apple.logic.express";
constexpr int kNotThisHost = 49;

// The reply of the MIDI client program's Logic mixer client: byte 13 tells it from the
// other mixer clients.
constexpr std::uint8_t kIdentityReply[15] = {0xF0, 0x66, 0x66, 0x06, 0x02, 0x41, 0x62, 0x01,
                                            0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0xF7};

const Picture kPicture{g_DevicePicture, g_DevicePictureSize};

const DeviceDescription kDescription{0, &kPicture, 0x10A9, "Haldmere", "Quorvel Mixer", 0, 0x81, {}, 1};

const char kInformation[] = "Quorvel Mixer, built " __DATE__ ". Copyright Haldmere. All rights reserved.";

std::uint16_t VersionOf(const std::string& text)
{
    const auto a = std::int16_t(std::atof(text.c_str()) * 10.0);
    return std::uint16_t((a / 10) * 256 + a % 10);
}

} // namespace

MODULE_EXPORT std::int32_t init_mod()
{
    const std::string bundle = Platform::FindBundleWithIdentifier(kBundleIdentifier);
    if (const auto version = Platform::BundleInfoString(bundle, "CFBundleShortVersionString"))
        modinfo.version = VersionOf(*version);
    CreateDefaultAssignList();
    // A program without a bundle, or a bundle without an identifier, is another host.
    const auto host = Platform::BundleInfoString(Platform::MainBundlePath(), "CFBundleIdentifier");
    return host && *host == kLogicExpress ? 0 : kNotThisHost;
}

MODULE_EXPORT std::int32_t init_dd(DDESCR* description)
{
    if (description != nullptr) {
        description->bytes[55] = 0;
        description->bytes[66] |= 0x50;
    }
    return 1;
}

MODULE_EXPORT std::int32_t init_dev()
{
    QuorvelMixer::SendConnectSysEx(true);
    return 0;
}

MODULE_EXPORT std::int32_t deinit_dev()
{
    QuorvelMixer::SendConnectSysEx(false);
    return 0;
}

MODULE_EXPORT std::int32_t scan(char channel, ScanMode mode)
{
    if (static_cast<signed char>(channel) > 0)
        return -1;
    switch (mode) {
    case SCAN_REQUEST: QuorvelMixer::SendMessage({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}); return 100;
    case SCAN_REPLY: {
        std::uint8_t reply[sizeof kIdentityReply] = {};
        const std::int16_t count = QuorvelMixer::Host().receive(reply, sizeof reply, 0);
        // Only a whole reply can match: a short read leaves nothing to compare.
        if (count != std::int16_t(sizeof reply) ||
            QuorvelMixer::Host().compareBytes(reply, kIdentityReply, sizeof reply) != 0)
            return 0;
        DeviceState*** current = QuorvelMixer::Host().currentDevice;
        if (current != nullptr && *current != nullptr && **current != nullptr) {
            std::uint8_t* state = (**current)->bytes;
            state[50] = 0;
            state[72] = 0;
            state[73] = 0;
            state[74] = 1;
            state[75] = 0;
        }
        return 1;
    }
    case SCAN_IDLE: return 0;
    default: return -2;
    }
}

MODULE_EXPORT const char* raw2item(RAWENTRY* entry, std::int16_t index)
{
    static const char kEmpty[] = "";
    if (entry == nullptr || entry->bytes[8] != 'r')
        return kEmpty;
    const std::uint8_t* item = QuorvelMixer::Host().item(index);
    if (item == nullptr || entry->bytes[0] != item[3])
        return kEmpty;
    return QuorvelMixer::Host().rawToItem(entry, index);
}

MODULE_EXPORT std::int32_t item2raw(RAWENTRY*, std::int16_t)
{
    return 1;
}

MODULE_EXPORT std::int32_t get_midi()
{
    return 0;
}

MODULE_EXPORT std::int32_t transfer()
{
    return 1;
}

// C linkage from its declaration in ModuleTable.h.
__attribute__((visibility("default"))) ModuleInfo modinfo = [] {
    ModuleInfo info{};
    info.version = 1;
    info.signature[0] = 0x23;
    info.signature[1] = 0x03;
    info.signature[2] = 0x72;
    info.signature[3] = 0x09;
    info.description = &kDescription;
    info.one = 1;
    info.services = nullptr;
    info.information = kInformation;
    info.init_dd = init_dd;
    info.init_dev = init_dev;
    info.item2raw = item2raw;
    info.raw2item = raw2item;
    info.get_midi = get_midi;
    info.transfer = transfer;
    info.scan = scan;
    info.init_mod = init_mod;
    info.deinit_dev = deinit_dev;
    info.SendFeedback = SendFeedback;
    return info;
}();
