#pragma once
// The root of a mapping interface's display menu: Learn, View, the four group buttons
// that open the plug-in browser, and the Control Map menu. It lights the learn and view
// buttons when it drives the LEDs, and blinks the learn LED while learn is latched
// (learn-once keeps it steady).
//
// Menu states: root shown -> mapping menu (menu buttons) -> question (a destructive
// command) -> back to the menu (any answer) -> back to the root (learn or view in the
// menu). A row that takes the display closes whichever is shown.
//
// Thread contract: server thread only.
#include "server/interfaces/UIChildMenu.h"

class UIRootMenu : public ControlRow {
public:
    static constexpr int BLINK_MS = 500;

    UIRootMenu(int selectCode, int display, MappingInterface& interface, Mapping& mapping, bool drivesLEDs);

    // Closes the mapping menu and takes the display, always with force.
    void Activate(bool force) override;
    // Closes the mapping menu too.
    void DeActivate(bool clear) override;
    void LEDActivate() override;
    void LEDDeActivate(bool clear) override;
    void Refresh() override;
    // Blinks the learn LED while learn is latched.
    void Update(int elapsedMs) override;
    void ProcessEventOnline(const QuorvelEvent& event) override;
    void UpdateDisplay() override;

    // The learn and view LEDs, when the root drives them.
    void LEDUpdate();
    const UIMappingMenu& GetMappingMenu() const { return mappingMenu; }

private:
    UIMappingMenu mappingMenu;
    int blinkTime = 0;
    bool blinkState = true;
    bool drivesLEDs;
};
