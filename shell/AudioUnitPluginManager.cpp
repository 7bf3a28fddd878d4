#include "shell/AudioUnitPluginManager.h"

#include "AudioUnits/AUSlotTable.h"
#include "common/Folders.h"
#include "common/NeverWrap.h"
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "platform/core/ResourceFile.h"
#include "platform/hosts/audiounit/AudioUnitInterface.h"
#include "platform/system/ProgramOutput.h"
#include "platform/ui/Alert.h"
#include "server/app/QuorvelAppImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>



namespace {

namespace Slots = AUSlotTable;

constexpr char kExecutable[] = "/Contents/MacOS/AUQuorvelClient";
constexpr std::size_t kField = Slots::kFieldSize;
const std::string kSpaces(kField, ' ');

// The component types listed, in this order.
constexpr const char kTypes[][5] = {"aufx", "aumu", "aumf", "aufc", "aumx", "aupn", "augn"};

// A path inside a folder; "" when the folder cannot be found, so that no path falls
// back to one at the top of the file system.
std::string Inside(const std::string& folder, const char* rest)
{
    return folder.empty() ? std::string() : folder + rest;
}

std::string InstalledResourceFile()
{
    return Inside(AudioUnitPluginManager::InstalledComponent(), AudioUnitPluginManager::RESOURCE_FILE);
}

std::string ShippedResourceFile()
{
    return Inside(AudioUnitPluginManager::ShippedComponent(), AudioUnitPluginManager::RESOURCE_FILE);
}

std::string TempComponent()
{
    return Inside(GetTempDirectory(), "/AUQuorvelClienttemp.component");
}

std::string TempResourceFile()
{
    return Inside(GetTempDirectory(), "/AUQuorvelClientRestemp.rsrc");
}

std::uint32_t Code(const std::array<char, 4>& c)
{
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

std::array<char, 4> Chars(std::uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

std::array<char, 4> Chars(const char* text)
{
    return {text[0], text[1], text[2], text[3]};
}

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<unsigned char>> ReadWhole(const std::string& path)
{
    try {
        return File::Read(path, true).data;
    } catch (const GeneralError&) {
        return std::nullopt;
    }
}

// The text of a length-prefixed string up to its first NUL; a full 255-character string
// has no NUL and ends with its length.
std::string PascalText(const std::uint8_t* bytes, std::size_t capacity)
{
    const std::size_t length = std::min<std::size_t>(bytes[0], capacity - 1);
    const auto* text = reinterpret_cast<const char*>(bytes + 1);
    return std::string(text, strnlen(text, length));
}

// Makes copy (a good copy made beforehand) the installed component: the installed one
// is moved aside and deleted only once the copy is in place, and moved back when the
// copy cannot take its place. False when the installed one cannot be moved.
bool SwapInComponent(const std::string& copy)
{
    const std::string installed = AudioUnitPluginManager::InstalledComponent();
    if (!FileOrDirExists(installed) && !IsSymlink(installed))
        return std::rename(copy.c_str(), installed.c_str()) == 0;
    // Not a ".component": no Component Manager registers it meanwhile.
    const std::string aside = installed + ".old";
    DeleteFileOrDir(aside);
    if (std::rename(installed.c_str(), aside.c_str()) != 0)
        return false;
    if (std::rename(copy.c_str(), installed.c_str()) != 0) {
        std::rename(aside.c_str(), installed.c_str());
        return false;
    }
    DeleteFileOrDir(aside);
    return true;
}

// Copies the source to the temporary component and swaps it in; every failure leaves
// the installed component as it was.
bool InstallCopyOf(const std::string& source, const std::string& slotTable = {})
{
    const std::string copy = TempComponent();
    if (copy.empty() || AudioUnitPluginManager::InstalledComponent().empty())
        return false;
    bool good = CopyFileOrDir(source, copy);
    // The user's slots go into the new component before it is swapped in.
    if (good && !slotTable.empty())
        good = CopyFileOrDir(slotTable, copy + AudioUnitPluginManager::RESOURCE_FILE);
    good = good && SwapInComponent(copy);
    DeleteFileOrDir(copy);
    return good;
}

// The installed slot table matches the shipped one in size, header and entry points.
bool Matches(const std::vector<unsigned char>& shipped, const std::vector<unsigned char>& installed)
{
    const auto same = [&](std::size_t from, std::size_t count) {
        return std::equal(shipped.begin() + std::ptrdiff_t(from), shipped.begin() + std::ptrdiff_t(from + count),
                          installed.begin() + std::ptrdiff_t(from));
    };
    return shipped.size() == installed.size() && shipped.size() >= Slots::kEntryPointArea + Slots::kEntryPointAreaSize &&
           same(0, Slots::kHeaderAreaSize) && same(Slots::kEntryPointArea, Slots::kEntryPointAreaSize);
}

// A damaged or unreadable installed slot table is replaced by the shipped one (every
// slot free). Without a readable shipped table there is nothing better: the installed
// one stays. The shipped copy goes to a temporary file first and is renamed into place.
void ValidateResourceFile()
{
    const auto shipped = ReadWhole(ShippedResourceFile());
    if (!shipped)
        return;
    const auto installed = ReadWhole(InstalledResourceFile());
    if (installed && Matches(*shipped, *installed))
        return;
    const std::string temp = TempResourceFile();
    if (temp.empty())
        return;
    if (!CopyFileOrDir(ShippedResourceFile(), temp) || std::rename(temp.c_str(), InstalledResourceFile().c_str()) != 0)
        DeleteFileOrDir(temp);
}

// The slot table opened for editing in place; closed with the object. A file cut short
// is not opened: no write may grow it past the end it has.
class SlotTable {
public:
    SlotTable() : m_File(std::fopen(InstalledResourceFile().c_str(), "rb+"))
    {
        if (m_File && (std::fseek(m_File, 0, SEEK_END) != 0 || std::ftell(m_File) < long(Slots::kMapOffset))) {
            std::fclose(m_File);
            m_File = nullptr;
        }
    }
    ~SlotTable()
    {
        if (m_File)
            std::fclose(m_File);
    }
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;

    bool IsOpen() const { return m_File != nullptr; }
    // The bytes at the offset; shorter at the end of the file.
    std::string Read(std::size_t offset, std::size_t count)
    {
        std::string bytes(count, '\0');
        if (std::fseek(m_File, long(offset), SEEK_SET) != 0)
            return {};
        bytes.resize(std::fread(bytes.data(), 1, count, m_File));
        return bytes;
    }
    bool Write(std::size_t offset, const std::string& bytes)
    {
        return std::fseek(m_File, long(offset), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), m_File) == bytes.size();
    }
    bool Close()
    {
        const bool good = std::fclose(m_File) == 0;
        m_File = nullptr;
        return good;
    }
    // The first slot whose name field starts with the text up to its NUL; -1 when none.
    int FindName(const std::string& slotName)
    {
        for (int slot = 0; slot < Slots::kSlots; ++slot) {
            const std::string field = Read(Slots::NameOffset(slot), kField);
            if (field.substr(0, strnlen(field.c_str(), field.size())) == slotName)
                return slot;
        }
        return -1;
    }

private:
    FILE* m_File;
};

std::string Text(const std::array<char, 4>& code)
{
    return std::string(code.begin(), code.end());
}

} // namespace

std::string AudioUnitPluginManager::InstalledComponent()
{
    return Inside(GetUserAUDirectory(), "/AUQuorvelClient.component");
}

std::string AudioUnitPluginManager::ShippedComponent()
{
    return Inside(GetResourcesDirectory(), "/AUQuorvelClient.bundle");
}

std::string AudioUnitPluginManager::SlotName(const std::string& unitName)
{
    return (unitName + " (Quorvel)").substr(0, NAME_SPARE);
}

std::array<char, 4> AudioUnitPluginManager::MakeSubtype(const std::array<char, 4>& manufacturer,
                                                        const std::array<char, 4>& subtype, bool logicFriendly)
{
    std::array<char, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        const unsigned product = (unsigned(std::uint8_t(manufacturer[k])) * std::uint8_t(subtype[k])) % 256;
        out[k] = char(logicFriendly ? product % 25 + 'a' : product);
    }
    return out;
}

void AudioUnitPluginManager::FindPlugins(bool checkUpToDate)
{
    m_Plugins.clear();
    RefreshComponentsInFolders();
    for (const auto& type : kTypes)
        AddUnitsOfType(type);
    Add64BitOnlyUnits();
    RebuildWrappedList();
    if (checkUpToDate)
        BringUpToDate();
}

void AudioUnitPluginManager::AddUnitsOfType(const char (&type)[5])
{
    const ComponentDescription looking{AUCode(type), 0, 0, 0, 0};
    for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking)) {
        ComponentDescription description{};
        std::uint8_t name[256] = {}, info[256] = {};
        if (GetComponentInfo(c, &description, name, sizeof name) != noErr ||
            description.componentManufacturer == AUCode(Slots::kManufacturer))
            continue;
        GetComponentInfoString(c, info, sizeof info);
        AUDesc unit;
        unit.name = PascalText(name, sizeof name);
        unit.description = PascalText(info, sizeof info);
        unit.type = Chars(description.componentType);
        unit.subtype = Chars(description.componentSubType);
        unit.manufacturer = Chars(description.componentManufacturer);
        // The native entry points its component resources declare.
        char path[4096];
        const auto file = GetComponentResourceFile(c, path, sizeof path) == noErr && path[0] != '\0'
                              ? Platform::ResourceFile::Open(path)
                              : nullptr;
        const std::uint32_t thing = AUCode("thng");
        for (int r = 1; file && r <= file->Count(thing); ++r) {
            const auto data = file->Get(thing, r);
            if (!data || data->size() < 70)
                continue;
            const auto at = [&](std::size_t i) { return std::uint32_t((*data)[i]); };
            const std::uint32_t count = at(54) << 24 | at(55) << 16 | at(56) << 8 | at(57);
            for (std::size_t p = 0; p < count && 58 + 12 * p + 12 <= data->size(); ++p) {
                const std::uint32_t platform = at(58 + 12 * p + 10) << 8 | at(58 + 12 * p + 11);
                unit.hasPowerPC |= platform == Slots::kPowerPC;
                unit.hasI386 |= platform == Slots::kI386;
                unit.hasX86_64 |= platform == Slots::kX86_64;
            }
        }
        m_Plugins.push_back(unit);
    }
}

void AudioUnitPluginManager::Add64BitOnlyUnits()
{
    // The tool runs without a shell and its list comes through a pipe of our own: no
    // file under /tmp that another user could plant or read. It exits with the number
    // of units it listed.
    const auto run = Platform::RunForOutput(GetResourcesDirectory() + "/Vesker");
    if (!run || run->exitStatus <= 0)
        return;
    TiXmlDocument list;
    list.Parse(run->output.c_str());
    if (!list.Error())
        list.Accept(this);
}

bool AudioUnitPluginManager::VisitEnter(const TiXmlElement& element, const TiXmlAttribute*)
{
    const char* name = element.Attribute("name");
    const char* desc = element.Attribute("desc");
    const char* codes[] = {element.Attribute("type"), element.Attribute("subtype"), element.Attribute("mfr")};
    const bool whole = name && desc && std::all_of(std::begin(codes), std::end(codes), [](const char* code) {
        return code != nullptr && std::strlen(code) >= 4;
    });
    if (whole) {
        AUDesc unit;
        unit.name = name;
        unit.description = desc;
        unit.type = Chars(codes[0]);
        unit.subtype = Chars(codes[1]);
        unit.manufacturer = Chars(codes[2]);
        unit.hasX86_64 = true;
        m_Plugins.push_back(unit);
    }
    return true;
}

void AudioUnitPluginManager::RebuildWrappedList()
{
    m_Wrapped.clear();
    const auto table = ReadWhole(InstalledResourceFile());
    if (!table)
        return;
    for (int slot = 0; slot < Slots::kSlots; ++slot) {
        const std::size_t at = Slots::NameOffset(slot);
        if (at + kField > table->size())
            break;
        const auto* field = reinterpret_cast<const char*>(table->data() + at);
        const std::string name(field, strnlen(field, kField));
        if (name != kSpaces)
            m_Wrapped.push_back(name);
    }
}

void AudioUnitPluginManager::BringUpToDate()
{
    // Not installed: the first unit the user wraps installs it.
    if (!FileOrDirExists(InstalledComponent()))
        return;
    ValidateResourceFile();
    if (GetPluginChecksum(ShippedComponent(), kExecutable) == GetPluginChecksum(InstalledComponent(), kExecutable))
        return;
    // The user's slots survive the upgrade; the old component goes only once the new
    // one holds them.
    const std::string slots = TempResourceFile();
    if (!slots.empty() && CopyFileOrDir(InstalledResourceFile(), slots))
        InstallCopyOf(ShippedComponent(), slots);
    DeleteFileOrDir(slots);
}

bool AudioUnitPluginManager::Install()
{
    if (FileOrDirExists(InstalledComponent()))
        return true;
    return !MakeUserAUDirectory().empty() && InstallCopyOf(ShippedComponent());
}

const AudioUnitPluginManager::AUDesc* AudioUnitPluginManager::Unit(int index) const
{
    return index >= 0 && index < GetPlugCount() ? &m_Plugins[std::size_t(index)] : nullptr;
}

std::string AudioUnitPluginManager::GetPlugPath(int index) const
{
    const AUDesc* unit = Unit(index);
    return unit ? unit->name : std::string();
}

bool AudioUnitPluginManager::IsQuorvelled(int index) const
{
    const AUDesc* unit = Unit(index);
    return unit && std::find(m_Wrapped.begin(), m_Wrapped.end(), SlotName(unit->name)) != m_Wrapped.end();
}

bool AudioUnitPluginManager::IsSDKSupported(int index) const
{
    const AUDesc* unit = Unit(index);
    return unit && !ShouldWrapAudioUnit(Code(unit->subtype), Code(unit->manufacturer), Code(unit->type));
}

bool AudioUnitPluginManager::EnablePlugin(int index)
{
    const std::string name = GetPlugPath(index);
    const auto found = std::find(m_Plugins.begin(), m_Plugins.end(), name);
    if (Unit(index) == nullptr || found == m_Plugins.end() || !Install())
        return false;
    const AUDesc& unit = *found;
    SlotTable table;
    if (!table.IsOpen())
        return false;
    const std::string slotName = SlotName(unit.name);
    if (table.FindName(slotName) >= 0)
        return true;
    int target = -1;
    for (int slot = 0; slot < Slots::kSlots && target < 0; ++slot)
        if (table.Read(Slots::NameOffset(slot), kField) == kSpaces)
            target = slot;
    if (target < 0)
        return false;

    // A subtype that no slot has with the unit's type.
    std::string subtype = Text(MakeSubtype(unit.manufacturer, unit.subtype, QuorvelAppImpl::LogicFriendlyAUWrapper()));
    const auto unique = [&] {
        for (int slot = 0; slot < Slots::kSlots; ++slot)
            if (table.Read(Slots::TypeOffset(slot), 8) == Text(unit.type) + subtype)
                return false;
        return true;
    };
    int tested = 0;
    for (; tested < Slots::kSlots && !unique(); ++tested)
        subtype[3] = char(std::uint8_t(subtype[3]) + 1);
    if (tested == Slots::kSlots)
        return false;

    // The description's NUL goes only inside its field.
    const std::string description = unit.description.substr(0, kField);
    const std::string nameField = slotName + '\0' + Text(unit.manufacturer) + Text(unit.subtype);
    const bool written =
        table.Write(Slots::NameOffset(target), nameField) &&
        table.Write(Slots::DescriptionOffset(target),
                    description.size() < kField ? description + '\0' : description) &&
        table.Write(Slots::TypeOffset(target), Text(unit.type) + subtype) &&
        table.Write(Slots::X86_64Offset(target), std::string(1, char(unit.hasX86_64 ? Slots::kX86_64 : 0))) &&
        table.Write(Slots::I386Offset(target), std::string(1, char(unit.hasI386 ? Slots::kI386 : 0))) &&
        table.Write(Slots::PowerPCOffset(target), std::string(1, char(unit.hasPowerPC ? Slots::kPowerPC : 0)));
    return table.Close() && written;
}

bool AudioUnitPluginManager::DisablePlugin(int index)
{
    if (!IsQuorvelled(index))
        return false;
    SlotTable table;
    if (!table.IsOpen())
        return false;
    const int slot = table.FindName(SlotName(GetPlugPath(index)));
    if (slot < 0)
        return false;
    const bool written = table.Write(Slots::NameOffset(slot), kSpaces) &&
                         table.Write(Slots::DescriptionOffset(slot), std::string(kField, '*')) &&
                         table.Write(Slots::TypeOffset(slot), Slots::kNoType);
    return table.Close() && written;
}

void AudioUnitPluginManager::Update()
{
    // A fresh copy in the component's place makes every Component Manager register its
    // slots anew. The installed one goes only once the copy is good.
    if (FileOrDirExists(InstalledComponent()) && !InstallCopyOf(InstalledComponent()))
        Platform::DisplayAlert({"Quorvel",
                                "Quorvel was unable to update some AudioUnits - perhaps another program is using "
                                "them.  Your changes may not take effect until you log off and log back on, or run "
                                "Quorvel again.",
                                "OK", "", ""});
    ValidateResourceFile();
}

void AudioUnitPluginManager::Uninstall()
{
    if (!InstalledComponent().empty())
        DeleteFileOrDir(InstalledComponent());
}
