#include "server/interfaces/BrowserInterface.h"

bool BrowserInterface::SetType(eMappingType)
{
    return false;
}

void BrowserInterface::Rebuild()
{
}
