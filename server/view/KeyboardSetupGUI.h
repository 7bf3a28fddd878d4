#pragma once
// The setup page of the keyboard controllers with drum pads: each pad's sensitivity and
// threshold, the LED show mode ("Glintrell Mode:"), storing these in the device's flash,
// and restoring the operating system, global settings and templates from the update
// files shipped with the server. The models derive their pages from it and show each
// pad's last hit.
//
// Thread contract: as DeviceSetupView. The menus queue their choices and the server
// thread writes them to the device; the buttons act on the main thread and hand the
// device work to the server thread.
#include "server/view/DeviceSetupView.h"

#include <vector>

class ActionButton;
class MenuButton;
class SolvaneKeyboardTypeDevice;
class StaticText;
struct QuorvelEvent;

class KeyboardSetupGUI : public DeviceSetupView {
public:
    static constexpr const char* SAVE_CAPTION = "Save Setup to Device";
    static constexpr const char* UPDATE_CAPTION = "Update System Settings";
    static constexpr const char* ENTRY_RESTORE_ALL = "Restore OS, Global and Quorvel Templates";
    static constexpr const char* ENTRY_RESTORE_QUORVEL = "Restore Quorvel Template only";
    static constexpr const char* ENTRY_RESTORE_TEMPLATES = "Restore All Templates";

    // One drum pad's widgets.
    struct PadDisplay {
        StaticText* hit;
        MenuButton* sensitivity;
        MenuButton* threshold;
    };

    KeyboardSetupGUI(ViewWindow* window, SolvaneKeyboardTypeDevice& device);
    ~KeyboardSetupGUI() override;

    bool ServerThreadEvent(const Event& event) override;
    bool UIThreadEvent(const Event& event) override;
    // kind: 0 the operating system, global settings and templates, 1 the product
    // template, 2 all templates. Main thread.
    void RestoreFactory(DefaultRestore kind);
    // Whether the model's update folder holds "Quorvel.syx" and "AllTemplates.syx", as
    // found when the page was built.
    bool HasQuorvelTemplate() const { return quorvelTemplate; }
    bool HasAllTemplates() const { return allTemplates; }
    bool HasExtendedUpdate() const { return HasQuorvelTemplate() || HasAllTemplates(); }
    // Fills a menu with "0" to "127" and selects 0.
    static void Fill0_127(MenuButton* menu);

    const std::vector<PadDisplay>& GetPads() const { return pads; }
    ActionButton* GetSaveButton() const { return saveButton; }
    // The widgets the page added, in order (empty once a restore was asked for).
    const std::vector<View*>& GetAddedWidgets() const { return added; }

protected:
    // The model pages: the pads report to the server while the page is shown, and each
    // hit is shown in its pad's hit text. Server thread.
    void ExposePadsToServer();
    void ReturnPadsToTemplate();
    void ShowPadHit(const QuorvelEvent& event);

private:
    template <class T>
    T* Add(std::unique_ptr<T> widget);
    SolvaneKeyboardTypeDevice* Keyboard() const;
    void AddPad(int pad, int sensitivity, int threshold);
    void AddUpdateButton();
    // The restore a choice of the update button names; false for none.
    bool RestoreOfChoice(int choice, DefaultRestore& kind) const;

    std::vector<PadDisplay> pads;
    SolvaneKeyboardTypeDevice& device;
    std::vector<View*> added;
    bool quorvelTemplate;
    bool allTemplates;
    ActionButton* saveButton = nullptr;
    // Set by the model pages while the pads report to the server.
    bool padsExposed = false;
};
