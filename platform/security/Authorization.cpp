#include "platform/security/Authorization.h"

#include <atomic>
#include <random>

namespace Platform {

struct AuthorizationOpaqueRef {
    AuthorizationExternalForm form;
};

namespace {

std::atomic<OSStatus> g_Result{errAuthorizationSuccess};

} // namespace

OSStatus AuthorizationCreate(AuthorizationRef* out)
{
    if (out == nullptr)
        return -50;
    auto* ref = new AuthorizationOpaqueRef;  // until AuthorizationFree
    std::random_device random;
    for (unsigned char& byte : ref->form.bytes)
        byte = static_cast<unsigned char>(random());
    *out = ref;
    return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef ref, const std::vector<std::string>&, std::uint32_t)
{
    if (ref == nullptr)
        return -60002;  // invalid reference
    return g_Result.load();
}

OSStatus AuthorizationMakeExternalForm(AuthorizationRef ref, AuthorizationExternalForm* out)
{
    if (ref == nullptr || out == nullptr)
        return -60002;
    *out = ref->form;
    return errAuthorizationSuccess;
}

OSStatus AuthorizationFree(AuthorizationRef ref)
{
    delete ref;
    return errAuthorizationSuccess;
}

void SetAuthorizationResultForTesting(OSStatus status)
{
    g_Result.store(status);
}

} // namespace Platform
