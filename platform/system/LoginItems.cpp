#include "platform/system/LoginItems.h"

#include "platform/folders/FolderLookup.h"
#include "platform/system/DesktopEntry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace Platform {
namespace {

// The bundle an executable lies in, or the program itself.
std::string StandsFor(std::string program)
{
    const std::string inside = "/Contents/MacOS/";
    const std::size_t at = program.rfind(inside);
    if (at != std::string::npos && at >= 4 && program.compare(at - 4, 4, ".app") == 0)
        return program.substr(0, at);
    return program;
}

// The program of an entry's "Exec=" key; "" without one.
std::string ProgramOf(const fs::path& entry)
{
    const std::optional<DesktopEntry> read = DesktopEntry::Read(entry.string());
    return read ? read->Program() : std::string();
}

std::vector<fs::path> Entries()
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(LoginItemsFolder(), error))
        if (item.path().extension() == ".desktop")
            entries.push_back(item.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string ExecutableOf(const std::string& path)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0) {
        const std::string name = fs::path(path).stem().string();
        return path + "/Contents/MacOS/" + name;
    }
    return path;
}

} // namespace

std::string LoginItemsFolder()
{
    const std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
    return config.empty() ? config : config + "/autostart";
}

std::optional<std::vector<std::string>> LoginItemPaths()
{
    std::error_code error;
    if (!fs::is_directory(LoginItemsFolder(), error))
        return std::nullopt;
    std::vector<std::string> paths;
    for (const fs::path& entry : Entries()) {
        const std::string program = ProgramOf(entry);
        if (!program.empty())
            paths.push_back(StandsFor(program));
    }
    return paths;
}

bool AddLoginItem(const std::string& path)
{
    if (LoginItemsFolder().empty())
        return false;  // no home folder to keep the entry in
    std::error_code error;
    fs::create_directories(LoginItemsFolder(), error);
    const std::string stem = fs::path(path).stem().string();
    fs::path entry = fs::path(LoginItemsFolder()) / (stem + ".desktop");
    for (int n = 2; fs::exists(entry, error); ++n)
        entry = fs::path(LoginItemsFolder()) / (stem + " " + std::to_string(n) + ".desktop");
    std::ofstream out(entry);
    // TryExec: a desktop passes over the entry once the program is gone (the system
    // removed), instead of failing to start it at every login.
    const std::string program = ExecutableOf(path);
    out << "[Desktop Entry]\nType=Application\nName=" << stem << "\nTryExec=" << program << "\nExec=\"" << program
        << "\"\n";
    return bool(out.flush());
}

int RemoveLoginItem(const std::string& path)
{
    int removed = 0;
    std::error_code error;
    for (const fs::path& entry : Entries())
        if (StandsFor(ProgramOf(entry)) == path && fs::remove(entry, error))
            ++removed;
    return removed;
}

} // namespace Platform
