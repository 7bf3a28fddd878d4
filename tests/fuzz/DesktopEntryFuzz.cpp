// Desktop entries in the applications folders, as the setup's DAW detection reads them:
// an entry another program or the user wrote, found by its file id, its program looked
// up and its icon's file found.
#include "FuzzSupport.h"
#include "platform/system/DesktopEntry.h"
#include "platform/system/InstalledApplications.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteInput(".local/share/applications/ardour.desktop", data, size);
    if (const auto found = Platform::FindDesktopApplication("ardour"))
        Platform::ApplicationIconFile(found->path);
    if (const auto entry = Platform::DesktopEntry::Parse(std::string(reinterpret_cast<const char*>(data), size))) {
        entry->Program();
        entry->IsLiveApplication();
        entry->Get("Name");
    }
    Platform::ApplicationIconFile(path);
    return 0;
}
