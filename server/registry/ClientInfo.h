#pragma once
// A summary of one client for menus, copied out of the client list under its lock.
#include <string>

struct ClientInfo {
    std::string clientName;
    std::string mfrName;
    std::string typeName;
    int id = -1;
    std::string presetName;
    std::string instanceName;
    int numParameters = 0;
};
