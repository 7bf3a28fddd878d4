#pragma once
// The link between a split plug-in's processor and controller, made by the host. The
// messages themselves stay opaque here: nothing of this system reads them.
//
// Thread contract: the host's main thread.
#include "platform/hosts/vst3/FUnknown.h"

namespace Steinberg {
namespace Vst {

class IMessage;

class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    static constexpr InterfaceID iid{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};

protected:
    ~IConnectionPoint() = default;
};

} // namespace Vst
} // namespace Steinberg
