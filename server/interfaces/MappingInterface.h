#pragma once
// The on-hardware interface of one control map: while it is its device's current
// interface, the controller's controls drive the client's parameters page by page. The
// base keeps the map, the page shown and the learn state, handles what every model
// shares (page, preset and parameter-hint buttons), switches learn on and off, and is
// the map as the on-screen view edits it. Each model derives its own interface: its
// rows, page size, display handling and on-screen layout. The map owns its interface.
//
// Thread contract: server thread only (device events, ticks, client messages and the
// view's commands carried out there).
#include "server/interfaces/DeviceInterface.h"
#include "server/interfaces/IViewInterface.h"

#include <string>
#include <vector>

class Control;
class ControlRow;
class Mapping;

class MappingInterface : public DeviceInterface, public IViewInterface {
public:
    // Registers with the device.
    MappingInterface(Mapping& mapping, QuorvelDevice& device);

    // Lights the group button of the map's type (all off with on false).
    void ShowGroupLED(bool on) override;
    // Pages, presets and the parameter-hint buttons; releases are ignored.
    void ProcessNavEvent(const QuorvelEvent& event) override;

    // The number of control positions of one page.
    virtual int GetPageSize() const = 0;
    // Position index of the map changed (fromServer: the value answers this server;
    // reshow: its name or binding changed too).
    virtual void ControlHasChanged(int index, bool fromServer, bool reshow) = 0;
    // Whether the row may take its display now.
    virtual bool ActivateRow(ControlRow* row) { return true; }
    // Gives a freshly placed control the defaults of the row that holds index.
    virtual void NormaliseRange(Control& control, int index) const = 0;
    // The rows that share a display with row, and those that share LEDs with it.
    virtual std::vector<ControlRow*> GetConflictingRows(ControlRow* row) const { return {}; }
    virtual std::vector<ControlRow*> GetConflictingLEDs(ControlRow* row) const { return {}; }

    const QuorvelDevice* GetViewingDevice() const override { return &device; }
    QuorvelDevice* GetViewingDevice() override { return &device; }
    bool IsTransportControl(const IViewRow* row, int index, _Transport& transport) const override { return false; }
    bool Learn() const override { return learn; }
    bool Once() const override { return once; }
    int GetPage() const override { return page; }
    int GetNumPages() const override;
    std::string GetInstanceName() const override;
    void SetInstanceName(const std::string& name) override;
    eMappingType GetType() const override;
    void SetType(eMappingType type) override;
    std::string GetTitleText() const override;
    // A model without on-screen controls adds none.
    void BuildLayout(ControlsRootView& view) override {}
    // Switches learn on (unless the preferences disable it) or off, tells the plug-in
    // and the user, and focuses the client on this device.
    void EnableLearn(bool learn, bool once) override;
    // Saves to (or loads from) path, which the map remembers; any client's map loads.
    bool Save(const std::string& path) const override;
    bool Load(const std::string& path) override;
    void AddPage() override;
    void RemovePage() override;
    // To the previous (next) page, staying inside the pages; refreshes in any case.
    void PageUp() override;
    void PageDown() override;
    bool SaveAsDefault() const override;
    std::string GetSaveError() const override;
    void ClearAll() override;
    void RevertToClient() override;
    void SwapControls(int a, int b) override;
    void LearnControlFromUI(int index) override;
    std::string GetFilename() const override;
    Keyboard& GetKeyboard() override;
    const Keyboard& GetKeyboard() const override;
    ServerClient* GetClient() const override;
    bool HasGUIEditor() const override;
    std::string BackgroundImage() const override;
    // Learn changed; models redraw their menu.
    virtual void OnEnableLearn() {}

    // The previous page, or page 0 when there is none (after the shown page was removed
    // or the map was cleared).
    void ResetPage();
    // Sets the client's first parameter with that control hint; hint 4 falls back to
    // the previous page and hint 3 to the next when the client has none.
    void SetParamIfPossible(int hint);

    Mapping& GetMapping() const { return *mapping; }

protected:
    Mapping* mapping;
    int page = 0;
    bool learn = false;
    bool once = true;

private:
    // Raises a normal panel titled with the unit and the client.
    void NotifyLearn(const std::string& text, const std::string& detail) const;
};
