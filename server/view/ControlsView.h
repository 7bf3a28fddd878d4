#pragma once
// The standard mapping page, drawn with vector graphics: a two-line header naming the
// client and its preset (or the control last touched), the instance name field, the
// learn and group menus, the page indicator, a strip of keyboard menus for keyboard
// controllers, help lines for the edit panel's fields, and one edit control per physical
// control of the device's layout.
//
// Thread contract: as ControlsRootView; the help lines come on the main thread.
#include "server/view/ControlsRootView.h"

class BGRect;
class EditableText;
class MenuButton;
class StaticText;

class ControlsView : public ControlsRootView {
public:
    ControlsView(ViewWindow* window, IViewInterface* ui);

    void AddControl(eControlType type, IViewRow* row, int index, double x, double y, double w, double h) override;
    using ControlsRootView::AddControl;
    void UpdateClientName() override;
    void UpdateCtrlName(EditControl* control) override;
    void NotifyKeyboardChange() override;
    void NotifyPageChange() override;
    void NotifyLearnChange() override;
    void NotifyEditStateChange() override;
    void Notify(int code, void* data) override;
    void ServerThreadUpdate(long ms) override;
    bool UIThreadEvent(const Event& event) override;

    StaticText* GetHeader() const { return header; }
    StaticText* GetSubHeader() const { return subHeader; }
    StaticText* GetPageText() const { return pageText; }
    EditableText* GetNameField() const { return nameField; }
    MenuButton* GetLearnMenu() const { return learnMenu; }
    MenuButton* GetTypeMenu() const { return typeMenu; }
    BGRect* GetKeyboardStrip() const { return keyboardStrip; }
    // 311 to 315; null for the curve menu of a model without an editable curve.
    MenuButton* GetKeyboardMenu(int code) const;

private:
    void FillKeyboardMenus(bool hasCurve);

    StaticText* header;
    StaticText* subHeader;
    EditableText* nameField;
    StaticText* pageText;
    MenuButton* learnMenu;
    MenuButton* typeMenu;
    BGRect* keyboardStrip;
    MenuButton* channelMenu;
    MenuButton* octaveMenu;
    MenuButton* transposeMenu;
    MenuButton* aftertouchMenu;
    MenuButton* curveMenu = nullptr;
};
