#pragma once
// A DAW's side of a control-surface module, for trying and testing such modules: it
// loads the module bundle, finds its table, writes its own services into it and calls
// the module's entries. What the module sends is kept as whole messages (and handed to an
// output, such as a MIDI port); what the device answers is queued for the module's
// receive. Every service call is recorded.
//
// Thread contract: one thread calls the module. QueueInput may be called from any
// thread (a MIDI read thread). One host per process: the services are plain functions.
#include "platform/core/Bundle.h"
#include "platform/hosts/logic/ControlSurface.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LogicHost {

using Bytes = std::vector<std::uint8_t>;

// "F0 7E 7F" for the bytes.
std::string Hex(const std::uint8_t* bytes, std::size_t count);
std::string Hex(const Bytes& bytes);

class SurfaceHost {
public:
    explicit SurfaceHost(std::function<void(const std::string&)> log = {});
    ~SurfaceHost();
    SurfaceHost(const SurfaceHost&) = delete;
    SurfaceHost& operator=(const SurfaceHost&) = delete;

    // Loads the bundle and fills in the services; false with a reason in Error().
    bool Load(const std::string& bundlePath);
    const std::string& Error() const { return m_Error; }
    ControlSurface::ModuleInfo& Module() { return *m_Module; }

    // The module's entries.
    std::int32_t InitMod() { return m_Module->init_mod(); }
    std::int32_t Scan(char channel, ControlSurface::ScanMode mode) { return m_Module->scan(channel, mode); }
    std::int64_t Value(int index, std::int64_t value, std::int64_t minimum, std::int64_t maximum);
    std::int64_t Text(ControlSurface::FeedbackRequest request, int index, const char* text);
    const std::uint8_t* Describe(int index);
    std::int64_t Feedback(ControlSurface::FeedbackRequest request, int index);
    std::int64_t FaderToLevel(int index, std::int64_t fader)
    {
        return m_Module->SendFeedback(ControlSurface::FEEDBACK_FADER_TO_LEVEL, index, fader);
    }
    std::int64_t LevelToFader(int index, std::int64_t level, std::int64_t* top)
    {
        return m_Module->SendFeedback(ControlSurface::FEEDBACK_LEVEL_TO_FADER, index, level, top);
    }

    // What the module sent, one message per call of the send service.
    std::vector<Bytes> Sent() const { return m_Sent; }
    void ClearSent() { m_Sent.clear(); }
    // Where sent messages go besides the record.
    void SetOutput(std::function<void(const Bytes&)> output) { m_Output = std::move(output); }
    // The device's answer, read by the module's receive.
    void QueueInput(const Bytes& bytes);
    std::size_t PendingInput() const;

    // The state record of the device being scanned, reached through the host's handle.
    ControlSurface::DeviceState& State() { return m_State; }
    // The host's items; byte 3 of each is its raw-entry tag.
    void SetItem(int index, std::uint8_t tag);
    // Service calls other than send, one line each ("receive 15 -> 15", "item 3").
    const std::vector<std::string>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }

private:
    struct Trampolines;
    void Record(const std::string& call);

    std::function<void(const std::string&)> m_Log;
    std::unique_ptr<Platform::Bundle> m_Bundle;
    ControlSurface::ModuleInfo* m_Module = nullptr;
    std::string m_Error;
    std::unique_ptr<ControlSurface::Services> m_Services;
    std::vector<Bytes> m_Sent;
    std::function<void(const Bytes&)> m_Output;
    mutable std::mutex m_InputLock;
    std::deque<std::uint8_t> m_Input;
    ControlSurface::DeviceState m_State{};
    ControlSurface::DeviceState* m_StatePointer = &m_State;
    ControlSurface::DeviceState** m_StateHandle = &m_StatePointer;
    std::vector<std::array<std::uint8_t, 8>> m_Items;
    std::vector<std::string> m_Calls;
};

} // namespace LogicHost
