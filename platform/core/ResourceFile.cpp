#include "platform/core/ResourceFile.h"

#include "platform/core/RegularFile.h"
#include "platform/core/SystemRoot.h"

#include <algorithm>

namespace Platform {
namespace {

// The format's offsets reach 16 MB of data plus a map; nothing larger is a resource file.
constexpr std::uint64_t kLargestFile = 64ull << 20;
constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kDataStart = 256;  // after the header and the reserved system and application areas
constexpr std::uint32_t kMapHeaderSize = 28;
constexpr std::uint32_t kTypeEntrySize = 8;
constexpr std::uint32_t kReferenceSize = 12;

// Big-endian reads over a checked window of the file.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}
    bool Has(std::uint64_t offset, std::uint64_t length) const { return offset + length <= m_Bytes.size(); }
    std::uint32_t U8(std::uint64_t at) const { return m_Bytes[std::size_t(at)]; }
    std::uint32_t U16(std::uint64_t at) const { return U8(at) << 8 | U8(at + 1); }
    std::uint32_t U24(std::uint64_t at) const { return U8(at) << 16 | U16(at + 1); }
    std::uint32_t U32(std::uint64_t at) const { return U16(at) << 16 | U16(at + 2); }

private:
    const std::vector<std::uint8_t>& m_Bytes;
};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v >> 16);
    Put16(out, v);
}

void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

} // namespace

std::unique_ptr<ResourceFile> ResourceFile::Open(const std::string& path)
{
    // Only a regular file: a plug-in's resource file may be a FIFO that nobody writes to.
    const std::optional<std::string> text = ReadRegularFile(ResolveSystemPath(path), std::size_t(kLargestFile));
    if (!text || text->size() < kHeaderSize)
        return nullptr;
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());

    const Reader r(bytes);
    const std::uint64_t dataStart = r.U32(0), map = r.U32(4), dataLength = r.U32(8), mapLength = r.U32(12);
    if (!r.Has(dataStart, dataLength) || !r.Has(map, mapLength) || mapLength < kMapHeaderSize)
        return nullptr;
    const std::uint64_t typeList = map + r.U16(map + 24);
    if (!r.Has(typeList, 2))
        return nullptr;
    // Counts are stored less one: 0xFFFF in the type count means no types.
    const std::uint32_t types = (r.U16(typeList) + 1) & 0xFFFF;
    std::vector<Reference> refs;
    // Types may point into one list; together they still name no more references than the
    // map can hold, or a small file could ask for billions.
    const std::uint64_t mostReferences = mapLength / kReferenceSize;
    std::uint64_t total = 0;
    for (std::uint32_t t = 0; t < types; ++t) {
        const std::uint64_t entry = typeList + 2 + std::uint64_t(t) * kTypeEntrySize;
        if (!r.Has(entry, kTypeEntrySize))
            return nullptr;
        const std::uint32_t type = r.U32(entry);
        const std::uint32_t count = r.U16(entry + 4) + 1;
        const std::uint64_t list = typeList + r.U16(entry + 6);
        total += count;
        if (!r.Has(list, std::uint64_t(count) * kReferenceSize) || total > mostReferences)
            return nullptr;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t ref = list + std::uint64_t(i) * kReferenceSize;
            refs.push_back({type, std::int16_t(r.U16(ref)), r.U24(ref + 5)});
        }
    }
    return std::unique_ptr<ResourceFile>(new ResourceFile(std::move(bytes), std::uint32_t(dataStart), std::move(refs)));
}

int ResourceFile::Count(std::uint32_t type) const
{
    return int(std::count_if(m_Refs.begin(), m_Refs.end(), [&](const Reference& ref) { return ref.type == type; }));
}

std::optional<std::vector<std::uint8_t>> ResourceFile::Get(std::uint32_t type, int index) const
{
    if (index < 1)
        return std::nullopt;
    for (const Reference& ref : m_Refs)
        if (ref.type == type && --index == 0)
            return DataOf(ref);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ResourceFile::Find(std::uint32_t type, std::int16_t id) const
{
    for (const Reference& ref : m_Refs)
        if (ref.type == type && ref.id == id)
            return DataOf(ref);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ResourceFile::DataOf(const Reference& ref) const
{
    const Reader r(m_Bytes);
    const std::uint64_t at = std::uint64_t(m_DataStart) + ref.dataOffset;
    if (!r.Has(at, 4) || !r.Has(at + 4, r.U32(at)))
        return std::nullopt;
    const auto first = m_Bytes.begin() + std::ptrdiff_t(at + 4);
    return std::vector<std::uint8_t>(first, first + std::ptrdiff_t(r.U32(at)));
}

std::vector<std::uint8_t> ResourceFile::Build(const std::vector<Resource>& resources)
{
    std::vector<std::uint8_t> out(kDataStart, 0);
    std::vector<std::uint32_t> offsets;
    for (const Resource& res : resources) {
        offsets.push_back(std::uint32_t(out.size() - kDataStart));
        Put32(out, std::uint32_t(res.data.size()));
        out.insert(out.end(), res.data.begin(), res.data.end());
    }
    const std::uint32_t dataLength = std::uint32_t(out.size() - kDataStart);

    std::vector<std::uint32_t> types;
    for (const Resource& res : resources)
        if (std::find(types.begin(), types.end(), res.type) == types.end())
            types.push_back(res.type);

    std::vector<std::uint8_t> map(kMapHeaderSize - 4, 0);
    Put16(map, kMapHeaderSize);  // type list offset
    const std::size_t nameListField = map.size();
    Put16(map, 0);
    Put16(map, std::uint32_t(types.size()) - 1);
    std::uint32_t listOffset = 2 + std::uint32_t(types.size()) * kTypeEntrySize;
    for (std::uint32_t type : types) {
        const auto count = std::uint32_t(std::count_if(resources.begin(), resources.end(),
                                                       [&](const Resource& res) { return res.type == type; }));
        Put32(map, type);
        Put16(map, count - 1);
        Put16(map, listOffset);
        listOffset += count * kReferenceSize;
    }
    for (std::uint32_t type : types)
        for (std::size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type != type)
                continue;
            Put16(map, std::uint16_t(resources[i].id));
            Put16(map, 0xFFFF);  // no name
            Put32(map, offsets[i] & 0xFFFFFF);  // attributes 0, then the 24-bit data offset
            Put32(map, 0);
        }
    map[nameListField] = std::uint8_t(map.size() >> 8);
    map[nameListField + 1] = std::uint8_t(map.size());

    // The file's header, and its copy at the start of the map.
    const std::uint32_t mapStart = std::uint32_t(out.size());
    for (std::vector<std::uint8_t>* header : {&out, &map}) {
        Set32(*header, 0, kDataStart);
        Set32(*header, 4, mapStart);
        Set32(*header, 8, dataLength);
        Set32(*header, 12, std::uint32_t(map.size()));
    }
    out.insert(out.end(), map.begin(), map.end());
    return out;
}

} // namespace Platform
