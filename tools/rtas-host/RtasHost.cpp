#include "RtasHost.h"
#include "platform/core/Bundle.h"
#include "platform/plist/BundleInfo.h"

#include <dlfcn.h>

namespace {

// The code of a bundle is the file its Info.plist names, as the host's loader takes it;
// a bundle without one is loaded by its own name.
std::string CodeOf(const std::string& bundlePath)
{
    const std::optional<std::string> code = Platform::BundleInfoString(bundlePath, "CFBundleExecutable");
    if (!code || code->empty() || code->find('/') != std::string::npos)
        return bundlePath;
    return bundlePath + "/Contents/MacOS/" + *code;
}

} // namespace

RtasHost::RtasHost() = default;

RtasHost::~RtasHost()
{
    Close();
}

Rtas::Result RtasHost::Load(const std::string& bundlePath)
{
    Close();
    m_Bundle = Platform::Bundle::Load(CodeOf(bundlePath));
    if (!m_Bundle)
        return Rtas::kFileNotFound;
    const auto open = reinterpret_cast<Rtas::NewPlugInProc>(m_Bundle->GetFunction(Rtas::kNewPlugIn));
    m_Descriptor = reinterpret_cast<Rtas::GetRoutineDescriptorProc>(m_Bundle->GetFunction(Rtas::kGetRoutineDescriptor));
    m_Close = reinterpret_cast<Rtas::ClosePlugInProc>(m_Bundle->GetFunction(Rtas::kClosePlugIn));
    if (open == nullptr || m_Descriptor == nullptr || m_Close == nullptr) {
        m_Bundle.reset();
        m_Descriptor = nullptr;
        m_Close = nullptr;
        return Rtas::kFileNotFound;
    }
    return open(bundlePath.c_str());
}

void RtasHost::Close()
{
    if (m_Close != nullptr)
        m_Close();
    m_Close = nullptr;
    m_Descriptor = nullptr;
    m_Bundle.reset();
}

void RtasHost::KeepLoaded()
{
    if (m_Bundle)
        dlopen(m_Bundle->ExecutablePath().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

Rtas::Result RtasHost::Describe(std::int32_t selector, void** routine)
{
    const Rtas::Result result = m_Descriptor != nullptr ? m_Descriptor(selector, routine) : Rtas::kNoRoutine;
    m_Calls.push_back({selector, result});
    return result;
}

void* RtasHost::Routine(std::int32_t selector)
{
    void* routine = nullptr;
    return Describe(selector, &routine) == 0 ? routine : nullptr;
}
