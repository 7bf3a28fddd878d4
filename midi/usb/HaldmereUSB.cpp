#include "midi/usb/HaldmereUSB.h"

#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "midi/HaldmereUSBOSX.h"

NameMap::NameMap(const std::string& typeName, const std::string& supportDir)
    : m_Path(supportDir + typeName + "Names.ini")
{
    // Without a support folder the file would land wherever the process happens to run.
    if (supportDir.empty())
        throw GeneralError("no support folder for " + m_Path);
    if (!FileExists(m_Path))
        return;
    const std::string text = File::Read(m_Path, true).text;
    // A key runs to the next "=", its alias from there to the end of the line; nothing
    // is trimmed, and the first of two equal keys wins.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        const std::string key = text.substr(at, equals == std::string::npos ? std::string::npos : equals - at);
        if (equals == std::string::npos) {
            m_Names.emplace(key, std::string());
            break;
        }
        const std::size_t end = text.find('\n', equals + 1);
        m_Names.emplace(key, text.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

NameMap::~NameMap()
{
    try {
        Save();
    } catch (const GeneralError&) {
    }
}

std::string NameMap::GetName(const std::string& key, const std::string& typeName)
{
    auto it = m_Names.find(key);
    if (it != m_Names.end())
        return it->second;
    const std::string name = typeName + ' ' + std::to_string(m_Names.size() + 1);
    SetName(key, name);
    return name;
}

void NameMap::SetName(const std::string& key, const std::string& name)
{
    m_Names[key] = name;
    m_Dirty = true;
}

void NameMap::Save()
{
    if (!m_Dirty)
        return;
    // Written beside the old file and renamed over it, so that a failed write never
    // loses the names already given.
    File::Write file(m_Path, true);
    bool written = true;
    for (const auto& [key, name] : m_Names)
        written = file.Put(key + '=' + name + '\n') && written;
    if (!file.Close() || !written)
        throw GeneralError("unable to write file: " + m_Path);
    m_Dirty = false;
}

std::string HaldmereDeviceList::DeviceName(const std::string& supportDir, const std::string& typeName,
                                           const std::string& key)
{
    try {
        NameMap names(typeName, supportDir);
        std::string name = names.GetName(key, typeName);
        names.Save();
        return name;
    } catch (...) {
        return typeName;
    }
}
