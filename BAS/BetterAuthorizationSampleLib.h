#pragma once
// The client side of the privileged helper protocol: one request and one response per
// connection to the helper tool's socket. Error results are 0, a negative status of
// the system, or 100000 plus a system error number.
#include "platform/plist/PropertyList.h"
#include "platform/security/Authorization.h"

#include <cstdint>
#include <memory>
#include <string>

struct BASCommandSpec {
    const char* commandName;  // null ends a table
    const char* rightName;    // null: no right of its own
};

constexpr std::int32_t kBASErrorParam = -50;
constexpr std::int32_t kBASErrorMemory = -108;
constexpr std::int32_t kBASErrorCancelled = -128;
constexpr std::int32_t kBASErrorConversion = -4960;
constexpr std::int32_t kBASErrnoBase = 100000;

// Sends the request to the tool of the label; on 0 the response is set (descriptors
// passed along already stand in its descriptor array).
std::int32_t BASExecuteRequestInHelperTool(Platform::AuthorizationRef auth, const BASCommandSpec* commands,
                                           const std::string& label, const Platform::PropertyList& request,
                                           std::unique_ptr<Platform::PropertyList>* response);
std::int32_t BASGetErrorFromResponse(const Platform::PropertyList& response);
// Closes every descriptor of the response's descriptor array; anything else is ignored.
void BASCloseDescriptorArray(const Platform::PropertyList& response);
