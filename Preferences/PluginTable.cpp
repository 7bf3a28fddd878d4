#include "Preferences/PluginTable.h"

#include "shell/IPluginManager.h"

void PluginTable::populateTableWith(IPluginManager* manager)
{
    source = manager;
    rows.clear();
    const int n = manager ? manager->GetPlugCount() : 0;
    for (int i = 0; i < n; ++i)
        rows.push_back(i);
}
