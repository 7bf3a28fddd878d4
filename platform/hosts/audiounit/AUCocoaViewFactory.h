#pragma once
// An Audio Unit's editor-view factory as a host finds it: the CocoaUI property names a
// bundle and a class; the bundle exports "<class>_new", which makes a new, initialised
// factory object of that class.
//
// Thread contract: main thread only.
#include "AudioUnitInterface.h"
#include "platform/core/Bundle.h"

#include <memory>
#include <string>

namespace Platform {
class UiView;
}

class AUCocoaViewFactory {
public:
    virtual ~AUCocoaViewFactory() = default;
    virtual unsigned interfaceVersion() = 0;
    virtual std::string description() = 0;
    // A new editor view for unit; the caller puts it into its window, which owns it.
    virtual std::unique_ptr<Platform::UiView> uiViewForAudioUnit(AudioUnit unit, float width, float height) = 0;
};

using AUCocoaViewFactoryNew = AUCocoaViewFactory* (*)();

// Loads the bundle the property names into bundle and makes a factory of its class;
// null when either is missing. The factory must go before the bundle.
inline std::unique_ptr<AUCocoaViewFactory> AUCocoaViewFactoryLoad(const AudioUnitCocoaViewInfo& info,
                                                                  std::unique_ptr<Platform::Bundle>& bundle)
{
    const std::string scheme = "file://";
    const std::string& url = info.bundleLocation;
    bundle = Platform::Bundle::Load(url.rfind(scheme, 0) == 0 ? url.substr(scheme.size()) : url);
    const auto make =
        bundle ? reinterpret_cast<AUCocoaViewFactoryNew>(bundle->GetFunction((info.viewClass + "_new").c_str()))
               : nullptr;
    return std::unique_ptr<AUCocoaViewFactory>(make != nullptr ? make() : nullptr);
}
