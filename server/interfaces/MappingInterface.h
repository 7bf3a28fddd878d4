#pragma once
// The on-hardware interface of one control map. Not built yet: the base keeps the map,
// the page and the learn state, and offers what the map and the device ask of it; a
// model's interface supplies its page size and its rows. Without a model's rows nothing
// is shown and nothing changes on the hardware.
//
// Thread contract: server thread only.
#include "server/interfaces/DeviceInterface.h"
#include "server/interfaces/IViewInterface.h"
#include "server/maps/Mapping.h"

class IViewRow;

class MappingInterface : public DeviceInterface, public IViewInterface {
public:
    // Registers with the device; the map owns the interface.
    MappingInterface(Mapping& mapping, QuorvelDevice& device) : DeviceInterface(device), mapping(&mapping) {}

    void Activate() override {}
    void ProcessEventOnline(const QuorvelEvent& event) override {}
    QuorvelDevice* GetViewingDevice() const override { return &device; }

    // The number of control positions of one page of the model.
    virtual int GetPageSize() const = 0;
    // Position index of the map changed (fromServer: the value answers this server).
    virtual void ControlHasChanged(int index, bool fromServer, bool reshow) {}
    // The defaults of the row that holds the position.
    virtual void NormaliseRange(Control& control, int index) const {}
    // The rows shown on screen.
    virtual int GetNumRows() const { return 0; }
    virtual IViewRow* GetRow(int index) { return nullptr; }

    bool Learn() const { return learn; }
    bool Once() const { return once; }
    int GetPage() const { return page; }
    int GetNumPages() const { return mapping->GetNumPages(); }
    // Shows the previous page (page 0 when there is none), after the current one was removed.
    void ResetPage()
    {
        --page;
        if (page < 0 || page >= GetNumPages())
            page = 0;
        Refresh();
    }
    Mapping& GetMapping() const { return *mapping; }

protected:
    Mapping* mapping;
    int page = 0;
    bool learn = false;
    bool once = true;
};
