#pragma once
// The control map document in XML (tinyxml): the root element "QuorvelFile" holding the
// client's and the device class's GUIDs, the type, the browser hint, the "Controls"
// group with one group per row of each page and one "Param" element per control, and
// the "Keyboard" element last. Writing replaces the file whole and atomically; reading
// refuses a file that is no control map, is cut short or is far larger than any map,
// naming the file.
//
// Thread contract: as IQuorvelFile.
#include "server/maps/IQuorvelFile.h"

#include <cstddef>
#include <memory>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

class CVSTXMLFile : public IQuorvelFile {
public:
    // The largest file read as a map. A full map of a client's 2048 parameters, each named
    // at full length, is about a megabyte; the factory maps are about a kilobyte.
    static constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;

    // The declaration and the root element; the root is the current element.
    CVSTXMLFile();
    ~CVSTXMLFile() override;
    CVSTXMLFile(const CVSTXMLFile&) = delete;
    CVSTXMLFile& operator=(const CVSTXMLFile&) = delete;

    void SetClientGUID(const Quorvel::GUID& guid) override;
    void SetDeviceGUID(const Quorvel::GUID& guid) override;
    void SetType(eMappingType type) override;
    void SetBrowserHint(int hint) override;
    void StartGroup(const std::string& name) override;
    void AddControl(const Control& control) override;
    void EndGroup() override;
    void WriteKeyboard(const Keyboard& keyboard) override;
    bool WriteToFile(const std::string& path) const override;

    bool ReadFromFile(const std::string& path) override;
    Quorvel::GUID GetClientGUID() const override;
    Quorvel::GUID GetDeviceGUID() const override;
    int GetType(eMappingType defaultType) const override;
    int GetBrowserHint() const override;
    Control ReadIndexedControl(Mapping& mapping, int index) const override;
    int GetNumControls() const override;
    void ReadKeyboard(Keyboard& keyboard) const override;
    bool ForEachControl(IControlCallback& callback) const override;
    std::string GetError() const override { return error; }

    // Collects copies of every "Param" element of a document, in document order.
    class NodeList;

private:
    void Reset();
    void WriteGUID(const char* name, const Quorvel::GUID& guid);
    Quorvel::GUID ReadGUID(const char* name) const;
    const TiXmlElement* Find(const char* elementName) const;
    TiXmlElement& Current() { return *elements.back(); }

    std::unique_ptr<TiXmlDocument> document;
    std::unique_ptr<NodeList> nodes;
    // The open groups; the last is the current element.
    std::vector<TiXmlElement*> elements;
    mutable std::string error;
};

// Depth first from first and its later siblings, each element before its children: the
// first element named elementName, or, when elementName is empty, the first whose
// "name" attribute is nameAttribute. Null when none.
const TiXmlElement* FindNodeRecurse(const std::string& nameAttribute, const TiXmlElement* first,
                                    const std::string& elementName);
