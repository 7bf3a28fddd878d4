#pragma once
// A control map as a document: which client and device class it was made for, its type
// and browser hint, every control of every page in the device's row order, and the
// keyboard settings of keyboard controllers. Maps are written through this interface and
// read back through it; CVSTXMLFile is its XML form on disk. SaveMapping and LoadMapping
// move a Mapping into and out of a document.
//
// Thread contract: a document belongs to the thread that made it (the server thread for
// maps, the main thread for the shell's map commands).
#include "SDK/include/GUID.h"

#include <string>

class Control;
class IDeviceClass;
class Mapping;
struct Keyboard;
enum eMappingType : int;

// Called for every named control of a document with its short name and whether the row
// that holds its position is continuous.
class IControlCallback {
public:
    virtual ~IControlCallback() = default;
    virtual void OnControl(const std::string& shortName, bool continuous) = 0;
};

class IQuorvelFile {
public:
    // A new empty XML document; the caller deletes it.
    static IQuorvelFile* Create();

    virtual ~IQuorvelFile() = default;

    // Writing, in document order.
    virtual void SetClientGUID(const Quorvel::GUID& guid) = 0;
    virtual void SetDeviceGUID(const Quorvel::GUID& guid) = 0;
    virtual void SetType(eMappingType type) = 0;
    virtual void SetBrowserHint(int hint) = 0;
    // Opens a group inside the current one; it becomes current until EndGroup.
    virtual void StartGroup(const std::string& name) = 0;
    virtual void AddControl(const Control& control) = 0;
    virtual void EndGroup() = 0;
    virtual void WriteKeyboard(const Keyboard& keyboard) = 0;
    // False when the file cannot be written; what was on disk before is kept then.
    virtual bool WriteToFile(const std::string& path) const = 0;

    // Reading. False when the file cannot be read, is no control map or is cut short;
    // GetError then names the file and the reason, and the document is left as it was.
    virtual bool ReadFromFile(const std::string& path) = 0;
    virtual Quorvel::GUID GetClientGUID() const = 0;
    virtual Quorvel::GUID GetDeviceGUID() const = 0;
    virtual int GetType(eMappingType defaultType) const = 0;
    // -1 when the document has none.
    virtual int GetBrowserHint() const = 0;
    // The control of the index-th control element, made for the mapping.
    virtual Control ReadIndexedControl(Mapping& mapping, int index) const = 0;
    virtual int GetNumControls() const = 0;
    // Copies each keyboard setting the document has; the others stay.
    virtual void ReadKeyboard(Keyboard& keyboard) const = 0;
    virtual bool ForEachControl(IControlCallback& callback) const = 0;
    // Why the last read or write failed, naming the file; "" after a success.
    virtual std::string GetError() const = 0;

    // Writes up to count controls from index on as the group "Page <page + 1> <rowName>";
    // false when no controls remain after it.
    static bool WriteGroup(const char* rowName, int page, const Mapping& mapping, IQuorvelFile& file, int& index,
                           int count);
};

// Writes the map into the document: GUIDs, type, hint, every page through the device
// class's rows, and the keyboard when the class has an editable one.
void SaveMapping(IQuorvelFile& file, const Mapping& mapping, const Quorvel::GUID& client,
                 const IDeviceClass* deviceClass);
// Lays the document's controls onto the map. Unless force, a document made for an
// incompatible client is refused (false) and the map is left untouched.
bool LoadMapping(Mapping& mapping, const Quorvel::GUID& client, const IDeviceClass* deviceClass,
                 const IQuorvelFile& file, bool force);
// Whether a map made for the file's client may serve this client.
bool GUIDsAreCompatible(const Quorvel::GUID& client, const Quorvel::GUID& file);
