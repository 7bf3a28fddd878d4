#include "common/PluginConfig.h"

#include "midi/FileSystem.h"
#include "midi/StringUtils.h"
#include "platform/core/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The section line of a plain entry whose own name ends in "64" carries this after its
// closing bracket, so that it is not read back as an entry of the "64" table. Readers
// that do not know it ignore the text after the bracket.
const char kPlainMark[] = "; plain";

bool EndsIn64(const std::string& name)
{
    return name.size() >= 2 && name.compare(name.size() - 2, 2, "64") == 0;
}

// A line feed inside a name or path would start a line of its own in the file.
bool Storable(const std::string& name, const std::string& path)
{
    return name.find('\n') == std::string::npos && path.find('\n') == std::string::npos;
}

// Opens the ini file for reading, or creates it when it is not there. A file that exists
// but cannot be read is left alone rather than emptied; a folder is not an ini file.
FILE* OpenOrCreate(const std::string& path)
{
    // Only a regular file is read: a FIFO in its place would hold the reader.
    const int fd = Platform::OpenRegularFile(path);
    FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fd >= 0 && !f)
        close(fd);
    if (!f && fd < 0 && errno != EINVAL)
        f = std::fopen(path.c_str(), "w+x");
    if (!f)
        return nullptr;
    struct stat st{};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

std::string ReadAll(FILE* f)
{
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    return text;
}

} // namespace

bool CPluginConfig::Load(const std::string& path)
{
    m_Loaded = false;
    FILE* f = OpenOrCreate(path);
    if (!f)
        return false;
    m_Loaded = true;
    m_IniPath = path;
    Parse(ReadAll(f));
    std::fclose(f);
    return m_Loaded;
}

// Sections are "[name]" lines, each followed by its path line; anything else up to the
// next "[" is skipped. A section without its path line ends the file.
void CPluginConfig::Parse(const std::string& text)
{
    std::size_t pos = 0;
    while ((pos = text.find('[', pos)) != std::string::npos) {
        const std::size_t nameEnd = text.find('\n', ++pos);
        if (nameEnd == std::string::npos || nameEnd + 1 >= text.size())
            return;
        const std::string line = text.substr(pos, nameEnd - pos);
        pos = nameEnd + 1;
        const std::size_t pathEnd = text.find('\n', pos);
        const std::string path = text.substr(pos, pathEnd == std::string::npos ? std::string::npos : pathEnd - pos);
        pos = pathEnd == std::string::npos ? text.size() : pathEnd + 1;

        // The name ends at the last "]"; a line without one is taken whole.
        const std::size_t close = line.rfind(']');
        std::string name = line.substr(0, close);
        const bool plainMark = close != std::string::npos && Trim(line.substr(close + 1)) == kPlainMark;
        const bool is64 = !plainMark && EndsIn64(name);
        if (is64)
            name.resize(name.size() - 2);
        LoadPluginData(is64, name, path);
    }
}

bool CPluginConfig::Save()
{
    if (!m_Loaded)
        return false;
    File::Write file(m_IniPath, true);
    SavePlugins(false, file);
    SavePlugins(true, file);
    return file.Close();
}

void CPluginConfig::SavePlugins(bool is64, File::Write& file) const
{
    for (const auto& [name, path] : TableOf(is64)) {
        file.Put("[" + name + (is64 ? "64]" : "]") + (!is64 && EndsIn64(name) ? std::string(" ") + kPlainMark : "") + "\n");
        file.Put(path + "\n");
        file.Put("\n");
    }
}

std::optional<std::string> CPluginConfig::FindPluginData(bool is64, const std::string& name) const
{
    if (!m_Loaded)
        return std::nullopt;
    const Table& table = TableOf(is64);
    const auto found = table.find(name);
    return found == table.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool CPluginConfig::SetPluginData(bool is64, const std::string& name, const std::string& path)
{
    if (!m_Loaded || !Storable(name, path))
        return false;
    LoadPluginData(is64, name, path);
    return Save();
}

bool CPluginConfig::RemovePlugin(bool is64, const std::string& name)
{
    TableOf(is64).erase(name);
    return Save();
}

bool CPluginConfig::Uninstall()
{
    m_Plugins.clear();
    m_Plugins64.clear();
    if (!m_Loaded)
        return false;
    m_Loaded = false;
    return DeleteFileOrDir(m_IniPath);
}

void CPluginConfig::LoadPluginData(bool is64, const std::string& name, const std::string& path)
{
    if (Storable(name, path))
        TableOf(is64)[name] = path;
}

std::unique_ptr<CPluginConfig> CreatePluginConfig(const std::string& path)
{
    auto config = std::make_unique<CPluginConfig>();
    config->Load(path);
    return config;
}
