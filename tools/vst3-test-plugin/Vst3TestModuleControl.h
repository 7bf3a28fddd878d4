#pragma once
// What a test in the same process sees of the VST3 test module: the settings of the
// objects it makes next and a record of the calls they received. The test opens the
// module's file itself (the same file a host or the wrapper loads, so the same module)
// and takes the control from the exported function "Vst3TestModuleControl".
//
// The module's classes: "Foo" (a processor, or with singleObject a processor that is its
// own controller), "Foo Controller" (its controller), "Foo Tune" (a processor under an id
// that wrappers leave alone) and, after a setHostContext with extraClass set, "Foo Extra"
// (a controller). Parameters: paramCount of them, id 100 + 3 * index, titled
// "Param <index>"; readOnly ones carry the read-only flag, notAutomatable ones lack the
// can-automate flag; parameter 1 has 4 steps.
//
// Thread contract: the record is guarded by its mutex; the settings are read when used.
#include "platform/hosts/vst3/IEditController.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Vst3TestModule {

inline constexpr char kProcessorId[17] = "FooTestProcessor";
inline constexpr char kControllerId[17] = "FooTestControllr";
inline constexpr char kExcludedId[17] = "VSTTNGMwavestune";
inline constexpr char kExtraId[17] = "FooTestExtraCtrl";
// An interface of the test view other than IPlugView.
inline constexpr Steinberg::InterfaceID kViewExtraIid{0x51A0F00D, 0x0000ABCD, 0x12345678, 0x9ABCDEF0};

inline Steinberg::Vst::ParamID ParamId(int index)
{
    return Steinberg::Vst::ParamID(100 + 3 * index);
}

struct Control {
    // Settings.
    int factoryVersion = 3;          // the highest factory interface offered
    bool singleObject = false;       // "Foo" is its own controller
    bool extraClass = false;         // setHostContext adds "Foo Extra"
    const char* extraName = "Foo Extra";  // under this name
    int paramCount = 10;
    std::set<int> readOnly{2, 5};
    std::set<int> notAutomatable{7};

    std::mutex lock;  // guards everything below
    std::vector<std::string> calls;  // "<object> <call> <argument>"
    Steinberg::Vst::IComponentHandler* handler = nullptr;  // the last controller's
    int viewsAlive = 0;

    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    int CountOf(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(lock);
        return int(std::count(calls.begin(), calls.end(), call));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.clear();
    }
};

using ControlProc = Control* (*)();

} // namespace Vst3TestModule
