#include "server/devices/NetworkDeviceOSX.h"

namespace Network {

void Open() {}

void Close() {}

} // namespace Network
