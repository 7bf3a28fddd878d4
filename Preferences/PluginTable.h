#pragma once
// The plug-in table of the software page as far as the page uses it: it is emptied and
// filled from one plug-in manager. Its rows, checks and commands are not part of this
// build yet.
//
// Thread contract: main thread only.
#include "platform/ui/Controls.h"

#include <string>
#include <vector>

class IPluginManager;

class PluginTable : public Platform::ControlBase {
public:
    // Rows: the manager's plug-ins, by index.
    void populateTableWith(IPluginManager* manager);
    std::vector<int>& items() { return rows; }
    IPluginManager* Source() const { return source; }

private:
    std::vector<int> rows;
    IPluginManager* source = nullptr;
};
