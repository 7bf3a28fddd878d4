#pragma once
// The aliases of the USB units, one names file per USB type in the user support folder
// ("<type name>Names.ini"): lines of a location ID in signed decimal, "=", the alias.
// A unit keeps its alias for as long as it stays in the same socket; a new one is named
// after its type with the next number ("Solvane 1", "Solvane 2").
//
// Thread contract: a NameMap is a short-lived local of one lookup on the server thread;
// nothing is shared between lookups.
#include <map>
#include <string>

class NameMap {
public:
    // Reads the type's names file when there is one; File::Read's GeneralError when it
    // exists but cannot be read.
    NameMap(const std::string& typeName, const std::string& supportDir);
    // Writes the file back when it changed and Save has not; errors are ignored.
    ~NameMap();
    NameMap(const NameMap&) = delete;
    NameMap& operator=(const NameMap&) = delete;

    // The alias for a key; a new key gets "<type name> <entries before it + 1>".
    std::string GetName(const std::string& key, const std::string& typeName);
    // Adds the key or replaces its alias.
    void SetName(const std::string& key, const std::string& name);
    // Writes the file back now when it changed; GeneralError when it cannot be written.
    void Save();

    const std::string& Path() const { return m_Path; }

private:
    std::map<std::string, std::string> m_Names;  // byte-wise key order
    std::string m_Path;
    bool m_Dirty = false;
};
