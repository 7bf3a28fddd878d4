/*
 * Maps each real effect to its wrapper in one process-wide map; changes take g_Lock exclusively,
 * lookups share it.
 */
#include "vst/InstanceTable.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace InstanceTable {
namespace {

std::shared_mutex g_Lock;
std::map<const Vst2::AEffect*, VSTQuorvelClient*> g_Instances;

} // namespace

void Insert(const Vst2::AEffect* realEffect, VSTQuorvelClient* wrapper)
{
    std::unique_lock<std::shared_mutex> hold(g_Lock);
    g_Instances[realEffect] = wrapper;
}

void Remove(const Vst2::AEffect* realEffect)
{
    std::unique_lock<std::shared_mutex> hold(g_Lock);
    g_Instances.erase(realEffect);
}

VSTQuorvelClient* Find(const Vst2::AEffect* realEffect)
{
    std::shared_lock<std::shared_mutex> hold(g_Lock);
    // find, not operator[]: the latter would insert a null entry for a missing key, a write under
    // a shared lock.
    const auto found = g_Instances.find(realEffect);
    return found == g_Instances.end() ? nullptr : found->second;
}

} // namespace InstanceTable
