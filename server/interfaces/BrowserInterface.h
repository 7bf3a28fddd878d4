#pragma once
// The plug-in browser on the hardware: the clients whose control map on this device has
// the mapping type of the current group, one per display cell of 9 characters, on as
// many pages as needed. The page buttons move through the pages, the model's controls
// focus the client under a cell, the current group's LED blinks, and the page LEDs
// light when there is a page to go to. Each client keeps its cell from one rebuild to
// the next through its map's browser hint; empty pages close up.
//
// The model's subclass says how many cells a page has, how its controls select cells,
// which LEDs show occupied cells and where the on-screen cells go. A browser with no
// cells per page lists nothing (the keyboards without a browser).
//
// Thread contract: server thread only (device events, ticks, rebuilds, and the
// on-screen page's commands carried out there).
#include "server/interfaces/DeviceInterface.h"
#include "server/interfaces/IViewBrowser.h"

#include <string>
#include <vector>

class QuorvelServer;
enum eMappingType : int;

class BrowserInterface : public DeviceInterface, public IViewBrowser {
public:
    static constexpr int CELL_WIDTH = 9;
    // A device whose browser uses one display line of this many displays.
    static constexpr int SINGLE_LINE_DISPLAYS = 67;

    // Registers with the device; the cells index server's client list.
    BrowserInterface(QuorvelDevice& device, QuorvelServer& server);
    // The same on the application's server, where every device is made.
    explicit BrowserInterface(QuorvelDevice& device);

    // Clears the displays, lights the group LED and shows the cells.
    void Activate() override;
    // Blinks the group LED.
    void Update(int elapsedMs) override;
    void Refresh() override { UpdateLEDs(); }
    void OnDeActivate(bool send) override;
    // Page, view and group buttons; every other event goes to the model.
    void ProcessEventOnline(const QuorvelEvent& event) override;

    const QuorvelDevice* GetViewingDevice() const override { return &device; }
    std::string GetTitleText() const override;
    std::string GetInfoText() const override;
    int GetPage() const override { return page; }
    int GetNumPages() const override;
    void SelectMapping(int position) override;
    void RepositionMapping(int client, int displaced, int position) override;
    int GetDefaultMapping() const override { return defaultMapping; }
    int GetServerIndex(int cell) const override;
    // Empty for an index that is not a listed client.
    std::string GetClientInstanceName(int client) const override;
    std::string GetClientTypeName(int client) const override;
    std::string GetClientName(int client) const override;
    std::string GetClientMfrName(int client) const override;
    // The model's cell selection by its controls.
    virtual void ProcessEventOnlineInternal(const QuorvelEvent& event) {}
    // Cells per page; none unless the model has a browser.
    virtual int GetPageCells() const { return 0; }
    // The model lights the LEDs of occupied cells.
    virtual void UpdateLEDs() {}
    void BuildLayout(BrowserView& view) override {}

    // Shows the group of that type from its first page; false when the browser is not to
    // be shown (its only client was focused instead).
    bool SetType(eMappingType newType);
    // Lays the clients out again and shows the browser unless it focused the only one.
    void Rebuild();
    // Lays the clients out again; false when the group's only client was focused.
    bool RebuildMapping();
    // Moves one page back or forward, staying inside the pages, and shows it.
    void Page(bool back);
    // Shows the current page on the displays and the LEDs.
    void Update();
    // "Page 2 of 3".
    std::string GetTitlePageText() const;
    // Posts the current group's LED.
    void ShowLED(bool on);

protected:
    // Appends the 9-character cell of a client ("[name]" for the focused one on devices
    // that browse automatically); empty becomes false when the cell holds a client.
    void InsertClient(std::string& line, int client, bool& empty) const;

    QuorvelServer& server;

private:
    void AssignMappings();
    void RemoveBlankPages();
    void CorrectHints();
    // The first group from its first page, forgetting the focused client's cell.
    void ResetGroup(int newType);
    int PageCells() const;
    // The cell number of a position of the current page.
    int CellOf(int position) const { return position + page * PageCells(); }
    int OccupiedCells() const;

    int page = 0;
    int defaultMapping = -2;
    int type = 0;
    std::vector<int> cells;
    int onlyClient = -1;
    int blinkTime = 0;
    bool blinkOn = true;
};
