#include "platform/ui/Nib.h"

#include <set>

namespace Platform {
namespace {

std::map<std::string, NibBuilder>& Builders()
{
    static std::map<std::string, NibBuilder> builders;
    return builders;
}

std::set<std::string>& Missing()
{
    static std::set<std::string> missing;
    return missing;
}

} // namespace

void RegisterNib(const std::string& name, NibBuilder builder)
{
    Builders()[name] = std::move(builder);
}

bool LoadNib(const std::string& name, NibOwner& owner)
{
    const auto it = Builders().find(name);
    if (it == Builders().end() || Missing().count(name))
        return false;
    // A copy: a builder may register further nibs.
    const NibBuilder builder = it->second;
    builder(owner);
    return true;
}

void SetNibMissingForTesting(const std::string& name, bool missing)
{
    if (missing)
        Missing().insert(name);
    else
        Missing().erase(name);
}

} // namespace Platform
