#pragma once
// The menus a mapping interface shows on a display below its root menu: the mapping
// menu with its page and map commands, and the yes/no question that guards the
// destructive ones. The model's group and menu buttons (codes 0x1011 to 0x1016) are the
// soft keys under the display cells, and the learn button answers "Yes".
//
// Thread contract: server thread only.
#include "server/interfaces/ControlRow.h"

#include <string>

class UIChildMenu : public ControlRow {
public:
    UIChildMenu(int selectCode, int display, MappingInterface& interface, Mapping& mapping, ControlRow& parent)
        : ControlRow(selectCode, display, interface, mapping), parent(&parent)
    {
    }

    // Takes the display, clears it and draws the menu.
    void Activate(bool force) override;
    void UpdateDisplay() override = 0;
    // Whether the menu consumed the event.
    virtual bool HandleEvent(const QuorvelEvent& event) = 0;

protected:
    // The row shown again when the menu closes.
    ControlRow* parent;
};

class YesNoButtonRow : public UIChildMenu {
public:
    // What "Yes" does: the view's command numbers; NOTHING does nothing.
    static constexpr int CLEAR_ALL = 284;
    static constexpr int REBUILD = 285;
    static constexpr int SET_AS_DEFAULT = 286;
    static constexpr int REMOVE_PAGE = 288;
    static constexpr int NOTHING = 328;

    using UIChildMenu::UIChildMenu;

    // Sets what is asked and what "Yes" does.
    void Ask(const std::string& text, int yes);
    void UpdateDisplay() override;
    // Any of the learn to menu buttons answers and returns to the parent menu; learn
    // answers "Yes" and runs the command first.
    bool HandleEvent(const QuorvelEvent& event) override;
    const std::string& GetQuestion() const { return question; }

private:
    std::string question;
    int command = NOTHING;
};

class UIMappingMenu : public UIChildMenu {
public:
    UIMappingMenu(int selectCode, int display, MappingInterface& interface, Mapping& mapping, ControlRow& parent);

    // Page and map commands; learn and view return to the parent.
    bool HandleEvent(const QuorvelEvent& event) override;
    void UpdateDisplay() override;
    // Closes the menu and any question it asks.
    void Close(bool clearDisplay);
    const YesNoButtonRow& GetConfirmation() const { return confirmation; }

private:
    void Confirm(const char* question, int command);

    YesNoButtonRow confirmation;
};
