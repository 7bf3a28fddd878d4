#include "platform/ui/UserDefaults.h"

#include <map>

namespace Platform::UserDefaults {
namespace {

std::map<std::string, std::string> g_Values, g_Registered;

} // namespace

std::optional<std::string> GetString(const std::string& key)
{
    if (const auto it = g_Values.find(key); it != g_Values.end())
        return it->second;
    if (const auto it = g_Registered.find(key); it != g_Registered.end())
        return it->second;
    return std::nullopt;
}

bool HasValue(const std::string& key)
{
    return g_Values.count(key) != 0;
}

void SetString(const std::string& key, const std::string& value)
{
    g_Values[key] = value;
}

void RegisterDefault(const std::string& key, const std::string& value)
{
    g_Registered[key] = value;
}

void ResetForTesting()
{
    g_Values.clear();
    g_Registered.clear();
}

} // namespace Platform::UserDefaults
