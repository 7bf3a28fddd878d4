#pragma once
// The software page of the preferences window: the DAWs found on disk with their
// connection lights and an "Advanced" row, the four plug-in formats, and the setup
// wizard pane for the selected row. The page owns the four plug-in managers.
//
// Thread contract: main thread only.
#include "Preferences/HardwareView.h"
#include "Preferences/PluginTable.h"
#include "Preferences/Wizard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Nib.h"

#include <memory>
#include <string>
#include <vector>

class IPluginManager;
class SetupSheetController;
struct DawInfo;

// The DAW table.
class TableView : public ItemTable {
public:
    TableView();
    void PopulateTable(const std::vector<DawInfo>& daws);
    // The light of a DAW; a "Live" that is not connected shows an empty 12 by 12 picture.
    static Platform::Image statusIconForDaw(const std::string& name, bool connected);
    void setStatus(bool connected, const std::string& software);
    bool getStatus(const std::string& software) const;
    Platform::Image getImage(const std::string& software) const;
    // The formats of a DAW row; null for the "Advanced" row or no row.
    const std::vector<std::string>* pluginsOfRow(int row) const;
    void clearItems();

protected:
    Platform::TableValue Shown(const std::string& column, const Platform::TableValue& value) const override;

private:
    std::vector<std::vector<std::string>> plugins;  // beside rows, one list per row
};

// The format table.
class AdvancedTable : public ItemTable {
public:
    AdvancedTable();
    void PopulateTable();
};

class SoftwareView : public Platform::NibOwner {
public:
    SoftwareView();
    ~SoftwareView() override;
    void awakeFromNib();

    void ScanSoftware();
    void RowSelected(ItemTable& table);
    void loadWizard(int row, bool advanced);
    void Setup();
    void updateConnectionStatus();
    void updateDevicesMenu();
    void uninstall();

    const std::string& currentSoftware() const { return m_CurrentSoftware; }
    SetupSheetController& setupSheetController() { return *m_SetupSheet; }
    // The managers in the order Audio Unit, VST 2, VST3, RTAS.
    IPluginManager* Manager(int index) const { return managers[std::size_t(index)].get(); }

    // Outlets.
    TableView mTableView;
    AdvancedTable mAdvTable;
    PluginTable mPluginTable;
    Wizard mWizard;
    Platform::Button removeButton, rescanButton, setupButton;

private:
    enum { AU, VST, VST3, RTAS };
    std::string m_CurrentSoftware;
    std::unique_ptr<SetupSheetController> m_SetupSheet;
    std::unique_ptr<IPluginManager> managers[4];
    // Managers of an earlier scan, freed at the next scan or with the page, never while
    // the tables may still show them.
    std::vector<std::unique_ptr<IPluginManager>> retired;
};
