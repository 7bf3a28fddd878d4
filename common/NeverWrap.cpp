#include "common/NeverWrap.h"

#include "common/Folders.h"
#include "common/PropertyLists.h"
#include "platform/core/ResourceFile.h"
#include "platform/folders/FolderLookup.h"

#include <mutex>
#include <vector>

namespace {

const char* const kWavesShells[] = {
    "com.WavesAudio.WaveShell-AU.8",
    "com.WavesAudio.WaveShell-VST.8",
    "com.WavesAudio.WaveShell-VST3.8",
    "com.WavesAudio.WaveShell-DAE.8",
};

constexpr std::size_t kLongestExecutable = 1023;
constexpr std::uint32_t kComponentType = Platform::FourCC("thng");

struct Component {
    std::uint32_t type, subtype, manufacturer;
    bool operator==(const Component&) const = default;
};

std::mutex g_Lock;                    // guards the two below
std::vector<Component> g_DontWrapAUs;
bool g_Initialised = false;

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           std::uint32_t(bytes[at + 3]);
}

std::string WithSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Called with the lock held.
void AddComponents(const std::string& bundleName, const std::string& folder, const std::string& executable)
{
    // The executable name comes from the bundle's own Info.plist: it names a file in
    // the bundle's resources and may not lead anywhere else.
    if (executable.find('/') != std::string::npos)
        return;
    const std::string url =
        FileURLFromPath(WithSlash(folder) + bundleName + "/Contents/Resources/" + executable + ".rsrc");
    const std::string path = PathFromFileURL(url);
    if (path.empty())
        return;
    auto file = Platform::ResourceFile::Open(path);
    if (!file)
        return;
    for (int i = 1; i <= file->Count(kComponentType); ++i) {
        const auto data = file->Get(kComponentType, i);
        if (data && data->size() >= 12)
            g_DontWrapAUs.push_back({BigEndian32(*data, 0), BigEndian32(*data, 4), BigEndian32(*data, 8)});
    }
}

// Every refused bundle of the two Components folders; called with the lock held.
void BuildIgnoreList()
{
    std::vector<std::string> folders;
    for (const std::string& folder :
         {GetUserAUDirectory(), GetMacFolder(Platform::kOnSystemDisk, int(Platform::kAudioComponentsFolderType), 0)})
        if (!folder.empty())
            folders.push_back(WithSlash(folder));
    std::vector<std::string> names;
    for (const std::string& folder : folders)
        GetDir(folder, names);
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.')
            continue;
        for (const std::string& folder : folders) {
            std::string executable;
            if (!IsPluginWrappable(folder + name, executable))
                AddComponents(name, folder, executable);
        }
    }
}

} // namespace

bool IsPluginWrappable(const std::string& bundlePath, std::string& executable)
{
    std::unique_ptr<Platform::PropertyList> info;
    if (!ReadPropertyListFromFile(bundlePath, info))
        return true;
    bool wrappable = !info->HasKey("QuorvelWrap");
    if (const auto identifier = info->GetString("CFBundleIdentifier"))
        for (const char* shell : kWavesShells)
            if (identifier->find(shell) != std::string::npos)
                wrappable = false;
    if (const auto name = info->GetString("CFBundleExecutable"))
        executable = name->substr(0, kLongestExecutable);
    return wrappable;
}

bool ShouldWrapVST(const std::string& bundlePath)
{
    std::string executable;
    return IsPluginWrappable(bundlePath, executable);
}

bool ShouldWrapVST3(const std::string& bundlePath)
{
    return ShouldWrapVST(bundlePath);
}

bool ShouldWrapRTAS(const std::string& bundlePath)
{
    return ShouldWrapVST(bundlePath);
}

bool ShouldWrapAudioUnit(std::uint32_t subtype, std::uint32_t manufacturer, std::uint32_t type)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!g_Initialised) {
        BuildIgnoreList();
        g_Initialised = true;
    }
    const Component wanted{type, subtype, manufacturer};
    for (const Component& refused : g_DontWrapAUs)
        if (refused == wanted)
            return false;
    return true;
}

void AddPluginToIgnoreList(const std::string& bundleName, const std::string& folder, const std::string& executable)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    AddComponents(bundleName, folder, executable);
}

void ForgetAudioUnitIgnoreList()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_DontWrapAUs.clear();
    g_Initialised = false;
}
