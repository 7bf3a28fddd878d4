#pragma once
// A VST 2 host for tests: loads a plug-in's shared library, plays the host's side of the
// interface (opening, resuming, parameters, chunks, processing, idle, the editor) and
// records every call the plug-in makes to it. Answers: version 2400, 44100 Hz, blocks of
// 512, a vendor and product string; everything else 0 unless a test scripts an answer.
//
// Thread contract: one thread drives a host; the record and the scripted answers are
// guarded, since plug-ins may call the host from their own threads. One effect per host;
// any number of hosts per process.
#include "platform/hosts/vst2/Vst2Interface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Vst2Host {
public:
    struct Call {
        Vst2::AEffect* effect;
        std::int32_t opcode;
        std::int32_t index;
        std::intptr_t value;
        float opt;
    };

    Vst2Host();
    // Closes the effect when it is still open. The library stays loaded.
    ~Vst2Host();
    Vst2Host(const Vst2Host&) = delete;
    Vst2Host& operator=(const Vst2Host&) = delete;

    // Loads the library and calls its entry point ("VSTPluginMain", else "main"); false
    // when that fails or the plug-in gives no effect. The reason goes to Error().
    bool Load(const std::string& path);
    Vst2::AEffect* Effect() const { return effect; }
    const std::string& Error() const { return error; }

    // The host's answer to an opcode from now on.
    void SetAnswer(std::int32_t opcode, std::intptr_t answer);

    std::intptr_t Dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
    // effOpen, sample rate and block size.
    void Open();
    // effClose; the effect is gone after it.
    void Close();
    void Resume(bool on) { Dispatch(Vst2::effMainsChanged, 0, on ? 1 : 0); }
    void SetParameter(int index, float value) { effect->setParameter(effect, index, value); }
    float GetParameter(int index) { return effect->getParameter(effect, index); }
    // The text of a text opcode (name, label, display) for a parameter.
    std::string Text(std::int32_t opcode, int index);
    // One block of stereo audio through processReplacing (or processDoubleReplacing).
    void Process(int frames, bool doubles = false);

    // The plug-in's chunk (effGetChunk) and its restore (effSetChunk with those bytes).
    std::vector<std::uint8_t> SaveChunk(bool preset = false);
    std::intptr_t RestoreChunk(const std::vector<std::uint8_t>& bytes, bool preset = false);
    // Every parameter's value, as hosts store plug-ins without chunks; restored in order.
    std::vector<float> SaveParameters();
    void RestoreParameters(const std::vector<float>& values);

    // Every call the plug-in made to this host, in order; and forgetting them.
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(std::int32_t opcode) const;
    void ClearCalls();
    // Called (under no lock) after each call is recorded, on the plug-in's thread.
    void SetObserver(std::function<void(const Call&)> observer) { this->observer = std::move(observer); }

private:
    static std::intptr_t Callback(Vst2::AEffect* effect, std::int32_t opcode, std::int32_t index,
                                  std::intptr_t value, void* ptr, float opt);
    std::intptr_t Answer(const Call& call, void* ptr);

    Vst2::AEffect* effect = nullptr;
    std::string error;
    mutable std::mutex lock;  // guards the two below
    std::vector<Call> calls;
    std::map<std::int32_t, std::intptr_t> answers;
    std::function<void(const Call&)> observer;
};
