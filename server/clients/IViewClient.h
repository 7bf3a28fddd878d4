#pragma once
// A client as devices and views see it: its identity, its parameters' names and its
// presets.
//
// Thread contract: server thread, unless an implementation says otherwise.
#include "SDK/include/GUID.h"

#include <string>

class IViewClient {
public:
    virtual ~IViewClient() = default;
    virtual Quorvel::GUID GetUniqueID() const = 0;
    virtual int GetNumParameters() const = 0;
    // "" for an index outside the parameters known so far.
    virtual std::string GetParameterName(int index) const = 0;
    virtual std::string GetClientName() const = 0;
    virtual int GetNumPresets() const = 0;
    virtual std::string GetCurrentPresetName() const = 0;
    virtual int GetCurrentPreset() const = 0;
};
