// Moving a control map into and out of a document.
#include "server/maps/IQuorvelFile.h"

#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/maps/Mapping.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The two Trovex classes share their maps' layout.
const Quorvel::GUID kTrovexQJ("{8E56EB39-D5B2-4b7d-9B11-C2E2BA6FEE15}");
const Quorvel::GUID kTrovexVunoQJ("{C73FCEB4-725F-44E0-BF78-6EDCDBF1E791}");

bool IsTrovex(const IDeviceClass* deviceClass)
{
    return deviceClass && (deviceClass->GetGUID() == kTrovexQJ || deviceClass->GetGUID() == kTrovexVunoQJ);
}

// A control read from the file with the kind of its row there, which decides the position sequence
// it is placed in.
struct Placed {
    Control control;
    bool continuous;
};

} // namespace

// Writes at most count controls from index on and advances index for the caller, returning true
// while controls remain. With 20 controls and count 8, index goes 8, 16, 20 and the third call
// returns false.
bool IQuorvelFile::WriteGroup(const char* rowName, int page, const Mapping& mapping, IQuorvelFile& file, int& index,
                              int count)
{
    char name[256];
    std::snprintf(name, sizeof name, "Page %d %s", page + 1, rowName);
    file.StartGroup(name);
    for (int i = 0; i < count && index < mapping.GetNumControls(); ++i, ++index)
        file.AddControl(mapping.GetControl(index));
    file.EndGroup();
    return index < mapping.GetNumControls();
}

// A file whose last word is 0 fits any client. If just the last word is set, that word alone must
// match; otherwise the last two must, so file {1,2,5,7} fits client {9,9,5,7}.
bool GUIDsAreCompatible(const Quorvel::GUID& client, const Quorvel::GUID& file)
{
    if (file.words[3] == 0 || client == file)
        return true;
    if (file.words[0] != 0 || file.words[1] != 0 || file.words[2] != 0)
        return file.words[3] == client.words[3] && file.words[2] == client.words[2];
    return file.words[3] == client.words[3];
}

void SaveMapping(IQuorvelFile& file, const Mapping& mapping, const Quorvel::GUID& client,
                 const IDeviceClass* deviceClass)
{
    file.SetClientGUID(client);
    file.SetDeviceGUID(deviceClass->GetGUID());
    file.SetType(mapping.GetType());
    file.SetBrowserHint(mapping.GetBrowserHint());
    file.StartGroup("Controls");
    int index = 0;
    // index is the progress through the map: WritePageToNative has to advance it or return false,
    // or this loop would not end.
    for (int page = 0; index < mapping.GetNumControls(); ++page)
        if (!deviceClass->WritePageToNative(page, mapping, file, index))
            break;
    file.EndGroup();
    if (deviceClass->HasEditableKeyboard())
        file.WriteKeyboard(mapping.GetKeyboard());
}

bool LoadMapping(Mapping& mapping, const Quorvel::GUID& client, const IDeviceClass* deviceClass,
                 const IQuorvelFile& file, bool force)
{
    // Checked before anything is set, so a refused file leaves the mapping as it was.
    if (!force && !GUIDsAreCompatible(client, file.GetClientGUID()))
        return false;
    mapping.SetType(eMappingType(file.GetType(mapping.GetDefaultType())));
    mapping.SetBrowserHint(file.GetBrowserHint());

    // The rows are read by the layout of the class that wrote the file; an unknown class falls
    // back to the current device's.
    const IDeviceClass* fileClass = DeviceList::ClassForGUID(file.GetDeviceGUID());
    if (!fileClass)
        fileClass = deviceClass;
    const bool sameClass = fileClass == deviceClass || (IsTrovex(fileClass) && IsTrovex(deviceClass));

    // Controls of important rows (or of the same model) first, then the other named ones.
    std::vector<Placed> first, second;
    for (int i = 0; i < file.GetNumControls(); ++i) {
        Control control = file.ReadIndexedControl(mapping, i);
        const IDeviceClass::Row& row = fileClass->RowForControlIndex(i);
        if (row.important || sameClass)
            first.push_back({control, row.continuous});
        else if (control.GetName()[0] != '\0')
            second.push_back({control, row.continuous});
    }

    // Continuous controls and buttons fill separate position sequences. The cursors live outside
    // the loops, so the second list carries on where the first stopped.
    int continuousCursor = deviceClass->GetFirstPosition(true);
    int buttonCursor = deviceClass->GetFirstPosition(false);
    for (const std::vector<Placed>* list : {&first, &second}) {
        for (const Placed& entry : *list) {
            int& cursor = entry.continuous ? continuousCursor : buttonCursor;
            mapping.QuorvelControl(entry.control, cursor, entry.control.GetParamIndex(), false, false);
            cursor = deviceClass->GetNextPosition(cursor, entry.continuous, !sameClass);
        }
    }

    if (deviceClass->HasEditableKeyboard())
        file.ReadKeyboard(mapping.GetKeyboard());
    // An empty file would give index -1; the max keeps it at 0.
    mapping.EnsurePagesForIndex(std::max(0, file.GetNumControls() - 1));
    return true;
}
