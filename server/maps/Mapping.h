#pragma once
// The control map of one client on one device: which parameter (or which keystrokes)
// each control position of each page drives, with the controls' limits and pick-up
// state, the map's type and browser hint, the keyboard settings, the learn state and the
// file the map came from. The map makes its on-hardware interface through the device and
// owns it. When made it loads the client instance's own map, else a default map, else the
// device's default layout; it completes learn, passes parameter changes to the rows and
// saves itself as the instance's map when destroyed.
//
// Pages: with S = the page size of the interface, control index i lies on page i / S at
// position i % S; the number of controls is always a whole number of pages, at least one.
//
// Thread contract: no lock; server thread only (device events, client messages in the
// tick, and the on-screen view's commands queued to that thread).
#include "SDK/include/GUID.h"
#include "server/interfaces/DeviceObject.h"
#include "server/maps/Control.h"
#include "server/maps/Keyboard.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class IDeviceClass;
class MappingInterface;
class QuorvelDevice;
class ServerClient;
struct ParamEvent;

enum eMappingType : int {
    MAPPING_USER = 0,
    MAPPING_FX = 1,
    MAPPING_INST = 2,
    MAPPING_MIXER = 3,
};

class Mapping : public DeviceObject {
public:
    static constexpr const char* EXTENSION = "quorvel";

    // Makes the interface, then fills the map (instance map, default map or layout).
    Mapping(ServerClient& client, QuorvelDevice& device);
    // Saves the instance's map, leaves the hardware when current, deletes the interface.
    ~Mapping() override;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    // Pages and controls.
    int GetPageSize() const;
    int GetNumPages() const { return GetNumControls() / GetPageSize(); }
    int GetNumControls() const { return int(controls.size()); }
    // index must be valid.
    Control& GetControl(int index) { return controls[std::size_t(index)]; }
    const Control& GetControl(int index) const { return controls[std::size_t(index)]; }
    void AddBlankPage();
    void AddPage();
    void EnsurePagesForIndex(int index);
    // Removes the page shown; a map keeps at least one page.
    void RemovePage();
    // The user's clear: every control and the instance's saved map go.
    void ClearAll();
    void AddControl(const Control& control, int index, int param, bool keepInfo);
    void SetMapping(int index, int param, int oldParam);
    void RebuildMappedIDs();
    std::vector<int> GetMappedIDs(int param) const;
    // Assigns the control to a position; with notify, tells the user. False for index < 0.
    bool QuorvelControl(Control control, int index, int param, bool keepInfo, bool notify);
    void SwapControls(int a, int b);
    void ClearControl(int index);
    // A control changed: the rows of the current interface refresh it.
    void NotifyListener(const Control* control);
    void RefreshUI();

    // Pick-up.
    void InvalidatePickup(int index);
    void InvalidateAllPickup();

    // Client events (the device list calls them on the client's map of every device).
    void ClientChangedParam(const ParamEvent& event);
    void ClientChangedParamInfo(const Quorvel::ParamInfo& info, int param);
    void ClientChangedParamCount() { RevertToClient(); }
    void ClientLoadDefaultMapping() { RevertToClient(); }
    void ClientChangedPreset();
    void ClientHandleInstanceGUID(const Quorvel::GUID& guid, bool load);
    void SetInstanceName(const std::string& name);

    // Learn.
    void InitLearn();
    void LearnControl(int index);
    void LearnControlFromUI(int index) { LearnControl(index); }
    void CompleteLearn(Quorvel::ParamInfo& info);
    int GetLearnControl() const { return learnControl; }
    int GetLearnParameter() const { return learnParameter; }
    int GetLastLearnedControl() const { return lastLearnedControl; }
    int GetLastLearnedParameter() const { return lastLearnedParameter; }

    // Files.
    static std::string MakeGUIDFilename(const Quorvel::GUID& guid);
    // dir inserted as a folder level in front of the path's file name.
    static std::string AppendDirectory(const std::string& path, const std::string& dir);
    std::string DefaultMappingName() const;
    std::string GetDeviceFilename(const std::string& dir, const std::string& name, bool classFolder,
                                  bool alternate) const;
    std::string GetInstanceFilename(const Quorvel::GUID& guid, bool forWriting) const;
    // False when the file could not be written; GetSaveError then says why.
    bool Save(const std::string& path, bool remember);
    // The instance's map to its file; never over an instance file that failed to load:
    // the map then goes to the file its load chose instead.
    bool Save(const Quorvel::GUID& instance);
    // A file that is missing, unreadable, no control map, or (unless force) made for an
    // incompatible client leaves the map as it was.
    bool Load(const std::string& path, bool force, bool keepName);
    bool Load(const std::string& path, bool force) { return Load(path, force, true); }
    // The instance's map from its file. A file that is there but cannot be read stays as
    // it is: the map is kept in a numbered file beside it ("<GUID> (2).quorvel"), which
    // is read instead once it exists, and the user is told where.
    bool Load(const Quorvel::GUID& instance);
    bool SaveAsDefault();
    bool LoadDefaultMapping();
    void RevertToClient();
    const std::string& GetFileName() const { return fileName; }
    // Why the latest save that failed could not write its file.
    const std::string& GetSaveError() const { return saveError; }

    // Type and display.
    eMappingType GetDefaultType() const;
    eMappingType GetType() const { return type; }
    void SetType(eMappingType newType);
    int GetBrowserHint() const { return browserHint; }
    void SetBrowserHint(int hint) { browserHint = hint; }
    std::string GetShortNameDisplayString() const;
    std::string GetNameDisplayString() const;
    std::string GetPresetDisplayString() const;
    void UpdatePreset(int delta);

    // Keyboard settings reported by the hardware.
    void NotifyChannel(int channel);
    void NotifyOctave(int octave);
    void NotifyTranspose(int transpose);
    void NotifyAftertouchEnable(bool on);
    void NotifyCurve(int curve);
    Keyboard& GetKeyboard() { return keyboard; }
    const Keyboard& GetKeyboard() const { return keyboard; }
    const Keyboard& GetReportedKeyboard() const { return reportedKeyboard; }

    ServerClient& GetClient() const { return client; }
    QuorvelDevice& GetDevice() const { return device; }
    // Null when the device made none.
    MappingInterface* GetInterface() const { return interface.get(); }

private:
    bool IsCurrent() const;
    const IDeviceClass& GetClass() const;
    // Empties the controls to one blank page, keeping every file.
    void ClearControls();
    void RemoveCurrentPage();
    // A setting the hardware reported: kept, and stored with the map when already set.
    void NotifyKeyboard(int Keyboard::*field, int value);
    // "<row name> <number in row>, Page <page>" of a position, the row name singular or
    // as the class lists it.
    std::string PositionText(int index, bool singular) const;
    void Raise(const std::string& title, const std::string& text, const std::string& detail, int eventType,
               int eventParam, const std::string& eventText, int eventExtra) const;
    std::string LearnTitle() const;
    // The instance's own file on this device, as it is written.
    std::string OwnInstanceFile(const Quorvel::GUID& guid) const;
    // The user hears that the instance's file could not be read, and where the map goes.
    void TellUnreadable(const std::string& error) const;

    QuorvelDevice& device;
    std::map<int, std::vector<int>> mappedIDs;
    std::vector<Control> controls;
    std::unique_ptr<MappingInterface> interface;
    ServerClient& client;
    std::string fileName;
    // Why the last file that was there could not be read; "" when it read.
    std::string readError;
    std::string saveError;
    // The instance's file when it could not be read, and the file its map is kept in
    // instead ("" when none is free).
    std::string unreadableInstanceFile;
    std::string instanceFileInstead;
    eMappingType type = MAPPING_USER;
    int browserHint = -1;
    Keyboard keyboard;
    Keyboard reportedKeyboard;
    int learnControl = -1;
    int lastLearnedControl = -1;
    int learnParameter = -1;
    int lastLearnedParameter = -1;
};
