/*
 * Builds the slot table as a list of resources and has ResourceFile::Build turn it into the file's
 * bytes. Put and Field make the fixed-width pieces, Thing joins them into a slot's component
 * resource, and BuildShipped lists strings, code, components and icon. The header's offsets hold
 * only for this order and these sizes.
 */
#include "AudioUnits/AUSlotTable.h"

#include "platform/core/ResourceFile.h"

#include <string>

namespace AUSlotTable {
namespace {

using Platform::ResourceFile;

// The uint8_t casts keep a character above 127 from spreading its sign into the higher bytes.
constexpr std::uint32_t Code(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

constexpr std::uint32_t kString = Code("STR "), kThing = Code("thng"), kCode = Code("dlle"), kIcon = Code("ICN#");
constexpr std::int16_t kFirstId = 1000;  // slot i: name kFirstId + 2i, description kFirstId + 2i + 1
constexpr std::int16_t kCodeId = 1000, kIconId = 1000;
// What lies between the last description and the first component resource's length,
// less the code resource's own length field: the entry function's name, padded.
constexpr std::size_t kCodeSize = 12677;
constexpr std::size_t kPlatformCount = 3;

// Writes the highest byte first: Put(out, 0x00010000, 4) appends 00 01 00 00. More than 4 bytes
// would shift past the width of value.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

std::vector<std::uint8_t> Field(const std::string& text)
{
    // The length byte is 64 whatever the text, so a later edit in place need not touch it. Shorter
    // text is padded with spaces, longer text cut.
    std::vector<std::uint8_t> field{std::uint8_t(kFieldSize)};
    field.insert(field.end(), text.begin(), text.end());
    field.resize(1 + kFieldSize, ' ');
    return field;
}

std::vector<std::uint8_t> Thing(int slot)
{
    const auto id = std::int16_t(kFirstId + 2 * slot);
    std::vector<std::uint8_t> thing;
    Put(thing, Code(kNoType), 4);
    // Padded to three digits, so slot 7 becomes "Q007"; from slot 1000 the zero count would wrap.
    const std::string subtype = "Q" + std::string(3 - std::to_string(slot).size(), '0') + std::to_string(slot);
    for (char c : subtype)
        thing.push_back(std::uint8_t(c));
    Put(thing, Code(kManufacturer), 4);
    Put(thing, 0, 4);  // flags
    Put(thing, 0, 4);  // mask
    Put(thing, kCode, 4);
    Put(thing, std::uint16_t(kCodeId), 2);
    Put(thing, kString, 4);
    Put(thing, std::uint16_t(id), 2);  // name
    Put(thing, kString, 4);
    Put(thing, std::uint16_t(id + 1), 2);  // information: the description
    Put(thing, kIcon, 4);
    Put(thing, std::uint16_t(kIconId), 2);
    Put(thing, 0x00010000, 4);  // version
    Put(thing, 0, 4);           // registration flags
    Put(thing, 0, 2);           // icon family
    Put(thing, kPlatformCount, 4);
    // PowerPC, i386, x86_64, in the order of the header's offsets; only the last gets its type.
    // Three 12-byte entries bring the resource to 94 bytes, 98 with its length.
    for (std::uint8_t platform : {std::uint8_t(0), std::uint8_t(0), kX86_64}) {
        Put(thing, 0, 4);
        Put(thing, kCode, 4);
        Put(thing, std::uint16_t(kCodeId), 2);
        Put(thing, platform, 2);
    }
    return thing;
}

} // namespace

std::vector<std::uint8_t> BuildShipped()
{
    std::vector<ResourceFile::Resource> resources;
    for (int slot = 0; slot < kSlots; ++slot) {
        const auto id = std::int16_t(kFirstId + 2 * slot);
        resources.push_back({kString, id, Field("")});
        resources.push_back({kString, std::int16_t(id + 1), Field("Quorvel wrapper slot")});
    }
    // sizeof takes in the NUL: 21 bytes of name, then zeros up to kCodeSize.
    std::vector<std::uint8_t> code(kEntryName, kEntryName + sizeof kEntryName);
    code.resize(kCodeSize, 0);
    resources.push_back({kCode, kCodeId, code});
    for (int slot = 0; slot < kSlots; ++slot)
        resources.push_back({kThing, std::int16_t(kFirstId + 2 * slot), Thing(slot)});
    resources.push_back({kIcon, kIconId, {}});
    return ResourceFile::Build(resources);
}

} // namespace AUSlotTable
