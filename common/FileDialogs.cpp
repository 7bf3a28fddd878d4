#include "common/FileDialogs.h"

#include "midi/StringUtils.h"
#include "platform/ui/FileDialog.h"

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
