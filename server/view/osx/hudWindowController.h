#pragma once
// The platform half of the view window's user interface, built by the "hudWindow" nib:
// the window controller with its toolbar, parameter list and edit-panel button; the
// drawing view that hands the window's cairo surface and its mouse and key events to the
// portable window; and the edit panel with its value fields, type pop-up and keystroke
// controls. The window shows the page in a drawing area above a 30-point strip, with an
// optional 100-point edit panel below it.
//
// Thread contract: main thread only; the portable window posts to these objects without
// waiting (ViewWindowOSX), and they reach it through ViewWindowOSX::RootWindow(), doing
// nothing while there is none.
#include "platform/ui/CairoView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/TableView.h"

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

// The search field's formatter: texts up to maxLength characters.
class searchFormatter {
public:
    void setMaximumLength(int length) { maxLength = length; }
    int maximumLength() const { return maxLength; }
    bool isPartialStringValid(const std::string& proposed) const;

private:
    int maxLength = INT_MAX;
};

// The drawing area: the page is rendered into its surface, and its input goes to the
// portable window.
class hudWindowView : public Platform::IViewInputHandler {
public:
    hudWindowView();
    Platform::CairoView& View() { return view; }

    bool acceptsFirstResponder() const { return true; }
    bool acceptsFirstMouse() const { return true; }
    bool mouseDownCanMoveWindow() const { return false; }
    bool isFlipped() const { return true; }
    void viewDidMoveToWindow() { view.MakeFirstResponder(); }
    void drawRect(cairo_surface_t* surface, int width, int height, Platform::Rect dirty);

    void OnMouseEvent(const Platform::MouseEvent& event) override;
    void OnKeyDown(const Platform::KeyDownEvent& event) override;

private:
    Platform::CairoView view;
};

// The edit panel: tab 0 edits values, tab 1 keystrokes.
class hudWindowEditView {
public:
    hudWindowEditView();

    void awakeFromNib();
    bool acceptsFirstResponder() const { return false; }
    void updateField(int id, const std::string* text);
    void updateLabel(int id, const std::string* text);
    void showField(int id, bool show);
    void showAllFields(bool show);
    void enableFields(bool enable);
    void addTypes(const std::vector<std::string>& names);
    void setType(int index);
    void clearType();
    void showKeystroke(bool show);
    void keystrokeAction(int tag);
    void listenForKeystrokes(bool listen);
    void selectTab(int tab) { tabs.SelectTab(tab); }
    int SelectedTab() const { return tabs.GetSelectedIndex(); }

    // The fields by their edit code (270 types, 271-276 values, 324 keystrokes); null
    // for another code.
    Platform::TextField* Field(int id);
    Platform::TextField* Label(int id);

    Platform::TextField min, low, step, points, hi, max;
    Platform::TextField minL, maxL, hiL, lowL, stepL, typesL;
    // Why the last value typed was refused; empty when nothing was.
    Platform::TextField message;
    // The text of each value field (by its tag) in force: as last shown or applied.
    std::array<std::string, 6> inForce;
    Platform::PopUpButton types;
    Platform::Button keystrokeLearn, keystrokeClear;
    Platform::TextField keystrokes, keystrokeHelpText;
    // The switcher between the two tabs, at the panel's foot.
    Platform::TabView tabs{std::vector<std::string>{"Values", "Keystroke"}};
    searchFormatter format;
};

class hudWindowController : public Platform::IWindowDelegate {
public:
    static constexpr double STRIP = 30, PANEL = 100;
    // The narrowest content: the toolbar's ten items and the edit panel's controls with its
    // parameter list fit in it, whatever the page's size.
    static constexpr double MIN_WIDTH = 640;

    // Loads the nib: the window, hidden and centred, with its views and controls.
    explicit hudWindowController(const std::string& nibName);
    // The window lets go of the controls before they go.
    ~hudWindowController() override;

    void awakeFromNib();
    bool WindowShouldClose() override;
    void WindowWillClose() override;
    void WindowDidBecomeKey() override;
    void WindowDidResignKey() override;
    void applicationWillHide();

    // The posted operations of the portable window.
    void notifyPageChange(int page, int count);
    void enableToolbarItem(int tag, bool enable);
    void setWindowTitle(const std::string& title);
    void showToolbar(bool show);
    void enableEditPanel(bool enable);
    void editPanelButtonClicked();
    void showEditPanel(bool show, int tab);
    void enableMaxMin(bool enable);
    void reposition(double x, double y);
    void resize(double w, double h);
    void refreshCairo(Platform::Rect r);
    void rebuildParameterList(const std::vector<std::string>& names);
    void removeParameterList();
    void updateParameterAtIndex(int index, const std::string& name);
    void updateFilterAction();
    void parameterSelected();
    void updateParameterSelection(int code);
    // Highlights the shown parameter's row among the rows the search leaves; none when
    // the search leaves it out.
    void selectShownParameterRow();
    void updateSelectedParameter(int code);
    void updateType();
    void updateEditField(int tag);
    void menuSelected(int tag);
    // Places the strip's, the edit panel's and the parameter list's controls in the
    // window for its size, the panel's visibility and the panel's tab.
    void layoutControls();
    // The command a toolbar item stands for (some act at once and answer 328).
    static int toolbarItemToCtrlID(int tag);

    Platform::NativeWindow& window() { return *nativeWindow; }
    hudWindowView& mainView() { return *drawingView; }
    hudWindowEditView& editView() { return *editPanel; }
    Platform::TableView& parameterView() { return parameters; }
    Platform::Toolbar& toolbar() { return bar; }
    Platform::Button& editPanelButton() { return panelButton; }
    Platform::TextField& parameterSelectedText() { return selectedText; }
    Platform::TextField& editPanelLabel() { return panelLabel; }
    Platform::TextField& searchField() { return search; }
    Platform::Rect containerFrame() const { return container; }
    bool IsEditPanelVisible() const { return panelVisible; }

private:
    std::unique_ptr<Platform::NativeWindow> nativeWindow;
    std::unique_ptr<hudWindowView> drawingView;
    std::unique_ptr<hudWindowEditView> editPanel;
    Platform::TableView parameters;
    Platform::Toolbar bar;
    Platform::Button panelButton;
    Platform::TextField selectedText;
    Platform::TextField panelLabel;
    Platform::TextField search;
    Platform::Rect container;
    bool panelVisible = false;
    // The parameter the selected control is assigned to (below 0: none, or no control).
    int shownParameter = -2;
};
