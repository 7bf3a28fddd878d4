#pragma once
// Helpers of the view tests: a view window whose platform half records what it is asked,
// a page that records the events that reach it, a canvas that draws a tree on a cairo
// image surface and reads its pixels in window units, small PNG files, and fakes of the
// device side (a browser, an updater, a map's interface).
#include "server/devices/IViewUpdater.h"
#include "server/interfaces/IViewBrowser.h"
#include "server/interfaces/IViewInterface.h"
#include "server/maps/Keyboard.h"
#include "server/view/RootView.h"
#include "server/view/ViewWindow.h"
#include "server/view/widgets/Drawing.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
enum eMappingType : int;

namespace ViewTest {

struct RefreshCall {
    double x, y, w, h;
};

// The portable window over a platform half that only records.
class RecordingWindow : public ViewWindow {
public:
    RecordingWindow() = default;
    ~RecordingWindow() override { DestroyPage(); }

    void* GetWindow() const override { return nullptr; }
    void Refresh(double x, double y, double w, double h, void* view) override;
    void GetSize(int& x, int& y, int& w, int& h) const override;
    void SetTitleText(const std::string& text) override;
    void SetMouseCursor(Cursor c) override { cursor = c; }
    void UpdateParameter(int index, std::string name) override;
    void UpdateParameterList(std::vector<std::string> names) override;
    void NotifyPageChange(int page, int count) override;
    void EnableEditPanel(bool enable) override { editPanelEnabled = enable; }
    void ShowEditPanel(bool show, int tab) override;
    void ShowToolbar(bool show) override { toolbarShown = show; }
    void UpdateEditPanel(EditControl* control) override;
    void EnableMaxMinEditing(bool enable) override { maxMinEditing = enable; }
    void SetPositionInternal(int x, int y) override;
    void SetSizeInternal(int w, int h) override;
    void ShowInternal(bool show) override;
    using ViewWindow::Refresh;

    std::vector<RefreshCall> TakeRefreshes();
    std::string Title();

    mutable std::mutex lock;
    std::vector<RefreshCall> refreshes;
    std::string title;
    Cursor cursor = CURSOR_NORMAL;
    std::vector<std::pair<int, std::string>> parameterUpdates;
    std::vector<std::string> parameterList;
    std::pair<int, int> pageShown{0, 0};
    bool editPanelEnabled = false;
    std::vector<std::pair<bool, int>> editPanelShows;
    bool toolbarShown = false;
    int editPanelUpdates = 0;
    bool maxMinEditing = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<bool> shows;
};

// A page that records every event offered to it (consuming none) and can veto hiding.
class RecordingPage : public RootView {
public:
    explicit RecordingPage(ViewWindow* window) : RootView(window) {}
    bool ServerThreadEvent(const Event& event) override;
    bool UIThreadEvent(const Event& event) override;
    void Notify(int code, void* data) override { notifications.push_back(code); }
    bool VetoHide() const override { return veto; }
    const QuorvelDevice* GetViewingDevice() const override { return device; }

    std::vector<Event> serverEvents, uiEvents;
    std::vector<int> notifications;
    bool veto = false;
    const QuorvelDevice* device = nullptr;
};

// Installs a recording page in the window and returns it.
RecordingPage& InstallRecordingPage(ViewWindow& window);
// Runs the window's server tick and returns the events that reached the page since the
// last call.
std::vector<View::Event> TakeQueued(ViewWindow& window, RecordingPage& page);

// An image of width x height pixels on which a tree (or a window) is drawn with one window
// unit spanning the width, over black.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Render(View::View& view);
    void RenderWindow(ViewWindow& window);
    // The pixel at a point in window units, as 0xAARRGGBB.
    std::uint32_t At(double x, double y) const;
    // Whether the pixel shows the colour painted over black (alpha blended).
    bool Shows(double x, double y, const Colour& colour, int tolerance = 4) const;
    bool IsBlack(double x, double y) const { return Shows(x, y, {0, 0, 0, 1}); }
    // How many pixels of the rectangle (window units) are not black.
    int LitPixels(double x, double y, double w, double h) const;
    cairo_surface_t* Surface() const { return surface; }

private:
    int width, height;
    cairo_surface_t* surface;
};

// Writes a PNG of frames stacked top to bottom (across with across), each frame w x h
// and filled with colour(i) for frame i.
void WritePng(const std::string& path, int w, int h, int frames, bool across,
              const std::function<Colour(int)>& colour);
// Frame i's colour in the strips above: red = i / 255.
Colour FrameColour(int frame);

// A browser of cells 0..n-1 holding clients cellClient[i] (-1 for empty).
class FakeBrowser : public IViewBrowser {
public:
    const QuorvelDevice* GetViewingDevice() const override { return nullptr; }
    std::string GetTitleText() const override { return "Title"; }
    std::string GetInfoText() const override { return "Info"; }
    int GetPage() const override { return page; }
    int GetNumPages() const override { return pages; }
    void SelectMapping(int position) override { calls.push_back("select " + std::to_string(position)); }
    void RepositionMapping(int client, int displaced, int position) override;
    int GetDefaultMapping() const override { return defaultClient; }
    int GetServerIndex(int cell) const override;
    std::string GetClientInstanceName(int client) const override { return "Inst" + std::to_string(client); }
    std::string GetClientTypeName(int client) const override { return "FX"; }
    std::string GetClientName(int client) const override { return "Client" + std::to_string(client); }
    std::string GetClientMfrName(int client) const override { return "Maker"; }
    void BuildLayout(BrowserView& view) override;

    std::vector<int> cellClient;
    // Cell numbers laid out, in the order of BuildLayout.
    std::vector<int> layout;
    int page = 0, pages = 1, defaultClient = -2;
    std::vector<std::string> calls;
};

class FakeUpdater : public IViewUpdater {
public:
    void SendUpdate(Progress* p) override;
    void CancelUpdate(Progress* p) override;
    std::string GetOSUpdateMessage() const override { return "Step " + std::to_string(step); }
    bool AutoStartUpdate() const override { return step == 8 || step == 11 || step == 12; }
    int GetUpdateStep() const override { return step; }
    void NextUpdateStep() override { ++step; }
    bool StartUpdateImages() const override { return images; }
    const QuorvelDevice* GetViewingDevice() const override { return nullptr; }

    int step = 0;
    bool images = true;
    Progress* progress = nullptr;
    std::vector<std::string> calls;
};

// A map's interface without a device: pages, learn, keyboard and type as plain fields;
// calls recorded; transport buttons by (row, index).
class FakeInterface : public IViewInterface {
public:
    const QuorvelDevice* GetViewingDevice() const override { return nullptr; }
    QuorvelDevice* GetViewingDevice() override { return nullptr; }
    int GetNumRows() const override { return 0; }
    IViewRow* GetRow(int) override { return nullptr; }
    bool IsTransportControl(const IViewRow* row, int index, _Transport& transport) const override;
    std::string GetTitleText() const override { return title; }
    int GetPage() const override { return page; }
    int GetNumPages() const override { return pages; }
    bool Learn() const override { return learn; }
    bool Once() const override { return once; }
    std::string GetInstanceName() const override { return instance; }
    void SetInstanceName(const std::string& name) override;
    eMappingType GetType() const override;
    void SetType(eMappingType t) override;
    void BuildLayout(ControlsRootView& view) override;
    void EnableLearn(bool on, bool learnOnce) override;
    bool Save(const std::string& path) const override;
    bool Load(const std::string& path) override;
    void AddPage() override { calls.push_back("add page"); }
    void RemovePage() override { calls.push_back("remove page"); }
    void PageUp() override { calls.push_back("page up"); }
    void PageDown() override { calls.push_back("page down"); }
    bool SaveAsDefault() const override;
    std::string GetSaveError() const override { return saveError; }
    void ClearAll() override { calls.push_back("clear all"); }
    void RevertToClient() override { calls.push_back("revert"); }
    void SwapControls(int a, int b) override;
    void LearnControlFromUI(int index) override;
    std::string GetFilename() const override { return {}; }
    Keyboard& GetKeyboard() override { return keyboard; }
    const Keyboard& GetKeyboard() const override { return keyboard; }
    ServerClient* GetClient() const override { return nullptr; }
    bool HasGUIEditor() const override { return guiEditor; }
    std::string BackgroundImage() const override { return background; }

    struct Placement {
        int type;
        IViewRow* row;
        int index;
        double x, y, w, h;
    };
    std::vector<Placement> layout;
    std::map<std::pair<const IViewRow*, int>, int> transports;
    std::string title = "Synth", instance = "Lead", background;
    int page = 0, pages = 1, type = 0;
    bool learn = false, once = true, guiEditor = false;
    Keyboard keyboard;
    mutable std::vector<std::string> calls;
    // Set: Save and SaveAsDefault write nothing, for this reason.
    std::string saveError;
};

} // namespace ViewTest
