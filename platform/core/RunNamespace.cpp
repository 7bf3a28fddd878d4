#include "platform/core/RunNamespace.h"

#include <cstdint>
#include <cstdlib>

namespace Platform {
namespace {

constexpr std::size_t kMaxTag = 6;

bool IsTag(const std::string& text)
{
    if (text.empty() || text.size() > kMaxTag)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// FNV-1a, shown as six base-36 digits.
std::string HashTag(const std::string& text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (std::size_t i = 0; i < kMaxTag; ++i) {
        tag += kDigits[hash % 36];
        hash /= 36;
    }
    return tag;
}

} // namespace

std::string RunNamespace()
{
    const char* env = std::getenv("QUORVEL_TEST_NAMESPACE");
    if (env == nullptr || *env == '\0')
        return {};
    const std::string setting(env);
    return IsTag(setting) ? setting : HashTag(setting);
}

} // namespace Platform
