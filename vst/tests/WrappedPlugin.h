#pragma once
// A wrapped VST 2 plug-in as the plug-in manager leaves it, in a temporary folder: the
// test plug-in (or another) as Foo.so, the staged wrapper copied beside it as
// "Foo (Quorvel).so", and the wrapper ini file in a temporary home naming the real one.
// The system root is the build's, where the client library and the helper bundle lie.
//
// Thread contract: the test's thread.
#include "SDK/include/Client.h"
#include "TestPluginControl.h"
#include "Vst2Host.h"
#include "testing/TempFolder.h"

#include <string>

namespace WrapperTests {

inline constexpr int kRealParams = 5;  // the test plug-in's

class WrappedPlugin {
public:
    // realPlugin: the library to wrap; iniEntry false leaves the ini file without the entry.
    explicit WrappedPlugin(const std::string& realPlugin = TEST_PLUGIN, bool iniEntry = true);

    // The test plug-in's settings and record (only when it is the one wrapped).
    TestPluginControl& Control();
    const std::string& Wrapper() const { return wrapper; }
    const std::string& Real() const { return real; }

private:
    Testing::TempFolder folder;
    std::string real;
    std::string wrapper;
};

// The wrapper object behind an effect the host got, as the client library sees it.
Quorvel::Client& ClientOf(Vst2::AEffect* effect);

} // namespace WrapperTests
