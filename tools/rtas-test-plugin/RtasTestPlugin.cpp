// A small RTAS plug-in of our own, for the test host and the wrapper's tests ("Foo" by
// "Acme"): two type entries, four controls whose values it keeps per instance, and two
// chunks of its own.
#include "RtasTestPluginControl.h"
#include "platform/hosts/rtas/RTASInterface.h"

#include <cstdio>
#include <cstring>
#include <map>

#define RTAS_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Rtas;

namespace {

RtasTestPluginControl g_Control;
std::map<Key2, std::map<std::int32_t, std::int32_t>> g_Values;

void Pascal(std::uint8_t* out, const char* text)
{
    out[0] = std::uint8_t(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

Result Instantiate(Key1, Key2* keyOut)
{
    if (g_Control.failInstantiate)
        return -1;
    *keyOut = g_Control.nextKey2++;
    return 0;
}
Result Free(Key1, Key2 key2)
{
    g_Values.erase(key2);
    return 0;
}
Result Activate(Key1, Key2)
{
    return 0;
}
Result Name(Key1, std::int32_t, std::uint8_t* out)
{
    Pascal(out, "Foo");
    return 0;
}
Result Manufacturer(std::int32_t, std::uint8_t* out)
{
    Pascal(out, "Acme");
    return 0;
}
Result NumTypes()
{
    return 2;
}
Result TypeEntry(std::int32_t index, std::uint32_t* words)
{
    words[0] = 0x41636D65;  // 'Acme'
    words[1] = 0x50726F64;  // 'Prod'
    words[2] = index == 1 ? RtasTestPlugin::kTypeA : RtasTestPlugin::kTypeB;
    return 0;
}
Result Kind(Key1, std::int32_t* kind)
{
    *kind = 3;
    return 0;
}
Result TypeFlags(Key1 key1, std::int32_t, std::uint32_t* word)
{
    *word = key1 == RtasTestPlugin::kTypeB ? 1u << 11 : 0;
    return 0;
}
Result NumControls(Key1, Key2)
{
    return RtasTestPlugin::kControls;
}
Result IsNamed(Key1, Key2, std::int32_t control)
{
    return control < 4;
}
std::int32_t Steps(Key1, Key2, std::int32_t control)
{
    return control == 1 ? 2 : 128;
}
Result ControlName(Key1, Key2, std::int32_t control, char* name, std::int32_t max, std::int32_t)
{
    static const char* const kNames[] = {"", "Master Bypass", "Gain", "Mix"};
    std::snprintf(name, std::size_t(max) + 1, "%s", control >= 1 && control <= 3 ? kNames[control] : "");
    return 0;
}
Result GetValue(Key1, Key2 key2, std::int32_t control, std::int32_t* value)
{
    *value = g_Values[key2][control];
    return 0;
}
Result Write(std::int32_t selector, Key2 key2, std::int32_t control, std::int32_t value)
{
    g_Control.writes.push_back({selector, control, value});
    if (selector != kUpdateControlRelative)
        g_Values[key2][control] = value;
    return 0;
}
Result SetValue(Key1, Key2 key2, std::int32_t control, std::int32_t value)
{
    return Write(kSetControlValue, key2, control, value);
}
Result UpdateValue(Key1, Key2 key2, std::int32_t control, std::int32_t value)
{
    return Write(kUpdateControlValue, key2, control, value);
}
Result UpdateRelative(Key1, Key2 key2, std::int32_t control, std::int32_t delta)
{
    return Write(kUpdateControlRelative, key2, control, delta);
}
Result Bypass(Key1, Key2 key2, std::int32_t, bool on)
{
    return Write(kSetBypass, key2, 1, on);
}
Result ValueText(Key1, Key2, std::int32_t control, std::int32_t value, char* text, std::int32_t max)
{
    std::snprintf(text, std::size_t(max) + 1, "%d:%d", control, value);
    return 0;
}
Result NumChunks(Key1, Key2, std::int32_t* count)
{
    *count = 2;
    return 0;
}
Result ChunkID(Key1, Key2, std::int32_t index, std::uint32_t* id)
{
    if (index < 1 || index > 2)
        return -1;
    *id = 0x43683030 + std::uint32_t(index);  // 'Ch01', 'Ch02'
    return 0;
}
Result SetChunk(Key1, Key2, std::uint32_t id, const Chunk*)
{
    g_Control.chunksSet.push_back(id);
    return 0;
}

} // namespace

RTAS_EXPORT Result NewMachOPlugIn(const char*)
{
    ++g_Control.loads;
    return 0;
}

RTAS_EXPORT void CloseMachOPlugIn()
{
    ++g_Control.closes;
}

RTAS_EXPORT Result PI_GetRoutineDescriptor(std::int32_t selector, void** routine)
{
    static const std::map<std::int32_t, void*> kRoutines = {
        {kGetPlugInName, reinterpret_cast<void*>(&Name)},
        {kGetTypeEntry, reinterpret_cast<void*>(&TypeEntry)},
        {kActivateWindow, reinterpret_cast<void*>(&Activate)},
        {kGetManufacturerName, reinterpret_cast<void*>(&Manufacturer)},
        {kInstantiateProcess, reinterpret_cast<void*>(&Instantiate)},
        {kFreeProcess, reinterpret_cast<void*>(&Free)},
        {kGetNumTypes, reinterpret_cast<void*>(&NumTypes)},
        {kSetBypass, reinterpret_cast<void*>(&Bypass)},
        {kGetNumControls, reinterpret_cast<void*>(&NumControls)},
        {kIsControlNamed, reinterpret_cast<void*>(&IsNamed)},
        {kGetControlSteps, reinterpret_cast<void*>(&Steps)},
        {kGetControlValue, reinterpret_cast<void*>(&GetValue)},
        {kSetControlValue, reinterpret_cast<void*>(&SetValue)},
        {kGetNumChunks, reinterpret_cast<void*>(&NumChunks)},
        {kGetIndexedChunkID, reinterpret_cast<void*>(&ChunkID)},
        {kSetChunk, reinterpret_cast<void*>(&SetChunk)},
        {kMapControlValToString, reinterpret_cast<void*>(&ValueText)},
        {kGetKind, reinterpret_cast<void*>(&Kind)},
        {kGetTypeFlags, reinterpret_cast<void*>(&TypeFlags)},
        {kUpdateControlValue, reinterpret_cast<void*>(&UpdateValue)},
        {kUpdateControlRelative, reinterpret_cast<void*>(&UpdateRelative)},
        {kGetControlName, reinterpret_cast<void*>(&ControlName)},
    };
    const auto it = kRoutines.find(selector);
    if (it == kRoutines.end())
        return kNoRoutine;
    *routine = it->second;
    return 0;
}

RTAS_EXPORT struct RtasTestPluginControl* RtasTestPluginControlGet() __asm__("RtasTestPluginControl");
RTAS_EXPORT struct RtasTestPluginControl* RtasTestPluginControlGet()
{
    return &g_Control;
}
