// A small VST 2 plug-in of our own: a stereo gain with five parameters whose properties
// cover every kind the wrapper describes, a chunk of chosen size, an editor without a
// window, and host calls on demand (effVendorSpecific: index is the host opcode to call,
// value the index it carries, opt its value). Its entry point asks the host for its
// version, then for the current id and the product string with its own effect, as
// plug-ins do while they load.
#include "TestPluginControl.h"
#include "platform/hosts/vst2/Vst2Interface.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>

using namespace Vst2;

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

TestPluginControl g_Control;

struct Parameter {
    const char* name;
    const char* label;
    std::int32_t flags;
    float stepFloat;
    std::int32_t minInteger, maxInteger, stepInteger;
    bool describes;  // answers effGetParameterProperties
};

// A row's position is the parameter index, and Plugin::values must follow the same order. The last
// row makes effGetParameterProperties answer 0, so callers meet a parameter that has only a name,
// label and display.
const Parameter kParameters[] = {
    {"Gain", "dB", kVstParameterUsesFloatStep, 0.25f, 0, 0, 0, true},
    {"Mix", "%", kVstParameterUsesFloatStep, 0.0f, 0, 0, 0, true},
    {"Bypass", "", kVstParameterIsSwitch, 0.0f, 0, 0, 0, true},
    {"Pitch", "st", kVstParameterUsesIntStep | kVstParameterUsesIntegerMinMax, 0.0f, -12, 12, 1, true},
    {"Tone", "", 0, 0.0f, 0, 0, 0, false},
};
constexpr int kNumParams = int(std::size(kParameters));
constexpr int kNumPrograms = 3;

// Fills all room bytes, not just the text's length: strncpy pads with zeros up to room - 1 but
// leaves a cut text unterminated, hence the explicit zero. With room 9, "Bypass" becomes six
// characters and three zeros, so the buffer must really hold 9 bytes. A null buffer is skipped.
void CopyText(void* ptr, const char* text, std::size_t room = kMaxTextLength)
{
    if (ptr == nullptr)
        return;
    std::strncpy(static_cast<char*>(ptr), text, room - 1);
    static_cast<char*>(ptr)[room - 1] = 0;
}

struct Plugin {
    AEffect effect{};
    HostCallback host;
    float values[kNumParams] = {0.5f, 0.5f, 0.0f, 0.5f, 0.5f};
    int program = 0;
    // Owns the bytes whose address effGetChunk gave to the host; they last until the next
    // effGetChunk or until the instance is deleted.
    std::unique_ptr<std::uint8_t[]> chunk;

    explicit Plugin(HostCallback host);
    ~Plugin()
    {
        std::lock_guard<std::mutex> hold(g_Control.lock);
        --g_Control.instances;
    }
    std::intptr_t Dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt);
};

Plugin* Self(AEffect* e)
{
    return static_cast<Plugin*>(e->object);
}

// Records the call before running it, so effClose appears in the record too. The lock ends before
// Dispatch because effSetChunk takes the same non-recursive mutex, and effVendorSpecific calls
// into the host, which may come back through here.
std::intptr_t Dispatcher(AEffect* e, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    {
        std::lock_guard<std::mutex> hold(g_Control.lock);
        g_Control.calls.push_back({opcode, index, value});
    }
    Plugin* self = Self(e);
    const std::intptr_t result = self->Dispatch(opcode, index, value, ptr, opt);
    // Dispatch returns 0 for effClose; the instance is freed here, once its result is in hand. The
    // flag stays true after the first hit, and the lock is released before delete because ~Plugin
    // takes it again.
    if (opcode == effClose) {
        {
            std::lock_guard<std::mutex> hold(g_Control.lock);
            g_Control.closedWhileSetting = g_Control.closedWhileSetting || g_Control.settingParameters > 0;
        }
        delete self;
    }
    return result;
}

// Only Gain shapes the sound, as a plain factor read once per block: at its initial 0.5 a sample
// of 0.8 leaves as 0.4. Two channels are touched, matching numInputs and numOutputs.
void ProcessReplacing(AEffect* e, float** inputs, float** outputs, std::int32_t frames)
{
    const float gain = Self(e)->values[0];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = inputs[c][i] * gain;
    std::lock_guard<std::mutex> hold(g_Control.lock);
    ++g_Control.processCalls;
}

void ProcessDouble(AEffect* e, double** inputs, double** outputs, std::int32_t frames)
{
    const double gain = Self(e)->values[0];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = inputs[c][i] * gain;
    std::lock_guard<std::mutex> hold(g_Control.lock);
    ++g_Control.doubleCalls;
}

void SetParameter(AEffect* e, std::int32_t index, float value)
{
    if (index >= 0 && index < kNumParams)
        Self(e)->values[index] = value;
    int lingerMs = 0;
    {
        std::lock_guard<std::mutex> hold(g_Control.lock);
        lingerMs = g_Control.setParameterMs;
        // The comparison adds 1 or 0. With setParameterMs at 50 the count rises here and falls
        // after the sleep, and an effClose in between sets closedWhileSetting. Sleeping outside
        // the lock is what lets that close be recorded.
        g_Control.settingParameters += lingerMs > 0;
    }
    if (lingerMs == 0)
        return;
    // A slow plug-in still inside the call; the instance is not touched again, so a close
    // that comes meanwhile is only recorded.
    std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
    std::lock_guard<std::mutex> hold(g_Control.lock);
    --g_Control.settingParameters;
}

float GetParameter(AEffect* e, std::int32_t index)
{
    return index >= 0 && index < kNumParams ? Self(e)->values[index] : 0.0f;
}

Plugin::Plugin(HostCallback hostCallback) : host(hostCallback)
{
    effect.magic = kEffectMagic;
    effect.dispatcher = Dispatcher;
    effect.setParameter = SetParameter;
    effect.getParameter = GetParameter;
    effect.processReplacing = ProcessReplacing;
    effect.processDoubleReplacing = g_Control.doubleProcessing ? ProcessDouble : nullptr;
    effect.numPrograms = kNumPrograms;
    effect.numParams = kNumParams;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    // Nonzero flags replace the whole default set, so a test that sets them must list the editor,
    // chunk and double bits itself. The processDoubleReplacing pointer still follows
    // doubleProcessing alone.
    effect.flags = g_Control.flags ? g_Control.flags
                                   : effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks |
                                         (g_Control.doubleProcessing ? effFlagsCanDoubleReplacing : 0);
    effect.initialDelay = 7;
    effect.ioRatio = 1.0f;
    effect.object = this;
    effect.uniqueID = 0x51547374;  // 'QTst'
    effect.version = 1200;
    std::lock_guard<std::mutex> hold(g_Control.lock);
    ++g_Control.instances;
}

std::intptr_t Plugin::Dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    const bool validParam = index >= 0 && index < kNumParams;
    switch (opcode) {
    case effSetProgram:
        program = int(value);
        return 0;
    case effGetProgram:
        return program;
    case effGetProgramName:
        CopyText(ptr, program == 0 ? "Init" : program == 1 ? "Warm" : "Bright", 24);
        return 0;
    case effGetParamName:
        if (validParam)
            CopyText(ptr, kParameters[index].name, 9);
        return 0;
    case effGetParamLabel:
        if (validParam)
            CopyText(ptr, kParameters[index].label, 9);
        return 0;
    case effGetParamDisplay:
        // Prints the stored value as it is, not scaled to the row's unit or integer range: Pitch
        // at 0.5 shows "0.50".
        if (validParam && ptr)
            std::snprintf(static_cast<char*>(ptr), 9, "%.2f", values[index]);
        return 0;
    case effGetParameterProperties: {
        if (!validParam || !kParameters[index].describes || ptr == nullptr)
            return 0;
        auto* p = static_cast<VstParameterProperties*>(ptr);
        std::memset(p, 0, sizeof *p);
        p->flags = kParameters[index].flags;
        p->stepFloat = kParameters[index].stepFloat;
        p->minInteger = kParameters[index].minInteger;
        p->maxInteger = kParameters[index].maxInteger;
        p->stepInteger = kParameters[index].stepInteger;
        CopyText(p->label, kParameters[index].label);
        return 1;
    }
    case effCanBeAutomated:
        return validParam ? 1 : 0;
    case effGetChunk: {
        const std::int32_t size = g_Control.chunkSize;
        // Replacing the old buffer invalidates the pointer given out before. A size of 0 yields a
        // null pointer and returns 0; past 255 the pattern wraps, so byte 300 holds 44.
        chunk.reset(size > 0 ? new std::uint8_t[size] : nullptr);
        for (std::int32_t i = 0; i < size; ++i)
            chunk[i] = std::uint8_t(i & 0xFF);
        *static_cast<void**>(ptr) = chunk.get();
        return size;
    }
    case effSetChunk: {
        const auto* bytes = static_cast<const std::uint8_t*>(ptr);
        std::lock_guard<std::mutex> hold(g_Control.lock);
        // A null pointer makes an empty range whatever value says, which clears the earlier bytes.
        g_Control.restored.assign(bytes, bytes + (bytes ? value : 0));
        return 1;
    }
    case effEditOpen:
        return 1;
    case effGetEffectName:
        CopyText(ptr, g_Control.name, 32);
        return 1;
    case effGetVendorString:
        CopyText(ptr, "Haldmere Tests", 64);
        return 1;
    case effGetProductString:
        CopyText(ptr, g_Control.name, 64);
        return 1;
    case effGetVendorVersion:
        return 1200;
    case effGetVstVersion:
        return 2400;
    case effCanDo:
        return ptr && std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0 &&
                       (effect.flags & effFlagsIsSynth) ? 1 : 0;
    case effVendorSpecific:
        return host(&effect, index, std::int32_t(value), 0, nullptr, opt);
    default:
        return 0;
    }
}

} // namespace

TEST_PLUGIN_EXPORT AEffect* VSTPluginMain(HostCallback host)
{
    // The checks run left to right: a null host is never called, and the version is asked with a
    // null effect because none exists yet. A version of 0 refuses the load before an instance is
    // made.
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0 || g_Control.returnsNull)
        return nullptr;
    auto* plugin = new Plugin(host);
    // The instance is complete by now, so the host may already use the effect it receives here.
    // The product string is fetched only for the call itself; the answer is dropped.
    host(&plugin->effect, audioMasterCurrentId, 0, 0, nullptr, 0.0f);
    char product[kMaxTextLength] = {};
    host(&plugin->effect, audioMasterGetProductString, 0, 0, product, 0.0f);
    return &plugin->effect;
}

// Older hosts look for this name.
TEST_PLUGIN_EXPORT AEffect* main_entry(HostCallback host) __asm__("main");
// The assembler label exports the symbol main while the C++ function keeps another name, since C++
// reserves main for a program's entry.
TEST_PLUGIN_EXPORT AEffect* main_entry(HostCallback host)
{
    return VSTPluginMain(host);
}

TEST_PLUGIN_EXPORT TestPluginControl* Vst2TestPluginControl()
{
    return &g_Control;
}
