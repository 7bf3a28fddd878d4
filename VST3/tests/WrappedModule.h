#pragma once
// A wrapped VST3 module as the plug-in manager leaves it, in a temporary folder: the
// test module as Foo.vst3 and the staged wrapper's library in the bundle
// " Foo (Quorvel).vst3" beside it; a temporary home for the preferences. The system root
// is the build's, where the client library and the helper bundle lie.
//
// Thread contract: the test's thread.
#include "SDK/include/Client.h"
#include "Vst3TestModuleControl.h"
#include "platform/hosts/vst3/IEditController.h"
#include "testing/TempFolder.h"

#include <string>

namespace Vst3WrapperTests {

class WrappedModule {
public:
    WrappedModule();

    // The test module's settings and record: the copy the wrapper loads.
    Vst3TestModule::Control& Control();
    const std::string& Wrapper() const { return wrapper; }
    const std::string& Real() const { return real; }

private:
    Testing::TempFolder folder;
    std::string real;
    std::string wrapper;
};

// The wrapper behind an interface the host got from it, as the client library sees it.
Quorvel::Client& ClientOf(Steinberg::Vst::IEditController* controller);
Quorvel::Client& ClientOf(Steinberg::Vst::IComponent* component);

} // namespace Vst3WrapperTests
