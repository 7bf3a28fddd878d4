#include "shell/DiskScan.h"

#include <cctype>

DiskScan& DiskScan::sharedManager()
{
    static DiskScan instance;
    return instance;
}

const std::vector<DawInfo>& DiskScan::scanForDAWs(const std::string&)
{
    return m_Items;
}

bool DiskScan::isProTools11andHigher(const std::string& name)
{
    const std::string lead = "Pro Tools ";
    return name.size() > lead.size() && name.compare(0, lead.size(), lead) == 0 &&
           std::isdigit(static_cast<unsigned char>(name[lead.size()]));
}
