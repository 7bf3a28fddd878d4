#pragma once
// The base of every plug-in class a VST3 factory creates: set up with the host's context
// and torn down before release.
#include "platform/hosts/vst3/FUnknown.h"

namespace Steinberg {

class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

    static constexpr InterfaceID iid{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};

protected:
    ~IPluginBase() = default;
};

} // namespace Steinberg
