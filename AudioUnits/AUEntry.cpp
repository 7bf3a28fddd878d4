// The bundle's exports: the component entry, the Carbon view entry and the view class.
#include "AUQuorvelClient.h"
#include "AUQuorvelClientCocoaView.h"

extern "C" {

__attribute__((visibility("default"))) ComponentResult AUQuorvelClientEntry(ComponentParameters* params,
                                                                            void* storage)
{
    return ComponentEntryPoint<AUQuorvelClient>(params, storage);
}

// No Carbon view: every call is answered "not handled".
__attribute__((visibility("default"))) ComponentResult AUQuorvelClientViewEntry(ComponentParameters*, void*)
{
    return 0x3F3F3F3F;
}

__attribute__((visibility("default"))) AUCocoaViewFactory* AUQuorvelClientCocoaView_new()
{
    return new (std::nothrow) AUQuorvelClientCocoaView();
}

} // extern "C"
