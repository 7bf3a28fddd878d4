#pragma once
// The authorization services as the privileged helper client uses them. Here the helper
// tool runs as the user who starts it and checks its peer's user id itself, so asking
// for rights grants them at once; a test can make the next requests fail instead.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

using OSStatus = std::int32_t;
constexpr OSStatus errAuthorizationSuccess = 0;
constexpr OSStatus errAuthorizationCanceled = -60006;
constexpr std::uint32_t kAuthorizationFlagInteractionAllowed = 1;
constexpr std::uint32_t kAuthorizationFlagExtendRights = 2;
constexpr std::uint32_t kAuthorizationFlagPreAuthorize = 16;

// The 32-byte form of a reference that may travel to another process.
struct AuthorizationExternalForm {
    std::array<unsigned char, 32> bytes{};
};

struct AuthorizationOpaqueRef;
using AuthorizationRef = AuthorizationOpaqueRef*;

OSStatus AuthorizationCreate(AuthorizationRef* out);
OSStatus AuthorizationCopyRights(AuthorizationRef ref, const std::vector<std::string>& rights, std::uint32_t flags);
OSStatus AuthorizationMakeExternalForm(AuthorizationRef ref, AuthorizationExternalForm* out);
OSStatus AuthorizationFree(AuthorizationRef ref);

// Tests: the status every later AuthorizationCopyRights returns (0 restores granting).
void SetAuthorizationResultForTesting(OSStatus status);

} // namespace Platform
