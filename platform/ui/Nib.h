#pragma once
// Window builders ("nibs"): a named function that creates the controls of a window and
// connects each to its owner's outlet of the same name. Owners keep their controls as
// members; the table of outlets lets tests and the builder reach them by name.
//
// Thread contract: main thread only.
#include <functional>
#include <map>
#include <string>
#include <typeindex>

namespace Platform {

class NibOwner {
public:
    virtual ~NibOwner() = default;
    NibOwner() = default;
    NibOwner(const NibOwner&) = delete;
    NibOwner& operator=(const NibOwner&) = delete;

    // Connects the outlet name to an object the owner keeps (not owned here).
    template <class T>
    void Connect(const std::string& name, T* object)
    {
        outlets.insert_or_assign(name, Entry{std::type_index(typeid(T)), object});
    }
    // The object connected under that name; null without one or for another type.
    template <class T>
    T* Outlet(const std::string& name) const
    {
        const auto it = outlets.find(name);
        if (it == outlets.end() || it->second.type != std::type_index(typeid(T)))
            return nullptr;
        return static_cast<T*>(it->second.object);
    }
    bool HasOutlet(const std::string& name) const { return outlets.count(name) != 0; }

private:
    struct Entry {
        std::type_index type;
        void* object;
    };
    std::map<std::string, Entry> outlets;
};

using NibBuilder = std::function<void(NibOwner& owner)>;

// Makes a nib known under a name (a later registration replaces the earlier one).
void RegisterNib(const std::string& name, NibBuilder builder);
// Builds the named nib for the owner; false, doing nothing, when no such nib exists.
bool LoadNib(const std::string& name, NibOwner& owner);
// Tests: the named nib counts as missing (or present again).
void SetNibMissingForTesting(const std::string& name, bool missing);

} // namespace Platform
