#pragma once
// The wrapper component's slot table: its resource file registers 503 components, one
// per slot, and a used slot's name field carries the identity of the real unit the
// wrapper opens for it. The file's size and layout never change: the plug-in manager
// edits the fields in place at the offsets below, and the build writes the shipped
// file with every slot free.
//
// Layout (byte offsets from the start of the file): the resource header; per slot two
// string resources (name, then description: a 4-byte data length, a length byte and 64
// characters each); the code resource naming the entry function (the entry-point
// area); per slot its component resource ('thng': codes, four resource references,
// version, flags, icon family and three 12-byte platform entries) behind its 4-byte
// data length; an empty icon resource; the resource map.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AUSlotTable {

constexpr int kSlots = 503;
constexpr std::size_t kFieldSize = 64;          // a name or description field
constexpr std::size_t kHeaderAreaSize = 261;    // the header and the lengths before slot 0's name
constexpr std::size_t kEntryPointArea = 69675;  // up to the first slot's component resource
constexpr std::size_t kEntryPointAreaSize = 12680;
constexpr std::size_t kMapOffset = 131649;      // the rest: the resource map

constexpr std::size_t NameOffset(int slot) { return 261 + 138 * std::size_t(slot); }
constexpr std::size_t DescriptionOffset(int slot) { return 330 + 138 * std::size_t(slot); }
constexpr std::size_t TypeOffset(int slot) { return 82355 + 98 * std::size_t(slot); }
constexpr std::size_t SubtypeOffset(int slot) { return TypeOffset(slot) + 4; }
// The low bytes of the three platform types (PowerPC native, i386 native, x86_64 native).
constexpr std::size_t PowerPCOffset(int slot) { return 82424 + 98 * std::size_t(slot); }
constexpr std::size_t I386Offset(int slot) { return 82436 + 98 * std::size_t(slot); }
constexpr std::size_t X86_64Offset(int slot) { return 82448 + 98 * std::size_t(slot); }

constexpr std::uint8_t kPowerPC = 5, kI386 = 6, kX86_64 = 8;
// The manufacturer code of every slot's component.
constexpr char kManufacturer[] = "HLDa";
// The type of a disabled slot (and of a free one as shipped): no host looks for it.
constexpr char kNoType[] = "noAU";
constexpr char kEntryName[] = "AUQuorvelClientEntry";

// The shipped file: every slot free (its name 64 spaces, type "noAU", a subtype of its own).
std::vector<std::uint8_t> BuildShipped();

} // namespace AUSlotTable
