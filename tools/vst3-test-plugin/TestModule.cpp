// A small VST3 module of our own for the test host, the wrapper's tests and real hosts.
// One object class plays the processor, the controller or both, as its class says; the
// processor passes its stereo input through; the editor view records its calls. The
// states are texts: "processor <n>" and "controller <n>", n counting the saves of the
// object, the controller's followed by its values as "<id>=<normalised value>", which
// it takes back.
#include "Vst3TestModuleControl.h"
#include "platform/hosts/vst3/IAudioProcessor.h"
#include "platform/hosts/vst3/IConnectionPoint.h"
#include "platform/hosts/vst3/IPlugView.h"
#include "platform/hosts/vst3/PluginFactory.h"
#include "platform/hosts/vst3/StateSides.h"
#include "platform/hosts/vst3/Utf16.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Steinberg;
using namespace Steinberg::Vst;
using Vst3TestModule::Control;

namespace {

Control& TheControl()
{
    static Control control;
    return control;
}

std::string Read(IBStream* stream)
{
    std::string text;
    char buffer[64];
    int32 got = 0;
    while (stream != nullptr && stream->read(buffer, sizeof buffer, &got) == kResultOk && got > 0)
        text.append(buffer, std::size_t(got));
    return text;
}

tresult Write(IBStream* stream, const std::string& text)
{
    if (stream == nullptr)
        return kInvalidArgument;
    std::string copy = text;
    return stream->write(copy.data(), int32(copy.size()), nullptr);
}

class TestView final : public IPlugView {
public:
    explicit TestView(std::string owner) : m_Owner(std::move(owner)) { Rec("create"); ++TheControl().viewsAlive; }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknown::iid.Matches(iid) || IPlugView::iid.Matches(iid) || Vst3TestModule::kViewExtraIid.Matches(iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++m_Count; }
    uint32 release() override
    {
        const uint32 count = --m_Count;
        if (count == 0) {
            Rec("destroyed");
            --TheControl().viewsAlive;
            delete this;
        }
        return count;
    }
    tresult isPlatformTypeSupported(FIDString type) override { return Rec("isPlatformTypeSupported", type); }
    tresult attached(void*, FIDString type) override { return Rec("attached", type); }
    tresult removed() override { return Rec("removed"); }
    tresult onWheel(float) override { return Rec("onWheel"); }
    tresult onKeyDown(char16_t, int16, int16) override { return Rec("onKeyDown"); }
    tresult onKeyUp(char16_t, int16, int16) override { return Rec("onKeyUp"); }
    tresult getSize(ViewRect* size) override
    {
        if (size != nullptr)
            *size = {0, 0, 400, 300};
        return Rec("getSize");
    }
    tresult onSize(ViewRect*) override { return Rec("onSize"); }
    tresult onFocus(TBool state) override { return Rec("onFocus", state ? "1" : "0"); }
    tresult setFrame(IPlugFrame*) override { return Rec("setFrame"); }
    tresult canResize() override { return Rec("canResize"); }
    tresult checkSizeConstraint(ViewRect*) override { return Rec("checkSizeConstraint"); }

private:
    ~TestView() = default;
    tresult Rec(const char* call, const char* argument = nullptr)
    {
        TheControl().Record(m_Owner + " view " + call + (argument ? std::string(" ") + argument : std::string()));
        return kResultOk;
    }
    std::atomic<uint32> m_Count{1};
    std::string m_Owner;
};

class TestObject final : public ComponentStateSide<TestObject>,
                         public ControllerStateSide<TestObject>,
                         public IConnectionPoint,
                         public IAudioProcessor {
public:
    TestObject(std::string name, bool processor, bool controller)
        : m_Name(std::move(name)), m_Processor(processor), m_Controller(controller)
    {
    }

    // FUnknown
    tresult queryInterface(const TUID iid, void** obj) override
    {
        void* found = nullptr;
        if (FUnknown::iid.Matches(iid) || IPluginBase::iid.Matches(iid))
            found = m_Processor ? static_cast<void*>(static_cast<IComponent*>(this))
                                : static_cast<void*>(static_cast<IEditController*>(this));
        else if (IComponent::iid.Matches(iid) && m_Processor)
            found = static_cast<IComponent*>(this);
        else if (IEditController::iid.Matches(iid) && m_Controller)
            found = static_cast<IEditController*>(this);
        else if (IConnectionPoint::iid.Matches(iid) && !(m_Processor && m_Controller))
            found = static_cast<IConnectionPoint*>(this);
        else if (IAudioProcessor::iid.Matches(iid) && m_Processor)
            found = static_cast<IAudioProcessor*>(this);
        *obj = found;
        if (found == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return ++m_Count; }
    uint32 release() override
    {
        const uint32 count = --m_Count;
        if (count == 0) {
            Rec("destroyed");
            delete this;
        }
        return count;
    }

    // IPluginBase
    tresult initialize(FUnknown*) override { return Rec("initialize"); }
    tresult terminate() override { return Rec("terminate"); }

    // IComponent
    tresult getControllerClassId(TUID classId) override
    {
        if (m_Controller)
            return kResultFalse;
        std::memcpy(classId, Vst3TestModule::kControllerId, sizeof(TUID));
        return kResultOk;
    }
    tresult setIoMode(IoMode) override { return Rec("setIoMode"); }
    int32 getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        if (type != kAudio || index != 0)
            return kInvalidArgument;
        bus = BusInfo{};
        bus.mediaType = type;
        bus.direction = dir;
        bus.channelCount = 2;
        AsciiToUtf16(dir == kInput ? "Input" : "Output", bus.name, 128);
        bus.flags = 1;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return Rec("activateBus"); }
    tresult setActive(TBool state) override { return Rec("setActive", state ? "1" : "0"); }
    tresult ComponentSetState(IBStream* state) { return Rec("processor setState", Read(state)); }
    tresult ComponentGetState(IBStream* state)
    {
        Rec("processor getState");
        return Write(state, "processor " + std::to_string(++m_Saves));
    }

    // IEditController
    tresult setComponentState(IBStream* state) override { return Rec("setComponentState", Read(state)); }
    tresult ControllerSetState(IBStream* state)
    {
        const std::string text = Read(state);
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            unsigned id = 0;
            double value = 0;
            if (std::sscanf(word.c_str(), "%u=%lf", &id, &value) == 2 && value >= 0 && value <= 1)
                m_Values[ParamID(id)] = value;
        }
        return Rec("controller setState", text);
    }
    tresult ControllerGetState(IBStream* state)
    {
        Rec("controller getState");
        std::string text = "controller " + std::to_string(++m_Saves);
        for (const auto& [id, value] : m_Values) {
            char pair[48];
            std::snprintf(pair, sizeof pair, " %u=%.6f", unsigned(id), value);
            text += pair;
        }
        return Write(state, text);
    }
    int32 getParameterCount() override { return TheControl().paramCount; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        Control& control = TheControl();
        if (index < 0 || index >= control.paramCount)
            return kInvalidArgument;
        info = ParameterInfo{};
        info.id = Vst3TestModule::ParamId(index);
        AsciiToUtf16(("Param " + std::to_string(index)).c_str(), info.title, 128);
        AsciiToUtf16(("P" + std::to_string(index)).c_str(), info.shortTitle, 128);
        info.stepCount = index == 1 ? 4 : 0;
        info.defaultNormalizedValue = 0.5;
        info.flags = control.notAutomatable.count(index) ? 0 : ParameterInfo::kCanAutomate;
        if (control.readOnly.count(index))
            info.flags |= ParameterInfo::kIsReadOnly;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 string) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%u:%.2f", unsigned(id), value);
        AsciiToUtf16(text, string, 128);
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value * 10; }
    ParamValue plainParamToNormalized(ParamID, ParamValue plain) override { return plain / 10; }
    ParamValue getParamNormalized(ParamID id) override
    {
        const auto found = m_Values.find(id);
        return found == m_Values.end() ? 0.5 : found->second;
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        m_Values[id] = value;
        char text[64];
        std::snprintf(text, sizeof text, "%u %.3f", unsigned(id), value);
        return Rec("setParamNormalized", text);
    }
    tresult setComponentHandler(IComponentHandler* handler) override
    {
        Control& control = TheControl();
        std::lock_guard<std::mutex> hold(control.lock);
        control.handler = handler;
        control.calls.push_back(m_Name + " setComponentHandler " + (handler ? "set" : "null"));
        return kResultOk;
    }
    IPlugView* createView(FIDString name) override
    {
        Rec("createView", name);
        return new TestView(m_Name);
    }

    // IAudioProcessor: stereo in and out, 32-bit samples, the input passed through. Not
    // recorded: hosts call it on their audio thread.
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override
    {
        const bool stereo = numIns == 1 && numOuts == 1 && inputs != nullptr && outputs != nullptr &&
                            inputs[0] == kStereoArrangement && outputs[0] == kStereoArrangement;
        return stereo ? kResultTrue : kResultFalse;
    }
    tresult getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arrangement) override
    {
        if (index != 0)
            return kInvalidArgument;
        arrangement = kStereoArrangement;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData& data) override
    {
        if (data.symbolicSampleSize != kSample32 || data.numOutputs < 1 || data.outputs == nullptr)
            return kResultOk;
        const AudioBusBuffers& out = data.outputs[0];
        const AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
        for (int32 channel = 0; channel < out.numChannels; ++channel) {
            float* to = out.channelBuffers32[channel];
            const float* from = in != nullptr && channel < in->numChannels ? in->channelBuffers32[channel] : nullptr;
            if (from == nullptr)
                std::fill(to, to + data.numSamples, 0.0f);
            else if (from != to)
                std::copy(from, from + data.numSamples, to);
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return 0; }

    // IConnectionPoint
    tresult connect(IConnectionPoint* other) override { return Rec("connect", other ? "peer" : "null"); }
    tresult disconnect(IConnectionPoint*) override { return Rec("disconnect"); }
    tresult notify(IMessage*) override { return Rec("notify"); }

private:
    ~TestObject() = default;
    tresult Rec(const std::string& call, const std::string& argument = {})
    {
        TheControl().Record(m_Name + " " + call + (argument.empty() ? std::string() : " " + argument));
        return kResultOk;
    }

    std::atomic<uint32> m_Count{1};
    std::string m_Name;
    bool m_Processor;
    bool m_Controller;
    std::map<ParamID, ParamValue> m_Values;
    int m_Saves = 0;
};

FUnknown* CreateProcessor(void* name)
{
    const bool single = TheControl().singleObject;
    return static_cast<IComponent*>(new TestObject(static_cast<const char*>(name), true, single));
}

FUnknown* CreateController(void* name)
{
    return static_cast<IEditController*>(new TestObject(static_cast<const char*>(name), false, true));
}

void Register(PluginFactory& factory, const char* cid, const char* name, const char* category,
              const char* subCategories, PluginFactory::CreateFunction create)
{
    PClassInfo2 info{};
    std::memcpy(info.cid, cid, sizeof(TUID));
    info.cardinality = PClassInfo::kManyInstances;
    CopyField(info.category, category);
    CopyField(info.name, name);
    CopyField(info.subCategories, subCategories);
    CopyField(info.vendor, "Test Vendor");
    CopyField(info.version, "1.0.0");
    CopyField(info.sdkVersion, "VST 3.7");
    factory.RegisterClass(info, create, const_cast<char*>(name));
}

void OnHostContext(PluginFactory& factory, FUnknown*)
{
    TheControl().Record("factory setHostContext");
    if (TheControl().extraClass)
        Register(factory, Vst3TestModule::kExtraId, TheControl().extraName, "Component Controller Class", "",
                 CreateController);
}

PluginFactory* MakeFactory()
{
    PFactoryInfo info{};
    CopyField(info.vendor, "Test Vendor");
    CopyField(info.url, "https://example.invalid");
    CopyField(info.email, "test@example.invalid");
    PluginFactory* factory = PluginFactory::Create(info);
    factory->SetVersion(TheControl().factoryVersion);
    factory->SetContextFunction(OnHostContext);
    Register(*factory, Vst3TestModule::kProcessorId, "Foo", "Audio Module Class", "Fx|Delay", CreateProcessor);
    Register(*factory, Vst3TestModule::kControllerId, "Foo Controller", "Component Controller Class", "",
             CreateController);
    Register(*factory, Vst3TestModule::kExcludedId, "Foo Tune", "Audio Module Class", "Fx", CreateProcessor);
    return factory;
}

} // namespace

MODULE_EXPORT IPluginFactory* GetPluginFactory()
{
    if (PluginFactory* factory = PluginFactory::Current()) {
        factory->addRef();
        return factory;
    }
    return MakeFactory();
}

MODULE_EXPORT bool ModuleEntry(void*)
{
    TheControl().Record("module ModuleEntry");
    return true;
}

MODULE_EXPORT bool ModuleExit()
{
    TheControl().Record("module ModuleExit");
    return true;
}

MODULE_EXPORT Control* Vst3TestModuleControl()
{
    return &TheControl();
}
