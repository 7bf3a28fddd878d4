#pragma once
// A property-list dictionary (an Info.plist, a list of plug-ins) read from XML or binary
// data. Each object owns its tree; copies are deep. Not shared between threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class PropertyList {
public:
    ~PropertyList();
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // An empty dictionary.
    static std::unique_ptr<PropertyList> CreateDictionary();
    // The dictionary in the data (XML or binary); null when the data is not a
    // property list or its top level is not a dictionary.
    static std::unique_ptr<PropertyList> Parse(const std::string& data);
    // Parse of the whole file (paths under /Applications and /Library are taken under
    // the system root); null when it cannot be read.
    static std::unique_ptr<PropertyList> ReadFile(const std::string& path);

    std::unique_ptr<PropertyList> Copy() const;

    bool HasKey(const std::string& key) const;
    // The value of a string entry; nothing when the key is absent or not a string.
    std::optional<std::string> GetString(const std::string& key) const;
    void SetString(const std::string& key, const std::string& value);
    void SetBool(const std::string& key, bool value);
    // A boolean entry; nothing when absent or of another type.
    std::optional<bool> GetBool(const std::string& key) const;
    // An integer entry (64 bits, signed); nothing when absent or of another type.
    std::optional<std::int64_t> GetInteger(const std::string& key) const;
    void SetInteger(const std::string& key, std::int64_t value);
    // Whether the entry is an array.
    bool IsArray(const std::string& key) const;
    // An array entry whose items are all integers; nothing otherwise.
    std::optional<std::vector<std::int64_t>> GetIntegerArray(const std::string& key) const;
    void SetIntegerArray(const std::string& key, const std::vector<std::int64_t>& values);
    void Remove(const std::string& key);

    std::string ToXML() const;
    // Writes the XML form; false when the file cannot be written.
    bool WriteFile(const std::string& path) const;

private:
    explicit PropertyList(void* node) : m_Node(node) {}
    void* m_Node;  // the library's dictionary node
};

} // namespace Platform
