#include "platform/plist/PropertyList.h"

#include "platform/core/RegularFile.h"
#include "platform/core/SystemRoot.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>

namespace Platform {
namespace {

plist_t Node(void* node)
{
    return static_cast<plist_t>(node);
}

} // namespace

PropertyList::~PropertyList()
{
    plist_free(Node(m_Node));
}

std::unique_ptr<PropertyList> PropertyList::CreateDictionary()
{
    return std::unique_ptr<PropertyList>(new PropertyList(plist_new_dict()));
}

std::unique_ptr<PropertyList> PropertyList::Parse(const std::string& data)
{
    if (data.empty() || data.size() > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(data.data(), std::uint32_t(data.size()), &root);
    if (!root)
        return nullptr;
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return nullptr;
    }
    return std::unique_ptr<PropertyList>(new PropertyList(root));
}

std::unique_ptr<PropertyList> PropertyList::ReadFile(const std::string& path)
{
    // Only a regular file: a bundle's Info.plist may be a FIFO that nobody writes to.
    const std::optional<std::string> data = ReadRegularFile(ResolveSystemPath(path));
    if (!data)
        return nullptr;
    return Parse(*data);
}

std::unique_ptr<PropertyList> PropertyList::Copy() const
{
    // Through the binary form rather than the library's node copy: that copy duplicates a
    // string only up to its first NUL but keeps the whole length, so reading the copied
    // string ran past its buffer.
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(Node(m_Node), &binary, &length);
    plist_t copy = nullptr;
    if (binary)
        plist_from_bin(binary, length, &copy);
    plist_to_bin_free(binary);
    return std::unique_ptr<PropertyList>(new PropertyList(copy ? copy : plist_new_dict()));
}

bool PropertyList::HasKey(const std::string& key) const
{
    return plist_dict_get_item(Node(m_Node), key.c_str()) != nullptr;
}

std::optional<std::string> PropertyList::GetString(const std::string& key) const
{
    plist_t item = plist_dict_get_item(Node(m_Node), key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(item, &length);
    return text ? std::string(text, std::size_t(length)) : std::string();
}

void PropertyList::SetString(const std::string& key, const std::string& value)
{
    plist_dict_set_item(Node(m_Node), key.c_str(), plist_new_string(value.c_str()));
}

void PropertyList::SetBool(const std::string& key, bool value)
{
    plist_dict_set_item(Node(m_Node), key.c_str(), plist_new_bool(value ? 1 : 0));
}

std::optional<bool> PropertyList::GetBool(const std::string& key) const
{
    plist_t item = plist_dict_get_item(Node(m_Node), key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_BOOLEAN)
        return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(item, &value);
    return value != 0;
}

namespace {

std::optional<std::int64_t> IntegerOf(plist_t item)
{
    if (!item || plist_get_node_type(item) != PLIST_UINT)
        return std::nullopt;
    // The library keeps every integer in 64 bits; a negative one in two's complement.
    std::uint64_t bits = 0;
    plist_get_uint_val(item, &bits);
    return std::int64_t(bits);
}

} // namespace

std::optional<std::int64_t> PropertyList::GetInteger(const std::string& key) const
{
    return IntegerOf(plist_dict_get_item(Node(m_Node), key.c_str()));
}

void PropertyList::SetInteger(const std::string& key, std::int64_t value)
{
    plist_dict_set_item(Node(m_Node), key.c_str(), plist_new_uint(std::uint64_t(value)));
}

bool PropertyList::IsArray(const std::string& key) const
{
    plist_t item = plist_dict_get_item(Node(m_Node), key.c_str());
    return item && plist_get_node_type(item) == PLIST_ARRAY;
}

std::optional<std::vector<std::int64_t>> PropertyList::GetIntegerArray(const std::string& key) const
{
    plist_t item = plist_dict_get_item(Node(m_Node), key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_ARRAY)
        return std::nullopt;
    std::vector<std::int64_t> values;
    for (std::uint32_t i = 0; i < plist_array_get_size(item); ++i) {
        const std::optional<std::int64_t> value = IntegerOf(plist_array_get_item(item, i));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

void PropertyList::SetIntegerArray(const std::string& key, const std::vector<std::int64_t>& values)
{
    plist_t array = plist_new_array();
    for (std::int64_t value : values)
        plist_array_append_item(array, plist_new_uint(std::uint64_t(value)));
    plist_dict_set_item(Node(m_Node), key.c_str(), array);
}

void PropertyList::Remove(const std::string& key)
{
    if (HasKey(key))
        plist_dict_remove_item(Node(m_Node), key.c_str());
}

std::string PropertyList::ToXML() const
{
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(Node(m_Node), &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    plist_to_xml_free(xml);
    return out;
}

bool PropertyList::WriteFile(const std::string& path) const
{
    std::ofstream out(ResolveSystemPath(path), std::ios::binary | std::ios::trunc);
    out << ToXML();
    out.close();
    return bool(out);
}

} // namespace Platform
