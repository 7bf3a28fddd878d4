// The control map on disk: where its files lie (default maps, factory maps, instance
// maps per device), saving, loading, the default search and the user's clear.
#include "server/maps/Mapping.h"

#include "common/Folders.h"
#include "common/MessageBox.h"
#include "midi/FileSystem.h"
#include "midi/StringUtils.h"
#include "server/clients/ServerClient.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/maps/IQuorvelFile.h"

#include <iostream>
#include <memory>

namespace {

// How many numbered files beside an unreadable instance file are tried.
constexpr int kNumberedFiles = 99;

// "<name> (n).quorvel" beside "<name>.quorvel".
std::string NumberedFile(const std::string& path, int n)
{
    const std::size_t dot = path.find_last_of('.');
    return path.substr(0, dot) + " (" + std::to_string(n) + ")." + Mapping::EXTENSION;
}

// The folder of the sibling model whose instance maps a Kestrum class may borrow; ""
// for none.
std::string KestrumSibling(const std::string& className)
{
    if (className == "Kestrum Encoders")
        return "Kestrum 25 Encoders";
    if (className == "Kestrum 25 Encoders")
        return "Kestrum Encoders";
    if (className == "Kestrum 25 Faders")
        return "Kestrum Faders";
    return {};
}

} // namespace

std::string Mapping::MakeGUIDFilename(const Quorvel::GUID& guid)
{
    return guid.ToString() + "." + EXTENSION;
}

std::string Mapping::AppendDirectory(const std::string& path, const std::string& dir)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return AppendPath(AppendPath(GetDirectory(path), dir), name);
}

std::string Mapping::DefaultMappingName() const
{
    return client.GetFileName() + " - " + MakeGUIDFilename(client.GetUniqueID());
}

std::string Mapping::GetDeviceFilename(const std::string& dir, const std::string& name, bool classFolder,
                                       bool alternate) const
{
    const std::string path = SetExtension(AppendPath(dir, name), EXTENSION);
    const IDeviceClass& deviceClass = GetClass();
    const std::string className = deviceClass.GetName();
    if (alternate) {
        if (className.find("Kestrum") != std::string::npos) {
            const std::string sibling = KestrumSibling(className);
            const std::string candidate = sibling.empty() ? path : AppendDirectory(path, sibling);
            return FileExists(candidate) ? candidate : AppendDirectory(path, "Solvane");
        }
        if (className.find("Solvane Keyboard") != std::string::npos || type != MAPPING_MIXER)
            return AppendDirectory(path, "Solvane");
        return path;
    }
    if (classFolder)
        return AppendDirectory(path, deviceClass.GetTypeName());
    // The alias comes from the port: as a safe component it stays one folder deep.
    return AppendDirectory(path, device.GetInstance().GetFolderName());
}

std::string Mapping::OwnInstanceFile(const Quorvel::GUID& guid) const
{
    return GetDeviceFilename(GetUserQuorvelInstanceDir(), MakeGUIDFilename(guid), false, false);
}

std::string Mapping::GetInstanceFilename(const Quorvel::GUID& guid, bool forWriting) const
{
    const std::string path = OwnInstanceFile(guid);
    if (forWriting) {
        MakeDirectory(GetDirectory(path));
        return path;
    }
    return FileExists(path) ? path : GetDeviceFilename(GetUserQuorvelInstanceDir(), MakeGUIDFilename(guid), false, true);
}

bool Mapping::Save(const std::string& where, bool remember)
{
    const std::unique_ptr<IQuorvelFile> file(IQuorvelFile::Create());
    SaveMapping(*file, *this, client.GetUniqueID(), &GetClass());
    const std::string path = SetExtension(where, EXTENSION);
    MakeDirectory(GetDirectory(path));
    if (remember)
        fileName = path;
    if (file->WriteToFile(path))
        return true;
    saveError = file->GetError();
    std::cerr << saveError << std::endl;
    return false;
}

bool Mapping::Save(const Quorvel::GUID& instance)
{
    std::string path = GetInstanceFilename(instance, true);
    if (path == unreadableInstanceFile) {
        // The user's file stays as it is: what is shown is not what it held.
        if (instanceFileInstead.empty()) {
            std::cerr << "control map not saved over a file that could not be read: " << path << std::endl;
            return false;
        }
        path = instanceFileInstead;
    }
    // An instance without assignments leaves no file.
    for (const Control& control : controls)
        if (control.GetName()[0] != '\0')
            return Save(path, false);
    return false;
}

bool Mapping::Load(const std::string& path, bool force, bool keepName)
{
    readError.clear();
    if (!FileExists(path))
        return false;
    // Read and check the whole file before anything of the map is cleared.
    const std::unique_ptr<IQuorvelFile> file(IQuorvelFile::Create());
    if (!file->ReadFromFile(path)) {
        readError = file->GetError();
        std::cerr << readError << std::endl;
        return false;
    }
    if (!force && !GUIDsAreCompatible(client.GetUniqueID(), file->GetClientGUID()))
        return false;
    ClearControls();
    const bool loaded = LoadMapping(*this, client.GetUniqueID(), &GetClass(), *file, force);
    RefreshUI();
    fileName = keepName ? path : std::string();
    return loaded;
}

bool Mapping::Load(const Quorvel::GUID& instance)
{
    const std::string path = GetInstanceFilename(instance, false);
    const bool loaded = Load(path, true, false);
    if (loaded || readError.empty())
        return loaded;
    const std::string error = readError;
    unreadableInstanceFile = path;
    instanceFileInstead.clear();
    if (path != OwnInstanceFile(instance)) {
        // Another model's file, read for want of this device's own: that one is written.
        instanceFileInstead = OwnInstanceFile(instance);
    } else {
        // The first numbered file that is free or reads; one that reads was made in an
        // earlier run, when the user was told.
        for (int n = 2; n <= kNumberedFiles && instanceFileInstead.empty(); ++n) {
            const std::string candidate = NumberedFile(path, n);
            if (!FileExists(candidate))
                instanceFileInstead = candidate;
            else if (Load(candidate, true, false)) {
                instanceFileInstead = candidate;
                return true;
            }
        }
    }
    TellUnreadable(error);
    return false;
}

void Mapping::TellUnreadable(const std::string& error) const
{
    const std::string where = instanceFileInstead.empty()
                                  ? "changes to this map are not saved."
                                  : "this map is saved as \"" + instanceFileInstead + "\" from now on.";
    PostMessageBox("Quorvel could not read the Control Map of " + GetNameDisplayString() + " on " +
                       device.GetInstance().GetPhysicalName() + ".\n\nThe error was: " + error +
                       "\n\nThe file is left as it is; " + where,
                   "Quorvel");
}

bool Mapping::SaveAsDefault()
{
    const std::string path = GetDeviceFilename(GetUserQuorvelDir(), DefaultMappingName(), true, false);
    MakeDirectory(GetDirectory(path));
    return Save(path, false);
}

bool Mapping::LoadDefaultMapping()
{
    const std::string byGUID = DefaultMappingName();
    const std::string byFile = client.GetFileName();
    const std::string user = GetUserQuorvelDir();
    const std::string factory = GetSystemQuorvelDir();
    struct Try {
        const std::string& dir;
        const std::string& name;
        bool alternate;
    };
    const Try order[] = {
        {user, byGUID, false},    {user, byFile, false},   {factory, byGUID, false}, {factory, byFile, false},
        {factory, byGUID, true},  {factory, byFile, true}, {user, byGUID, true},     {user, byFile, true},
    };
    for (const Try& attempt : order)
        if (Load(GetDeviceFilename(attempt.dir, attempt.name, !attempt.alternate, attempt.alternate), false, false))
            return true;
    return false;
}

void Mapping::RevertToClient()
{
    if (!LoadDefaultMapping()) {
        mappedIDs.clear();
        controls.clear();
        device.SetMappingToClientDefault(*this);
        // A client without parameters leaves no page; the interfaces need one.
        EnsurePagesForIndex(0);
        for (Control& control : controls)
            control.RequestNameFromClient();
    }
    RefreshUI();
}

void Mapping::ClearAll()
{
    ClearControls();
    // Otherwise the instance's old assignments would come back with its next load: an
    // empty map writes no file of its own.
    const Quorvel::GUID instance = client.GetInstanceGUID();
    if (!instance.IsNULL()) {
        // A file that could not be read is the user's still: the one kept instead goes.
        std::string path = OwnInstanceFile(instance);
        if (path == unreadableInstanceFile)
            path = instanceFileInstead;
        if (FileExists(path))
            DeleteFileOrDir(path);
    }
}
