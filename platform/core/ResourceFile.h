#pragma once
// Classic resource files kept in a data fork (".rsrc"): a header, the resource data and
// a map of types and references. Opened read-only; every offset read from the file is
// checked against its size, so a damaged file yields nothing rather than a fault.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class ResourceFile {
public:
    struct Resource {
        std::uint32_t type;  // four characters, big-endian ('thng' = 0x74686E67)
        std::int16_t id;
        std::vector<std::uint8_t> data;
    };

    // The file's resources (paths under /Applications and /Library are taken under the
    // system root); null when it cannot be read or is not a resource file.
    static std::unique_ptr<ResourceFile> Open(const std::string& path);
    // The bytes of a resource file holding the resources, in their order (for tools and
    // test fixtures).
    static std::vector<std::uint8_t> Build(const std::vector<Resource>& resources);

    // How many resources of the type the file holds.
    int Count(std::uint32_t type) const;
    // The data of the index-th resource of the type, counted from 1; nothing when there
    // is no such resource or its data lies outside the file.
    std::optional<std::vector<std::uint8_t>> Get(std::uint32_t type, int index) const;
    // The data of the resource of that type and id; nothing when there is none.
    std::optional<std::vector<std::uint8_t>> Find(std::uint32_t type, std::int16_t id) const;

private:
    struct Reference {
        std::uint32_t type;
        std::int16_t id;
        std::uint32_t dataOffset;  // from the start of the resource data
    };

    std::optional<std::vector<std::uint8_t>> DataOf(const Reference& ref) const;

    ResourceFile(std::vector<std::uint8_t> bytes, std::uint32_t dataStart, std::vector<Reference> refs)
        : m_Bytes(std::move(bytes)), m_DataStart(dataStart), m_Refs(std::move(refs)) {}

    std::vector<std::uint8_t> m_Bytes;
    std::uint32_t m_DataStart;
    std::vector<Reference> m_Refs;  // in file order, types in the order of the type list
};

} // namespace Platform
