/*
 * Stores a control map as an XML document and reads it back. When writing, each setter appends an
 * element to the innermost open group, kept as a stack of elements with the root at the bottom,
 * and WriteToFile then prints the whole document. ReadFromFile parses into a separate document,
 * takes it over only if it is acceptable, and collects copies of the Param elements in document
 * order. Controls are then addressed by their position in that list, everything else by element
 * name. Controls added for writing do not enter the list, so the control getters need a successful
 * read first.
 */
#include "server/maps/CVSTXMLFile.h"

#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/Utf8Text.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/maps/Control.h"
#include "server/maps/Keyboard.h"
#include "server/maps/Mapping.h"
#include "server/maps/ParseXmlFile.h"

#include <tinyxml.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Written by Reset and demanded by ReadFromFile: changing it makes existing map files unreadable.
constexpr const char* kRoot = "QuorvelFile";
constexpr const char* kParam = "Param";

// Integer attributes: leading digits count, anything else leaves the default. GUID words
// may also have been written unsigned.
bool ReadInt(const TiXmlElement& element, const char* name, std::int32_t& out, bool word = false)
{
    const char* text = element.Attribute(name);
    if (!text)
        return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // A GUID word may reach 4294967295, other integers stop at 2147483647. The lower bound is the
    // same for both.
    const long long top = word ? std::numeric_limits<std::uint32_t>::max() : std::numeric_limits<std::int32_t>::max();
    // end == text means that no digits were found. Text after the digits is allowed, so "12abc"
    // reads as 12.
    if (end == text || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() || value > top)
        return false;
    // Going through uint32 keeps the 32 bits: 4294967295 becomes -1, and ReadGUID turns it back
    // into the same word.
    out = std::int32_t(std::uint32_t(value));
    return true;
}

bool ReadFloat(const TiXmlElement& element, const char* name, float& out)
{
    const char* text = element.Attribute(name);
    if (!text)
        return false;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // strtof accepts "inf" and "nan" and gives infinity for a number that is too large. These
    // count as unreadable and leave out as it was.
    if (end == text || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

int ReadIntOr(const TiXmlElement& element, const char* name, int fallback)
{
    // fallback is a copy that serves as the output: ReadInt overwrites it when the attribute is
    // good and otherwise leaves it to be returned.
    ReadInt(element, name, fallback);
    return fallback;
}

// Text for an attribute: well-formed UTF-8 whatever a client or the user gave (bytes
// that are not UTF-8 read as Latin-1), without the control characters XML cannot hold,
// so that every file written reads back.
std::string XmlText(const std::string& text)
{
    std::string xml;
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative there, compare below 0x20 and be lost.
    for (const char c : Utf8FromBytes(text))
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            xml += c;
    return xml;
}

// Enough digits that a float reads back to the same value.
std::string FloatText(float value)
{
    // Ample room: with nine digits the longest float text, with sign, point and exponent, takes
    // about 15 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

KeyEvent ReadKeyEvent(const TiXmlElement& element)
{
    KeyEvent key;
    key.code = ReadIntOr(element, "code", 0);
    key.character = ReadIntOr(element, "character", 0);
    key.modifiers = ReadIntOr(element, "modifiers", 0);
    key.scancode = ReadIntOr(element, "scancode", KeyEvent::NO_SCANCODE);
    return key;
}

// Ties an attribute name to a Keyboard member. Writing and reading both walk the same table, so a
// new field is added in one place and the names cannot drift apart.
struct KeyboardField {
    const char* name;
    int Keyboard::*field;
};

constexpr KeyboardField kKeyboardFields[] = {
    {"channel", &Keyboard::channel},     {"octave", &Keyboard::octave}, {"transpose", &Keyboard::transpose},
    {"aftertouch", &Keyboard::aftertouch}, {"curve", &Keyboard::curve},
};

std::string Describe(const TiXmlDocument& document)
{
    std::string text = document.ErrorDesc();
    // The row is 0 when the parser has no position for the error, and then no line is named.
    if (document.ErrorRow() > 0)
        text += " (line " + std::to_string(document.ErrorRow()) + ")";
    return text;
}

} // namespace

// Param elements -------------------------------------------------------------------------

class CVSTXMLFile::NodeList : public TiXmlVisitor {
public:
    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute*) override
    {
        // Clone makes a deep copy, key events included, which the list owns. The list therefore
        // does not depend on the lifetime of the document.
        if (element.ValueStr() == kParam)
            params.emplace_back(static_cast<TiXmlElement*>(element.Clone()));
        // True makes the visitor go down into the children, which is how a Param inside nested
        // groups is found.
        return true;
    }

    std::vector<std::unique_ptr<TiXmlElement>> params;
};

const TiXmlElement* FindNodeRecurse(const std::string& nameAttribute, const TiXmlElement* first,
                                    const std::string& elementName)
{
    // Searches depth first in document order: an element's children come before its next sibling,
    // and the first match wins. With an empty elementName the "name" attribute is compared
    // instead, and elements without one are passed over.
    for (const TiXmlElement* element = first; element; element = element->NextSiblingElement()) {
        const bool matches = elementName.empty() ? element->Attribute("name") && nameAttribute == element->Attribute("name")
                                                 : element->ValueStr() == elementName;
        if (matches)
            return element;
        if (const TiXmlElement* found = FindNodeRecurse(nameAttribute, element->FirstChildElement(), elementName))
            return found;
    }
    return nullptr;
}

IQuorvelFile* IQuorvelFile::Create()
{
    // Nothing here keeps the new object, so deleting it is up to the caller.
    return new CVSTXMLFile();
}

CVSTXMLFile::CVSTXMLFile()
{
    Reset();
}

// Defined here because NodeList is complete only in this file, and destroying the unique_ptr that
// holds it needs the full type.
CVSTXMLFile::~CVSTXMLFile() = default;

void CVSTXMLFile::Reset()
{
    document = std::make_unique<TiXmlDocument>();
    nodes = std::make_unique<NodeList>();
    // Linked before the root so that it is printed first. The document owns what is linked to it.
    document->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // The stack holds plain pointers into the document, so it has to be set anew whenever the
    // document is replaced.
    elements.assign(1, static_cast<TiXmlElement*>(document->LinkEndChild(new TiXmlElement(kRoot))));
}

// Writing -------------------------------------------------------------------------------

void CVSTXMLFile::WriteGUID(const char* name, const Quorvel::GUID& guid)
{
    auto* element = new TiXmlElement(name);
    const std::string base = name;
    // The last word goes under the bare name and the others under suffixes 3, 2 and 1; ReadGUID
    // relies on the same layout. Words above 2147483647 are written as negative numbers,
    // 4294967295 as -1, and read back to the same bits.
    element->SetAttribute(base, int(guid.words[3]));
    element->SetAttribute(base + "3", int(guid.words[2]));
    element->SetAttribute(base + "2", int(guid.words[1]));
    element->SetAttribute(base + "1", int(guid.words[0]));
    Current().LinkEndChild(element);
}

void CVSTXMLFile::SetClientGUID(const Quorvel::GUID& guid)
{
    WriteGUID("PlugID", guid);
}

void CVSTXMLFile::SetDeviceGUID(const Quorvel::GUID& guid)
{
    WriteGUID("DeviceID", guid);
}

void CVSTXMLFile::SetType(eMappingType type)
{
    auto* element = new TiXmlElement("Type");
    element->SetAttribute("Type", int(type));
    Current().LinkEndChild(element);
}

void CVSTXMLFile::SetBrowserHint(int hint)
{
    auto* element = new TiXmlElement("BrowserHint");
    element->SetAttribute("Value", hint);
    Current().LinkEndChild(element);
}

void CVSTXMLFile::StartGroup(const std::string& name)
{
    auto* group = new TiXmlElement("Group");
    group->SetAttribute("name", XmlText(name));
    // What is written from here on goes into this group until the matching EndGroup.
    elements.push_back(static_cast<TiXmlElement*>(Current().LinkEndChild(group)));
}

void CVSTXMLFile::EndGroup()
{
    // The root stays.
    if (elements.size() > 1)
        elements.pop_back();
}

void CVSTXMLFile::AddControl(const Control& control)
{
    auto* param = new TiXmlElement(kParam);
    // A control counts as assigned with a parameter or with keystrokes alone, so a control that
    // only types keys is saved too.
    const bool assigned = control.GetParamIndex() >= 0 || !control.GetKeystrokes().empty();
    // An unnamed or unassigned control still leaves an empty Param. Without it the later ones
    // would move up and be read back at the wrong index.
    if (control.GetName()[0] != '\0' && assigned) {
        param->SetAttribute("name", XmlText(control.GetOriginalName()));
        param->SetAttribute("shortName", XmlText(control.GetName()));
        param->SetAttribute("id", control.GetParamIndex());
        param->SetAttribute("intStep", Control::Truncate(control.GetStep()));
        param->SetAttribute("intMax", control.GetInfo().max);
        param->SetAttribute("intMin", control.GetInfo().min);
        param->SetAttribute("high", Control::Truncate(control.GetHigh()));
        param->SetAttribute("low", Control::Truncate(control.GetLow()));
        // The step is stored twice, truncated as intStep and in full here. ReadIndexedControl
        // starts from intStep and lets this value replace it.
        param->SetAttribute("step", FloatText(control.GetStep()));
        for (const KeyEvent& key : control.GetKeystrokes()) {
            auto* element = new TiXmlElement("KeyEvent");
            element->SetAttribute("code", key.code);
            element->SetAttribute("character", key.character);
            element->SetAttribute("modifiers", key.modifiers);
            element->SetAttribute("scancode", key.scancode);
            param->LinkEndChild(element);
        }
    }
    Current().LinkEndChild(param);
}

void CVSTXMLFile::WriteKeyboard(const Keyboard& keyboard)
{
    auto* element = new TiXmlElement("Keyboard");
    for (const KeyboardField& field : kKeyboardFields)
        element->SetAttribute(field.name, keyboard.*field.field);
    Current().LinkEndChild(element);
}

bool CVSTXMLFile::WriteToFile(const std::string& path) const
{
    TiXmlPrinter printer;
    document->Accept(&printer);
    // Cleared so that a reason reported below stems from this write and not from an earlier call.
    errno = 0;
    try {
        // Atomic: a failed write never leaves half a map where the old one was.
        File::Write file(path, true);
        // Close is part of the check, since an error can show up as late as that. A false result
        // and a thrown GeneralError both end in the message below.
        if (file.Put(printer.Str()) && file.Close()) {
            error.clear();
            return true;
        }
    } catch (const GeneralError&) {
    }
    // With the system's reason, for the user who chose the place or the name: a folder
    // they may not write to, a name too long, a full disk.
    const int why = errno;
    // errno was copied before this line because building the text may change it.
    error = "unable to write control map file: " + path;
    if (why != 0)
        error += " (" + std::string(std::strerror(why)) + ")";
    return false;
}

// Reading -------------------------------------------------------------------------------

bool CVSTXMLFile::ReadFromFile(const std::string& path)
{
    // What this document held before stays as it was when a file is refused.
    if (!FileExists(path)) {
        error = "control map file not found: " + path;
        return false;
    }
    // Parsed into a document of its own, so that each refusal below can return without touching
    // the current one.
    auto loaded = std::make_unique<TiXmlDocument>();
    const XmlFileRead read = ParseXmlFile(*loaded, path, kMaxFileBytes);
    if (read == XmlFileRead::TOO_LARGE) {
        error = "control map file too large: " + path + ": more than " +
                std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB, far more than any control map holds";
    } else if (read == XmlFileRead::FAILED) {
        error = "not a readable control map file: " + path + ": " + Describe(*loaded);
    } else if (!loaded->RootElement() || loaded->RootElement()->ValueStr() != kRoot) {
        // Well-formed XML with another root, or with none, is refused as well.
        error = "not a control map file: " + path;
    } else {
        // Reset empties the Param list and builds a blank document, which the next line replaces.
        // The stack must then point to the loaded root, as the blank one is gone. The visitor runs
        // last and fills the new list.
        Reset();
        document = std::move(loaded);
        elements.assign(1, document->RootElement());
        document->Accept(nodes.get());
        error.clear();
        return true;
    }
    return false;
}

const TiXmlElement* CVSTXMLFile::Find(const char* elementName) const
{
    const TiXmlElement* root = document->RootElement();
    // The search starts at the children, so the root itself is never a match. The empty first
    // argument is not used when an element name is given.
    return root ? FindNodeRecurse("", root->FirstChildElement(), elementName) : nullptr;
}

Quorvel::GUID CVSTXMLFile::ReadGUID(const char* name) const
{
    // Returned as it is when the element is missing; a word that is missing or unreadable likewise
    // keeps its initial value.
    Quorvel::GUID guid;
    const TiXmlElement* element = Find(name);
    if (!element)
        return guid;
    const std::string base = name;
    // In the order of guid.words, the reverse of how WriteGUID sets them: words[0] has suffix 1
    // and words[3] the bare name.
    const std::string names[4] = {base + "1", base + "2", base + "3", base};
    for (int word = 0; word < 4; ++word) {
        std::int32_t value = 0;
        if (ReadInt(*element, names[word].c_str(), value, true))
            guid.words[word] = std::uint32_t(value);
    }
    return guid;
}

Quorvel::GUID CVSTXMLFile::GetClientGUID() const
{
    return ReadGUID("PlugID");
}

Quorvel::GUID CVSTXMLFile::GetDeviceGUID() const
{
    return ReadGUID("DeviceID");
}

int CVSTXMLFile::GetType(eMappingType defaultType) const
{
    const TiXmlElement* element = Find("Type");
    // Returned as an int just as stored, without a check that it is one of the eMappingType
    // values.
    return element ? ReadIntOr(*element, "Type", defaultType) : defaultType;
}

int CVSTXMLFile::GetBrowserHint() const
{
    const TiXmlElement* element = Find("BrowserHint");
    // -1 stands for no hint, whether the element or its value is missing.
    return element ? ReadIntOr(*element, "Value", -1) : -1;
}

int CVSTXMLFile::GetNumControls() const
{
    return int(nodes->params.size());
}

Control CVSTXMLFile::ReadIndexedControl(Mapping& mapping, int index) const
{
    // An index outside the list gives a blank control, so a caller may ask for more controls than
    // the file holds.
    if (index < 0 || index >= GetNumControls())
        return Control(mapping);
    const TiXmlElement& param = *nodes->params[std::size_t(index)];

    Quorvel::ParamInfo info;
    // An empty Param has no id and becomes -1, the index of a control without a parameter.
    const int id = ReadIntOr(param, "id", -1);
    // Each of these leaves the ParamInfo default in place when its attribute is missing.
    ReadInt(param, "intStep", info.step);
    ReadInt(param, "intMax", info.max);
    ReadInt(param, "intMin", info.min);

    Control control(info, mapping, id);
    if (const char* name = param.Attribute("name"))
        control.SetOriginalName(name);
    if (const char* shortName = param.Attribute("shortName"))
        control.SetName(shortName);
    control.SetRange(float(info.max), float(info.min), true);

    // The integer values are the fallback: with intMax 127 and no "high", the upper limit is 127.
    float high = float(info.max), low = float(info.min), step = float(info.step);
    ReadFloat(param, "high", high);
    ReadFloat(param, "low", low);
    ReadFloat(param, "step", step);
    control.SetLimits(high, low, step);

    std::vector<KeyEvent> keys;
    // Each child is read as a key event whatever its name; AddControl writes no other kind. Their
    // order is the order of the keystrokes.
    for (const TiXmlElement* child = param.FirstChildElement(); child; child = child->NextSiblingElement())
        keys.push_back(ReadKeyEvent(*child));
    control.SetKeystroke(keys);
    return control;
}

void CVSTXMLFile::ReadKeyboard(Keyboard& keyboard) const
{
    const TiXmlElement* element = Find("Keyboard");
    if (!element)
        return;
    // An attribute that is missing or unreadable leaves that field as the caller had it, just as a
    // missing element leaves the whole keyboard.
    for (const KeyboardField& field : kKeyboardFields)
        ReadInt(*element, field.name, keyboard.*field.field);
}

bool CVSTXMLFile::ForEachControl(IControlCallback& callback) const
{
    // The class of the device that the file was made for, which need not be known here. Without it
    // every control is reported as not continuous.
    const IDeviceClass* fileClass = DeviceList::ClassForGUID(GetDeviceGUID());
    for (int i = 0; i < GetNumControls(); ++i) {
        const char* shortName = nodes->params[std::size_t(i)]->Attribute("shortName");
        // Skips empty positions while i goes on counting. If the first Param is empty, the second
        // is still looked up as index 1, which the row lookup needs.
        if (!shortName)
            continue;
        // The order of the tests matters: the row is looked up only with a known class whose page
        // size is above 0.
        const bool continuous = fileClass && fileClass->GetPageSize() > 0 && fileClass->RowForControlIndex(i).continuous;
        // The name points into the list of copies, so a callback that needs it after the next read
        // or Reset must copy it.
        callback.OnControl(shortName, continuous);
    }
    return true;
}
