#include "server/view/osx/hudWindowController.h"

#include "Preferences/QuorvelDelegate.h"
#include "platform/ui/Application.h"

#include "server/app/QuorvelAppImpl.h"
#include "server/view/ViewWindow.h"
#include "server/view/osx/ViewWindowOSX.h"
#include "shell/ShellBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The status line's hints; each sentence ends in one period.
constexpr const char* kNoControl = "No control selected.";
constexpr const char* kNoControlHint = "No control selected. Click on a control to select it.";
constexpr const char* kNotAssignedHint = "This control is not assigned. Choose a parameter from the list to assign it.";
constexpr const char* kKeystrokeHelp = "Click Learn, then use the keyboard to enter a Qwerty Assignment.";
constexpr std::uint64_t kShiftFlag = 0x20000;
constexpr int kStandardToolbarButton = 3;

// The first character of a UTF-8 text as a code point; 0 for an empty text.
int FirstCharacter(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (s[0] < 0x80)
        return s[0];
    if ((s[0] & 0xE0) == 0xC0 && n >= 2)
        return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    if ((s[0] & 0xF0) == 0xE0 && n >= 3)
        return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    if ((s[0] & 0xF8) == 0xF0 && n >= 4)
        return ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    return s[0];
}

int CountCharacters(const std::string& text)
{
    int count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

bool searchFormatter::isPartialStringValid(const std::string& proposed) const
{
    return CountCharacters(proposed) <= maxLength;
}

// The drawing area ----------------------------------------------------------------------

hudWindowView::hudWindowView()
{
    view.SetInputHandler(this);
    view.SetDrawHandler([this](cairo_surface_t* surface, int w, int h, Platform::Rect dirty) {
        drawRect(surface, w, h, dirty);
    });
}

void hudWindowView::drawRect(cairo_surface_t* surface, int width, int height, Platform::Rect r)
{
    ViewWindow* window = ViewWindowOSX::RootWindow();
    if (!window || r.w <= 0)
        return;
    window->Render(surface, width, height, int(r.x), int(r.y), int(r.w), int(r.h));
}

void hudWindowView::OnMouseEvent(const Platform::MouseEvent& event)
{
    using Kind = Platform::MouseEvent::Kind;
    if (event.kind == Kind::DOWN || event.kind == Kind::RIGHT_DOWN)
        view.MakeFirstResponder();
    ViewWindow* window = ViewWindowOSX::RootWindow();
    const double w = view.Width();
    if (!window || w <= 0)
        return;
    const bool down = event.kind == Kind::DOWN || event.kind == Kind::DRAGGED || event.kind == Kind::RIGHT_DOWN;
    const bool right = event.kind == Kind::RIGHT_DOWN || event.kind == Kind::RIGHT_UP;
    window->OnMouse(event.x / w, event.y / w, down, event.clickCount > 1, right);
}

void hudWindowView::OnKeyDown(const Platform::KeyDownEvent& event)
{
    ViewWindow* window = ViewWindowOSX::RootWindow();
    if (!window)
        return;
    if (window->IsListening() && !event.isRepeat) {
        window->SetKeystroke(event.keyCode, FirstCharacter(event.charactersIgnoringModifiers),
                             int(event.modifierFlags), -67);
        return;
    }
    switch (event.keyCode) {
    case 36: window->OnEnter(); break;
    case 48: window->OnNavigate(event.modifierFlags & kShiftFlag ? 5 : 4); break;
    case 51:   // Backspace, the key a Mac keyboard calls Delete
    case 117:  // Delete, as PC keyboards name it: both clear the control
        window->OnDelete();
        break;
    case 123: window->OnNavigate(0); break;
    case 124: window->OnNavigate(1); break;
    case 125: window->OnNavigate(3); break;
    case 126: window->OnNavigate(2); break;
    default: break;
    }
}

// The edit panel --------------------------------------------------------------------------

hudWindowEditView::hudWindowEditView()
{
    static const int kTags[] = {0, 1, 2, 3, 4, 5};
    Platform::TextField* fields[] = {&min, &low, &step, &points, &hi, &max};
    for (int i = 0; i < 6; ++i)
        fields[i]->SetTag(kTags[i]);
    keystrokeLearn.SetTag(0);
    keystrokeLearn.SetToggle(true);
    keystrokeClear.SetTag(1);
    keystrokeLearn.SetTitle("Learn");
    keystrokeClear.SetTitle("Clear");
    typesL.SetStringValue("Type");
    keystrokeHelpText.SetStringValue(kKeystrokeHelp);
    for (Platform::TextField* field : fields)
        field->SetEditable(true);
    keystrokeLearn.SetAction([this] { keystrokeAction(0); });
    keystrokeClear.SetAction([this] { keystrokeAction(1); });
}

void hudWindowEditView::awakeFromNib()
{
    format.setMaximumLength(32);
}

Platform::TextField* hudWindowEditView::Field(int id)
{
    switch (id) {
    case 271: return &max;
    case 272: return &min;
    case 273: return &hi;
    case 274: return &low;
    case 275: return &points;
    case 276: return &step;
    case 324: return &keystrokes;
    default: return nullptr;
    }
}

Platform::TextField* hudWindowEditView::Label(int id)
{
    switch (id) {
    case 270: return &typesL;
    case 271: return &maxL;
    case 272: return &minL;
    case 273: return &hiL;
    case 274: return &lowL;
    case 275:
    case 276: return &stepL;
    case 324: return &keystrokeHelpText;
    default: return nullptr;
    }
}

void hudWindowEditView::updateField(int id, const std::string* text)
{
    Platform::TextField* field = Field(id);
    if (!field || !text)
        return;
    field->SetStringValue(*text);
    if (id >= 271 && id <= 276)
        inForce[std::size_t(field->GetTag())] = *text;
}

void hudWindowEditView::updateLabel(int id, const std::string* text)
{
    if (id == 270 || id == 275 || !text)
        return;
    if (Platform::TextField* label = Label(id))
        label->SetStringValue(*text);
}

void hudWindowEditView::showField(int id, bool show)
{
    switch (id) {
    case 270:
        types.SetHidden(!show);
        typesL.SetHidden(!show);
        break;
    case 275:
    case 276:
        points.SetHidden(!show);
        step.SetHidden(!show);
        stepL.SetHidden(!show);
        break;
    case 271:
    case 272:
    case 273:
    case 274:
        Field(id)->SetHidden(!show);
        Label(id)->SetHidden(!show);
        break;
    default: break;
    }
}

void hudWindowEditView::showAllFields(bool show)
{
    for (const int id : {272, 274, 275, 276, 273, 271, 270})
        showField(id, show);
}

void hudWindowEditView::enableFields(bool enable)
{
    for (Platform::TextField* field : {&min, &low, &step, &points, &hi, &max})
        field->SetEnabled(enable);
    types.SetEnabled(enable);
}

void hudWindowEditView::addTypes(const std::vector<std::string>& names)
{
    types.RemoveAllItems();
    types.AddItems(names);
}

void hudWindowEditView::setType(int index)
{
    types.SelectItem(index);
}

void hudWindowEditView::clearType()
{
    types.RemoveAllItems();
}

void hudWindowEditView::showKeystroke(bool show)
{
    keystrokeLearn.SetHidden(!show);
    keystrokeClear.SetHidden(!show);
    keystrokes.SetHidden(!show);
    keystrokeHelpText.SetHidden(!show);
}

void hudWindowEditView::keystrokeAction(int tag)
{
    if (tag == 1) {
        if (ViewWindow* window = ViewWindowOSX::RootWindow()) {
            window->OnDelete();
            keystrokes.SetStringValue("");
        }
    } else if (tag == 0) {
        listenForKeystrokes(keystrokeLearn.GetState() != 0);
    }
}

void hudWindowEditView::listenForKeystrokes(bool listen)
{
    keystrokeLearn.SetState(listen ? 1 : 0);
    if (ViewWindow* window = ViewWindowOSX::RootWindow())
        window->ListenForKeystrokes(listen);
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
        delegate->keystrokeLearnNotify(listen);
}

// The controller ----------------------------------------------------------------------------

hudWindowController::hudWindowController(const std::string&)
    : nativeWindow(std::make_unique<Platform::NativeWindow>(Platform::Rect{0, 0, 640, 480 + STRIP})),
      drawingView(std::make_unique<hudWindowView>()), editPanel(std::make_unique<hudWindowEditView>())
{
    // What the nib lays out: the toolbar's ten items, the drawing area above the strip,
    // the hidden edit panel, and the wiring of the actions.
    static const char* const kLabels[] = {"Save As", "Load",     "Set Default", "Revert",    "Clear All",
                                          "Add Page", "Remove Page", "Preferences", "Page Up", "Page Down"};
    for (int tag = 0; tag < 10; ++tag)
        bar.AddItem(tag, kLabels[tag]);
    bar.SetAction([this](int tag) { menuSelected(tag); });
    nativeWindow->SetToolbar(&bar);
    container = {0, 0, 640, 480 + STRIP};
    drawingView->View().SetFrame({0, STRIP, 640, 480});
    nativeWindow->SetContentView(&drawingView->View());
    panelButton.SetToggle(true);
    panelButton.SetTitle("Edit");
    search.SetEditable(true);
    search.SetContinuous(true);
    panelButton.SetAction([this] { editPanelButtonClicked(); });
    parameters.SetAction([this] { parameterSelected(); });
    search.SetAction([this] { updateFilterAction(); });
    hudWindowEditView& edit = *editPanel;
    search.SetFormatter([&edit](const std::string& text) { return edit.format.isPartialStringValid(text); });
    for (Platform::TextField* field : {&edit.min, &edit.low, &edit.step, &edit.points, &edit.hi, &edit.max}) {
        const int tag = field->GetTag();
        // Applied on Return and when the field is left (Tab, a click elsewhere).
        field->SetAction([this, tag] { updateEditField(tag); });
        field->SetOnEndEditing([this, tag] { updateEditField(tag); });
    }
    edit.types.SetAction([this] { updateType(); });
    edit.tabs.SetAction([this] { layoutControls(); });
    editPanel->awakeFromNib();
    awakeFromNib();
    drawingView->viewDidMoveToWindow();
    layoutControls();
}

hudWindowController::~hudWindowController()
{
    nativeWindow->SetControls({});
    nativeWindow->SetToolbar(nullptr);
}

void hudWindowController::awakeFromNib()
{
    parameters.SetEnabled(false);
    parameters.Rows().clear();
    selectedText.SetStringValue(kNoControl);
    for (Platform::Toolbar::Item& item : bar.Items()) {
        for (int i = 0; i < 4; ++i)
            item.labelColour[i] = 1;
    }
    nativeWindow->SetDelegate(this);
    nativeWindow->SetStandardButtonHidden(kStandardToolbarButton, true);
    // Hiding the application hides the view window. The controller lives as long as the
    // portable window; the observer reaches it through that window.
    Platform::AddWillHideObserver([] {
        if (auto* window = static_cast<ViewWindowOSX*>(ViewWindowOSX::RootWindow()))
            window->Controller().applicationWillHide();
    });
}

// The close button hides the view as any other request does: a page that must stay (the
// firmware update) keeps the window on the screen, so that the view's shown state and the
// screen agree and a later press of View still works.
bool hudWindowController::WindowShouldClose()
{
    ViewWindow* window = ViewWindowOSX::RootWindow();
    if (!window)
        return true;
    window->Show(false);
    return !window->IsShown();
}

void hudWindowController::WindowWillClose()
{
    if (ViewWindow* window = ViewWindowOSX::RootWindow())
        window->Show(false);
}

void hudWindowController::applicationWillHide()
{
    WindowWillClose();
}

// The application menu's mapping commands follow the key window.
void hudWindowController::WindowDidBecomeKey()
{
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
        delegate->enableApplicationMenu(true);
}

void hudWindowController::WindowDidResignKey()
{
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get())
        delegate->enableApplicationMenu(false);
}

void hudWindowController::notifyPageChange(int page, int count)
{
    enableToolbarItem(9, page != count);
    enableToolbarItem(8, page != 1);
    if (QuorvelDelegate* delegate = QuorvelDelegate::Get()) {
        delegate->setPageMax(page == count);
        delegate->setPageMin(page == 1);
    }
}

void hudWindowController::enableToolbarItem(int tag, bool enable)
{
    if (Platform::Toolbar::Item* item = bar.Find(tag))
        item->enabled = enable;
}

void hudWindowController::setWindowTitle(const std::string& title)
{
    nativeWindow->SetTitle(title);
}

void hudWindowController::showToolbar(bool show)
{
    nativeWindow->SetToolbarVisible(show);
}

void hudWindowController::enableEditPanel(bool enable)
{
    if (!enable && panelButton.GetState()) {
        panelButton.SetState(0);
        showEditPanel(false, 0);
    }
    panelButton.SetEnabled(enable);
    selectedText.SetHidden(!enable);
    panelLabel.SetHidden(!enable);
}

void hudWindowController::editPanelButtonClicked()
{
    showEditPanel(panelButton.GetState() != 0, 0);
}

void hudWindowController::showEditPanel(bool show, int tab)
{
    Platform::Rect frame = nativeWindow->GetFrame();
    if (show && !panelVisible) {
        panelButton.SetState(1);
        frame.y -= PANEL;
        frame.h += PANEL;
        nativeWindow->SetFrame(frame, true, true);
        panelVisible = true;
    } else if (!show && panelVisible) {
        panelButton.SetState(0);
        panelVisible = false;
        frame.y += PANEL;
        frame.h -= PANEL;
        nativeWindow->SetFrame(frame, true, true);
    }
    if (tab >= 0)
        editPanel->selectTab(tab);
    // The page stays where it was, above the strip and the panel.
    Platform::CairoView& view = drawingView->View();
    const Platform::Rect page = view.GetFrame();
    view.SetFrame({page.x, panelVisible ? PANEL + STRIP : STRIP, page.w, page.h});
    container.y = panelVisible ? PANEL : 0;
    layoutControls();
}

void hudWindowController::layoutControls()
{
    using Placed = Platform::NativeWindow::PlacedControl;
    const double w = container.w;
    const double strip = panelVisible ? PANEL : 0;
    hudWindowEditView& e = *editPanel;
    const bool values = panelVisible && e.SelectedTab() == 0;
    const bool keys = panelVisible && e.SelectedTab() == 1;
    // Two rows of values with their labels; the parameter list and its search at the right.
    const double row1 = 70, row2 = 42, list = 446;
    nativeWindow->SetControls({
        Placed{&panelButton, {6, strip + 4, 56, 22}, true},
        Placed{&selectedText, {70, strip + 4, w - 76, 22}, true},
        Placed{&e.minL, {8, row1, 44, 22}, values},
        Placed{&e.min, {54, row1, 70, 22}, values},
        Placed{&e.lowL, {132, row1, 44, 22}, values},
        Placed{&e.low, {178, row1, 70, 22}, values},
        Placed{&e.stepL, {256, row1, 44, 22}, values},
        Placed{&e.step, {302, row1, 56, 22}, values},
        Placed{&e.points, {362, row1, 56, 22}, values},
        Placed{&e.maxL, {8, row2, 44, 22}, values},
        Placed{&e.max, {54, row2, 70, 22}, values},
        Placed{&e.hiL, {132, row2, 44, 22}, values},
        Placed{&e.hi, {178, row2, 70, 22}, values},
        Placed{&e.typesL, {256, row2, 44, 22}, values},
        Placed{&e.types, {302, row2, 116, 24}, values},
        Placed{&e.keystrokeHelpText, {8, row1, 430, 22}, keys},
        Placed{&e.keystrokes, {8, row2, 200, 22}, keys},
        Placed{&e.keystrokeLearn, {216, row2, 70, 24}, keys},
        Placed{&e.keystrokeClear, {292, row2, 70, 24}, keys},
        Placed{&e.tabs, {8, 8, 180, 24}, panelVisible},
        Placed{&e.message, {196, 8, list - 202, 22}, values},
        Placed{&search, {list, 72, w - list - 6, 22}, panelVisible},
        Placed{&parameters, {list, 6, w - list - 6, 62}, panelVisible},
    });
}

void hudWindowController::enableMaxMin(bool enable)
{
    editPanel->showField(272, enable);
    editPanel->showField(271, enable);
}

void hudWindowController::reposition(double x, double y)
{
    if (x >= 0 && y >= 0)
        nativeWindow->SetFrameOrigin(x, y);
}

void hudWindowController::resize(double w, double h)
{
    const double strip = panelVisible ? PANEL + STRIP : STRIP;
    // A small page keeps the window wide enough for the toolbar, the strip and the
    // panel; it is drawn in the middle of that width.
    const double width = std::max(w, MIN_WIDTH);
    const Platform::Rect old = nativeWindow->GetContentRect();
    const Platform::Rect content{old.x, old.y + old.h - (h + strip), width, h + strip};
    nativeWindow->SetFrame(nativeWindow->FrameRectForContentRect(content), true, false);
    container = {0, panelVisible ? PANEL : 0, width, h + strip};
    drawingView->View().SetFrame({std::floor((width - w) / 2), strip, w, h});
    drawingView->View().SetNeedsDisplay();
    layoutControls();
}

void hudWindowController::refreshCairo(Platform::Rect r)
{
    Platform::CairoView& view = drawingView->View();
    if (r.w < 0 || r.h < 0) {
        view.SetNeedsDisplay();
        return;
    }
    if (r.x < 0)
        return;
    const double s = view.Width();
    Platform::Rect dirty{r.x * s, 0, r.w * s, view.Height()};
    if (r.h > 0) {
        dirty.y = r.y * s;
        dirty.h = r.h * s;
    }
    view.SetNeedsDisplayInRect(dirty);
}

// The parameter list ---------------------------------------------------------------------------

void hudWindowController::rebuildParameterList(const std::vector<std::string>& names)
{
    removeParameterList();
    for (std::size_t i = 0; i < names.size(); ++i)
        updateParameterAtIndex(int(i), names[i]);
}

void hudWindowController::removeParameterList()
{
    parameters.RemoveArrangedRows();
}

void hudWindowController::updateParameterAtIndex(int index, const std::string& name)
{
    auto& rows = parameters.Rows();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [index](const Platform::TableRow& r) { return r.index == index; }),
               rows.end());
    if (!name.empty())
        parameters.AddRow({index, name});
    // The renamed row moved to the end: the highlight follows its parameter.
    selectShownParameterRow();
}

void hudWindowController::updateFilterAction()
{
    // The highlight stays on its parameter, not on its place in the list.
    parameters.SetFilter(search.GetStringValue());
    selectShownParameterRow();
}

void hudWindowController::selectShownParameterRow()
{
    const std::vector<Platform::TableRow> arranged = parameters.ArrangedRows();
    for (std::size_t i = 0; i < arranged.size(); ++i)
        if (arranged[i].index == shownParameter) {
            parameters.SelectRow(int(i));
            parameters.ScrollRowToVisible(int(i));
            return;
        }
    parameters.SelectRow(-1);
}

void hudWindowController::parameterSelected()
{
    const std::vector<Platform::TableRow> arranged = parameters.ArrangedRows();
    const int position = parameters.GetSelectedRow();
    if (position < 0 || position >= int(arranged.size()))
        return;
    const int index = int(arranged[std::size_t(position)].index);
    updateSelectedParameter(index);
    if (ViewWindow* window = ViewWindowOSX::RootWindow())
        window->EnqueueEvent({View::ASSIGN_PARAMETER, index, "", -1});
}

void hudWindowController::updateParameterSelection(int code)
{
    parameters.SetEnabled(code != -2);
    updateSelectedParameter(code);
    selectShownParameterRow();
}

void hudWindowController::updateSelectedParameter(int code)
{
    shownParameter = code;
    hudWindowEditView& edit = *editPanel;
    edit.message.SetStringValue("");
    ViewWindow* window = ViewWindowOSX::RootWindow();
    if (code == -2) {
        selectedText.SetStringValue(kNoControlHint);
        edit.showAllFields(false);
        edit.showKeystroke(false);
        edit.listenForKeystrokes(false);
        return;
    }
    if (code == -1) {
        selectedText.SetStringValue(kNotAssignedHint);
        edit.showAllFields(false);
        edit.showKeystroke(true);
        edit.listenForKeystrokes(false);
        return;
    }
    if (code == -3) {
        edit.showAllFields(false);
        const std::string text = window ? window->GetCurrentEditQwertyShortcut() : std::string();
        selectedText.SetStringValue(text);
        edit.updateField(324, &text);
        edit.showKeystroke(true);
        return;
    }
    edit.listenForKeystrokes(false);
    for (const Platform::TableRow& row : parameters.Rows())
        if (row.index == code) {
            selectedText.SetStringValue(row.value);
            break;
        }
    if (window) {
        for (const int id : {272, 274, 276, 275, 273, 271}) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", double(window->GetCurrentEditValue(id)));
            const std::string value = text;
            edit.updateField(id, &value);
        }
        for (const int id : {272, 274, 276, 273, 271}) {
            const std::string label = window->GetCurrentEditLabel(id);
            edit.updateLabel(id, &label);
        }
        for (const int id : {272, 274, 276, 273, 271})
            edit.showField(id, window->GetCurrentEditShowValue(id));
        edit.showField(275, window->GetCurrentEditShowValue(276));
        const std::vector<std::string> names = *window->GetTypes();
        edit.addTypes(names);
        edit.showField(270, !names.empty());
        edit.setType(int(window->GetCurrentEditValue(270)));
    }
    const std::string empty;
    edit.updateField(324, &empty);
    edit.showKeystroke(true);
}

void hudWindowController::updateType()
{
    const Platform::PopUpButton& types = editPanel->types;
    if (types.GetSelectedTitle() == "Keystrokes")
        return;
    if (ViewWindow* window = ViewWindowOSX::RootWindow())
        window->EnqueueEvent({View::EDIT_TYPE, types.GetSelectedIndex(), "", -1});
}

void hudWindowController::updateEditField(int tag)
{
    // The field of each tag and the command it posts share their code.
    static const int kCodes[] = {272, 274, 276, 275, 273, 271};
    ViewWindow* window = ViewWindowOSX::RootWindow();
    if (!window || tag < 0 || tag > 5)
        return;
    hudWindowEditView& edit = *editPanel;
    Platform::TextField& field = *edit.Field(kCodes[tag]);
    std::string& inForce = edit.inForce[std::size_t(tag)];
    // Return ends the edit as well: what it applied is not applied twice.
    if (field.GetStringValue() == inForce)
        return;
    const std::string problem = window->CheckEditField(kCodes[tag], field.GetStringValue());
    edit.message.SetStringValue(problem);
    if (!problem.empty()) {
        field.SetStringValue(inForce);
        return;
    }
    inForce = field.GetStringValue();
    window->EnqueueEvent({kCodes[tag], 0, inForce, -1});
}

void hudWindowController::menuSelected(int tag)
{
    if (ViewWindow* window = ViewWindowOSX::RootWindow())
        window->EnqueueEvent({toolbarItemToCtrlID(tag), 0, "", -1});
}

int hudWindowController::toolbarItemToCtrlID(int tag)
{
    switch (tag) {
    case 0: QuorvelAppImpl::Get()->OnSaveMappingAs(); return View::NO_COMMAND;
    case 1: QuorvelAppImpl::Get()->OnLoadMapping(); return View::NO_COMMAND;
    case 2: return View::SAVE_AS_DEFAULT;
    case 3: return View::REVERT_TO_CLIENT;
    case 4: return View::CLEAR_ALL;
    case 5: return View::ADD_PAGE;
    case 6: return View::REMOVE_PAGE;
    case 7: ShowPrefs(0); return View::NO_COMMAND;
    case 8: return View::PAGE_UP;
    case 9: return View::PAGE_DOWN;
    default: return View::NO_COMMAND;
    }
}
