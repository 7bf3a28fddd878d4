#pragma once
// One object that is both the processor and the controller has two setState and two
// getState operations of the same signature, one per interface, carrying different
// states. A plain override would serve both; these two bases route each interface's
// pair to the owner's own operations (ComponentSetState / ComponentGetState and
// ControllerSetState / ControllerGetState), adding no virtual operation.
//
// Thread contract: as the interfaces'.
#include "platform/hosts/vst3/IEditController.h"

namespace Steinberg {
namespace Vst {

template <class Owner>
class ComponentStateSide : public IComponent {
public:
    tresult setState(IBStream* state) final { return static_cast<Owner*>(this)->ComponentSetState(state); }
    tresult getState(IBStream* state) final { return static_cast<Owner*>(this)->ComponentGetState(state); }

protected:
    ~ComponentStateSide() = default;
};

template <class Owner>
class ControllerStateSide : public IEditController {
public:
    tresult setState(IBStream* state) final { return static_cast<Owner*>(this)->ControllerSetState(state); }
    tresult getState(IBStream* state) final { return static_cast<Owner*>(this)->ControllerGetState(state); }

protected:
    ~ControllerStateSide() = default;
};

} // namespace Vst
} // namespace Steinberg
