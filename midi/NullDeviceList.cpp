#include "midi/NullDeviceList.h"

HaldmereDeviceList* NullDeviceList::Open(const std::string&)
{
    HaldmereDeviceList::Close();
    g_Impl = new NullDeviceList();
    return g_Impl;
}
