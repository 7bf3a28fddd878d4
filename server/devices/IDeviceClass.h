#pragma once
// A supported controller model as the rest of the server sees it: it finds the model's
// units, creates the device that drives one unit, and answers the model's constants and
// its rows of physical controls. Every page of a control map is the model's rows placed
// end to end: a row holds the positions from the sum of the counts of the rows before
// it, count of them, and control index i lies on page i / page size at position
// i mod page size.
//
// Rows keep this invariant in every class: for each value of `continuous`, either no
// row has that value or at least one row with that value is important.
//
// Thread contract: a class carries no per-unit state and never changes after its
// constructor; every operation is const. The constants may be read from any thread;
// CreateInstances and CreateDevice run on the server thread (they open ports).
#include "SDK/include/GUID.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class DeviceInstance;
class IQuorvelFile;
class Mapping;
class QuorvelDevice;
class QuorvelServer;
class ViewWindow;

class IDeviceClass {
public:
    struct Row {
        std::string name;  // also the group name of the row in control map files
        int count = 0;
        bool important = false;   // preferred when parameters are laid out automatically
        bool continuous = false;  // encoders, pots, faders, pads, pedals, wheels
    };

    // A model's constants, one table per class.
    struct Constants {
        const char* guid = "";
        const char* name = "";
        const char* typeName = nullptr;  // null: the name
        const char* image = "devices.png";
        const char* icon = "";
        const char* background = "";
        int viewWidth = 640;
        int viewHeight = 480;
        bool guiEditor = false;
        bool canStandalone = false;
        bool editableKeyboard = false;
        bool editableKeyboardCurve = true;
        bool continuousDisplays = true;
        std::vector<Row> rows;
    };

    virtual ~IDeviceClass() = default;
    IDeviceClass(const IDeviceClass&) = delete;
    IDeviceClass& operator=(const IDeviceClass&) = delete;

    // A unit's Quorvel-port output: its device handle and its port handle.
    using OutputId = std::pair<int, int>;

    // The model's units connected now. Those whose Quorvel-port output is in known (units
    // that have a device already) may be left out: a class that has to ask a unit who it
    // is leaves them alone.
    virtual std::vector<DeviceInstance> CreateInstances(const std::set<OutputId>& known) const = 0;
    // A new device for one unit, not yet opened; the caller owns it. Null while the
    // model has no driver.
    virtual QuorvelDevice* CreateDevice(const DeviceInstance& instance, QuorvelServer& server,
                                        ViewWindow& window) const = 0;
    // Written as the device GUID of control map files.
    virtual Quorvel::GUID GetGUID() const { return guid; }
    // The display name; also the model's folder under "OS Update".
    virtual std::string GetName() const { return constants.name; }
    virtual std::string GetTypeName() const;
    virtual std::string GetImageName() const { return constants.image; }
    virtual std::string GetIconName() const { return constants.icon; }
    // The path of a firmware-update resource file.
    virtual std::string GetOSUpdateResource(const std::string& name) const = 0;
    // The unit's firmware needs no update.
    virtual bool IsFirmwareUpToDate(int version) const = 0;
    // The model works with no plug-in client.
    virtual bool CanStandalone() const { return constants.canStandalone; }
    // Control maps carry keyboard settings that are sent when a map becomes active.
    virtual bool HasEditableKeyboard() const { return constants.editableKeyboard; }
    virtual bool HasEditableKeyboardCurve() const { return constants.editableKeyboardCurve; }
    // The display cells form one line, so a long name may run into empty neighbours.
    virtual bool HasContinuousDisplays() const { return constants.continuousDisplays; }
    virtual bool HasGUIEditor() const { return constants.guiEditor; }
    virtual std::string BackgroundImage() const { return constants.background; }
    virtual void ControlsViewSize(int& width, int& height) const;

    const std::vector<Row>& GetRows() const { return constants.rows; }
    // The sum of the rows' counts; 0 without rows.
    int GetPageSize() const;
    // The row of position i mod page size; the first row for a negative remainder; an
    // empty row when the class has none.
    const Row& RowForControlIndex(int i) const;
    // The smallest index above i whose row is important; -1 when no row is.
    int GetNextImportantControl(int i) const;
    // The summed count of the first run of rows with that continuous value, with start
    // set to where it begins; 0, with start at the page size, when there is none.
    int GetFirstRegion(int& start, bool continuous) const;
    int GetFirstPosition(bool continuous) const;
    // The row takes controls of that kind (any kind when no row has it); with
    // importantOnly it must also be important.
    bool ShouldAssignToRow(const Row& row, bool continuous, bool importantOnly) const;
    // The next position after index i whose row takes that kind; it runs on into the
    // next page when no later row of the page does. -1 when no row takes it at all.
    int GetNextPosition(int i, bool continuous, bool importantOnly) const;
    // The row's name as a control name: the Solvane's button and encoder rows named by
    // what they are, and one trailing "s" removed.
    std::string ControlName(int i) const;
    // One group per row into the file; false as soon as no controls remain.
    bool WritePageToNative(int page, const Mapping& mapping, IQuorvelFile& file, int& running) const;

protected:
    explicit IDeviceClass(Constants constants);

    const Constants constants;
    const Quorvel::GUID guid;
};
