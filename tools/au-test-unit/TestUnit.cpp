// A small Audio Unit effect of our own, for the test host and the wrapper's tests: five
// parameters, two factory presets, a class info of its own, and an editor-view factory.
#include "TestUnitControl.h"
#include "platform/hosts/audiounit/AUCocoaViewFactory.h"
#include "platform/ui/UiView.h"

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>

#define TEST_UNIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

TestUnitControl g_Control;

struct Parameter {
    const char* name;
    float min, max;
    std::uint32_t flags;
    std::uint32_t unit = 0;
};

constexpr std::uint32_t kRW = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

const std::map<std::uint32_t, Parameter> kParameters = {
    {TestUnit::kGain, {"Gain", -12, 12, kRW}},
    {TestUnit::kZero, {"Zero", 0, 0, kRW}},
    {TestUnit::kMix, {"Mix", 0, 1, kRW}},
    {TestUnit::kMeter, {"Meter", 0, 1, kAudioUnitParameterFlag_IsReadable}},
    {TestUnit::kMode, {"Mode", 2, 4, kRW, kAudioUnitParameterUnit_Indexed}},
};
const AUPresetList kPresets = {{0, "Short"}, {1, "Long"}};

struct Unit {
    std::map<std::uint32_t, float> values;
    AUPreset present{0, "Short"};
    AUClassInfo info;
};

std::string OwnBundle()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&OwnBundle), &info);
    return std::filesystem::absolute(info.dli_fname).parent_path().parent_path().parent_path().string();
}

OSStatus GetProperty(Unit& unit, std::uint32_t id, std::uint32_t element, void* data, std::uint32_t* size)
{
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        *static_cast<AUClassInfo*>(data) = unit.info;
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const std::uint32_t n = std::min<std::uint32_t>(size ? *size / 4 : 0, std::size(TestUnit::kIDs));
        std::memcpy(data, TestUnit::kIDs, n * 4);
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        const auto it = kParameters.find(element);
        if (it == kParameters.end())
            return kAudioUnitErr_InvalidParameter;
        auto& out = *static_cast<AudioUnitParameterInfo*>(data);
        out = {};
        std::strncpy(out.name, it->second.name, sizeof out.name - 1);
        out.minValue = it->second.min;
        out.maxValue = it->second.max;
        out.flags = it->second.flags;
        out.unit = it->second.unit;
        return noErr;
    }
    case kAudioUnitProperty_ParameterValueStrings:
        if (element != TestUnit::kMode)
            return kAudioUnitErr_InvalidProperty;
        *static_cast<AUValueStrings*>(data) = {"Low", "Mid", "High"};
        return noErr;
    case kAudioUnitProperty_ParameterStringFromValue: {
        auto& request = *static_cast<AudioUnitParameterStringFromValue*>(data);
        if (request.inParamID != TestUnit::kGain)
            return kAudioUnitErr_InvalidProperty;
        request.outString = std::to_string(int(*request.inValue)) + " dB";
        return noErr;
    }
    case kAudioUnitProperty_FactoryPresets:
        *static_cast<AUPresetList*>(data) = kPresets;
        return noErr;
    case kAudioUnitProperty_PresentPreset:
        *static_cast<AUPreset*>(data) = unit.present;
        return noErr;
    case kAudioUnitProperty_CocoaUI:
        *static_cast<AudioUnitCocoaViewInfo*>(data) = {"file://" + OwnBundle(), "AuTestUnitView"};
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus SetProperty(Unit& unit, std::uint32_t id, const void* data)
{
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        unit.info = *static_cast<const AUClassInfo*>(data);
        std::lock_guard lock(g_Control.lock);
        g_Control.restored = unit.info;
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset:
        unit.present = *static_cast<const AUPreset*>(data);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

float FromBits(std::intptr_t bits)
{
    const auto word = std::uint32_t(bits);
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

class TestView : public AUCocoaViewFactory {
public:
    unsigned interfaceVersion() override { return 0; }
    std::string description() override { return "AuTestUnitView"; }
    std::unique_ptr<Platform::UiView> uiViewForAudioUnit(AudioUnit unit, float, float) override
    {
        std::lock_guard lock(g_Control.lock);
        ++g_Control.views;
        g_Control.lastViewUnit = unit;
        return std::make_unique<Platform::UiView>();
    }
};

} // namespace

TEST_UNIT_EXPORT ComponentResult AuTestUnitEntry(ComponentParameters* p, void* storage)
{
    auto* unit = static_cast<Unit*>(storage);
    switch (p->what) {
    case kComponentOpenSelect: {
        auto* opened = new Unit;
        opened->info = {{"type", std::int64_t(AUCode("aufx"))}, {"data", std::string("delay settings")}};
        SetComponentInstanceStorage(reinterpret_cast<ComponentInstance>(p->params[0]), opened);
        std::lock_guard lock(g_Control.lock);
        ++g_Control.opened;
        return noErr;
    }
    case kComponentCloseSelect: {
        delete unit;
        std::lock_guard lock(g_Control.lock);
        ++g_Control.closed;
        return noErr;
    }
    case kComponentVersionSelect:
        return 0x20000;
    case kAudioUnitInitializeSelect: {
        std::lock_guard lock(g_Control.lock);
        ++g_Control.initialized;
        return noErr;
    }
    case kAudioUnitUninitializeSelect:
        return noErr;
    case kAudioUnitGetPropertyInfoSelect:
        if (p->params[0] != kAudioUnitProperty_ParameterList)
            return kAudioUnitErr_InvalidProperty;
        if (auto* size = reinterpret_cast<std::uint32_t*>(p->params[3]))
            *size = sizeof TestUnit::kIDs;
        return noErr;
    case kAudioUnitGetPropertySelect:
        return GetProperty(*unit, std::uint32_t(p->params[0]), std::uint32_t(p->params[2]),
                           reinterpret_cast<void*>(p->params[3]), reinterpret_cast<std::uint32_t*>(p->params[4]));
    case kAudioUnitSetPropertySelect:
        return SetProperty(*unit, std::uint32_t(p->params[0]), reinterpret_cast<const void*>(p->params[3]));
    case kAudioUnitGetParameterSelect:
        if (kParameters.count(std::uint32_t(p->params[0])) == 0)
            return kAudioUnitErr_InvalidParameter;
        *reinterpret_cast<float*>(p->params[3]) = unit->values[std::uint32_t(p->params[0])];
        return noErr;
    case kAudioUnitSetParameterSelect: {
        const auto id = std::uint32_t(p->params[0]);
        if (kParameters.count(id) == 0)
            return kAudioUnitErr_InvalidParameter;
        unit->values[id] = FromBits(p->params[3]);
        std::lock_guard lock(g_Control.lock);
        g_Control.setIDs.push_back(id);
        return noErr;
    }
    default:
        return badComponentSelector;
    }
}

TEST_UNIT_EXPORT TestUnitControl* AuTestUnitControl()
{
    return &g_Control;
}

TEST_UNIT_EXPORT void AuTestUnitChange(AudioUnit unit, std::uint32_t id, float value)
{
    AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
    const AudioUnitParameter parameter{unit, id, kAudioUnitScope_Global, 0};
    AUParameterListenerNotify(nullptr, nullptr, &parameter);
}

TEST_UNIT_EXPORT AUCocoaViewFactory* AuTestUnitView_new()
{
    std::lock_guard lock(g_Control.lock);
    ++g_Control.factories;
    return new TestView;
}
