#include "Vst2Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

using namespace Vst2;

namespace {

// Which host an effect belongs to: the plug-in passes no context but its effect, and
// none while its entry point runs.
std::mutex g_Lock;
std::map<const AEffect*, Vst2Host*> g_Hosts;
Vst2Host* g_Loading = nullptr;

Vst2Host* HostOf(const AEffect* effect)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    const auto found = g_Hosts.find(effect);
    if (found != g_Hosts.end())
        return found->second;
    return g_Loading;
}

void CopyText(void* ptr, const char* text)
{
    std::strncpy(static_cast<char*>(ptr), text, kMaxTextLength - 1);
    static_cast<char*>(ptr)[kMaxTextLength - 1] = 0;
}

} // namespace

Vst2Host::Vst2Host()
{
    answers[audioMasterVersion] = 2400;
    answers[audioMasterGetSampleRate] = 44100;
    answers[audioMasterGetBlockSize] = 512;
}

Vst2Host::~Vst2Host()
{
    if (effect != nullptr)
        Close();
}

bool Vst2Host::Load(const std::string& path)
{
    // Kept loaded: plug-ins may leave threads and callbacks behind that outlive their effect.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
        return false;
    }
    auto entry = reinterpret_cast<MainProc>(dlsym(library, "VSTPluginMain"));
    if (entry == nullptr)
        entry = reinterpret_cast<MainProc>(dlsym(library, "main"));
    if (entry == nullptr) {
        error = "no entry point in " + path;
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        g_Loading = this;
    }
    AEffect* made = entry(&Vst2Host::Callback);
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Loading = nullptr;
    if (made == nullptr || made->magic != kEffectMagic) {
        error = made == nullptr ? "the plug-in gave no effect" : "the effect has no magic";
        return false;
    }
    effect = made;
    g_Hosts[effect] = this;
    return true;
}

void Vst2Host::SetAnswer(std::int32_t opcode, std::intptr_t answer)
{
    std::lock_guard<std::mutex> hold(lock);
    answers[opcode] = answer;
}

std::intptr_t Vst2Host::Dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Vst2Host::Open()
{
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(effSetBlockSize, 0, 512);
}

void Vst2Host::Close()
{
    AEffect* closing = effect;
    Dispatch(effClose);
    effect = nullptr;
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Hosts.erase(closing);
}

std::string Vst2Host::Text(std::int32_t opcode, int index)
{
    // Plug-ins write past the documented lengths often enough: a generous buffer.
    char text[512] = {};
    Dispatch(opcode, index, 0, text);
    text[sizeof text - 1] = 0;
    return text;
}

void Vst2Host::Process(int frames, bool doubles)
{
    const int channels = std::max(2, std::max(effect->numInputs, effect->numOutputs));
    if (doubles) {
        std::vector<std::vector<double>> in(channels, std::vector<double>(frames, 0.25)), out(channels, std::vector<double>(frames));
        std::vector<double*> inputs, outputs;
        for (int c = 0; c < channels; ++c) {
            inputs.push_back(in[c].data());
            outputs.push_back(out[c].data());
        }
        effect->processDoubleReplacing(effect, inputs.data(), outputs.data(), frames);
        return;
    }
    std::vector<std::vector<float>> in(channels, std::vector<float>(frames, 0.25f)), out(channels, std::vector<float>(frames));
    std::vector<float*> inputs, outputs;
    for (int c = 0; c < channels; ++c) {
        inputs.push_back(in[c].data());
        outputs.push_back(out[c].data());
    }
    effect->processReplacing(effect, inputs.data(), outputs.data(), frames);
}

std::vector<std::uint8_t> Vst2Host::SaveChunk(bool preset)
{
    void* data = nullptr;
    const std::intptr_t size = Dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return {bytes, bytes + size};
}

std::intptr_t Vst2Host::RestoreChunk(const std::vector<std::uint8_t>& bytes, bool preset)
{
    std::vector<std::uint8_t> copy = bytes;  // the plug-in may hold on to nothing of ours
    return Dispatch(effSetChunk, preset ? 1 : 0, std::intptr_t(copy.size()), copy.data());
}

std::vector<float> Vst2Host::SaveParameters()
{
    std::vector<float> values;
    for (int i = 0; i < effect->numParams; ++i)
        values.push_back(GetParameter(i));
    return values;
}

void Vst2Host::RestoreParameters(const std::vector<float>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        SetParameter(int(i), values[i]);
}

std::vector<Vst2Host::Call> Vst2Host::Calls() const
{
    std::lock_guard<std::mutex> hold(lock);
    return calls;
}

std::vector<Vst2Host::Call> Vst2Host::CallsOf(std::int32_t opcode) const
{
    std::vector<Call> matching;
    for (const Call& call : Calls())
        if (call.opcode == opcode)
            matching.push_back(call);
    return matching;
}

void Vst2Host::ClearCalls()
{
    std::lock_guard<std::mutex> hold(lock);
    calls.clear();
}

std::intptr_t Vst2Host::Callback(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                 void* ptr, float opt)
{
    Vst2Host* host = HostOf(effect);
    if (host == nullptr)
        return 0;
    const Call call{effect, opcode, index, value, opt};
    {
        std::lock_guard<std::mutex> hold(host->lock);
        host->calls.push_back(call);
    }
    if (host->observer)
        host->observer(call);
    return host->Answer(call, ptr);
}

std::intptr_t Vst2Host::Answer(const Call& call, void* ptr)
{
    if (ptr != nullptr && call.opcode == audioMasterGetVendorString) {
        CopyText(ptr, "Haldmere Tests");
        return 1;
    }
    if (ptr != nullptr && call.opcode == audioMasterGetProductString) {
        CopyText(ptr, "vst2-host");
        return 1;
    }
    std::lock_guard<std::mutex> hold(lock);
    const auto found = answers.find(call.opcode);
    return found == answers.end() ? 0 : found->second;
}
