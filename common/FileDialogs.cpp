#include "common/FileDialogs.h"

#include "common/MessageBox.h"
#include "midi/StringUtils.h"
#include "platform/ui/FileDialog.h"

#include <sys/stat.h>

namespace {

constexpr std::size_t kLongestPath = 1024;

bool RequestFor(int mode, const std::string& path, const std::string& extension, Platform::FileDialogRequest& request)
{
    switch (mode) {
    case kChooseOpenFile:
        request.kind = Platform::FileDialogKind::ChooseFile;
        request.filter = [extension](const std::string& p, bool isFolder) {
            return FileExtensionFilter(p, isFolder, extension);
        };
        return true;
    case kChooseSaveFile:
        request.kind = Platform::FileDialogKind::SaveFile;
        request.startText = path;
        return true;
    case kChooseFolder:
        request.kind = Platform::FileDialogKind::ChooseFolder;
        return true;
    default:
        return false;
    }
}

// Saving over a file the user already has replaces it: they say so first. Asked here, on
// the name with its extension forced, as the file will be written: the dialog saw only
// the name typed ("Piano" replaces "Piano.quorvel"). A folder of that name is not
// replaced, and the save itself says so.
bool MayReplace(const std::string& path)
{
    struct stat existing{};
    if (stat(path.c_str(), &existing) != 0 || S_ISDIR(existing.st_mode))
        return true;
    const std::size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return ShowMessageBox(nullptr,
                          "A file named \"" + name + "\" already exists in \"" + folder +
                              "\".  Do you want to replace it?",
                          "Quorvel", unsigned(kMessageBoxYesNo) | unsigned(kMessageBoxDefaultNo)) == 1;
}

} // namespace

bool ChooseFile(void*, std::string& path, const std::string& title, const std::string& extension,
                const std::string&, bool open, bool)
{
    return Choose(path, title, extension, open ? kChooseOpenFile : kChooseSaveFile);
}

bool Choose(std::string& path, const std::string& title, const std::string& extension, int mode)
{
    Platform::FileDialogRequest request;
    request.title = title;
    if (!RequestFor(mode, path, extension, request))
        return false;
    const Platform::FileDialogReply reply = Platform::RunFileDialog(request);
    if (!reply.accepted || reply.items.empty())
        return false;
    std::string chosen = reply.items.front();
    if (chosen.empty() || chosen.size() > kLongestPath)
        return false;
    if (mode == kChooseSaveFile) {
        if (reply.typedName.empty())
            return false;
        chosen = SetExtension(chosen + "/" + reply.typedName, extension);
        if (!MayReplace(chosen))
            return false;
    }
    path = chosen;
    return true;
}

bool FileExtensionFilter(const std::string& path, bool isFolder, const std::string& extension)
{
    if (isFolder)
        return true;
    return !path.empty() && GetExtension(path) == extension;
}
