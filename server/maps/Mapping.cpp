#include "server/maps/Mapping.h"

void Keyboard::OnActivate(QuorvelDevice&) const
{
}

eMappingType Mapping::GetDefaultType() const
{
    return MAPPING_USER;
}
