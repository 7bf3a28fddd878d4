#pragma once
// The RTAS test host: loads a plug-in bundle as the host does (the code its Info.plist
// names, and its three entry points), asks its routine-descriptor function for routines
// and records every selector it asked for and the answer.
//
// Thread contract: the host's main thread only.
#include "platform/hosts/rtas/RTASInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform {
class Bundle;
}

class RtasHost {
public:
    struct Asked {
        std::int32_t selector;
        Rtas::Result result;
    };

    RtasHost();
    ~RtasHost();  // closes the plug-in when loaded
    RtasHost(const RtasHost&) = delete;
    RtasHost& operator=(const RtasHost&) = delete;

    // Loads the bundle and calls its NewMachOPlugIn; the plug-in's result, or -43 when
    // the bundle or an entry point is missing.
    Rtas::Result Load(const std::string& bundlePath);
    void Close();
    // Keeps the loaded plug-in's code mapped after Close, as a host that never unloads
    // what it loaded: what the plug-in's globals still hold at the end is then no leak.
    void KeepLoaded();

    // The plug-in's routine for selector, null when it answers an error.
    void* Routine(std::int32_t selector);
    template <class Proc>
    Proc Get(std::int32_t selector)
    {
        return reinterpret_cast<Proc>(Routine(selector));
    }
    Rtas::Result Describe(std::int32_t selector, void** routine);

    const std::vector<Asked>& Calls() const { return m_Calls; }

private:
    std::unique_ptr<Platform::Bundle> m_Bundle;
    Rtas::GetRoutineDescriptorProc m_Descriptor = nullptr;
    Rtas::ClosePlugInProc m_Close = nullptr;
    std::vector<Asked> m_Calls;
};
