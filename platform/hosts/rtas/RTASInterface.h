#pragma once
// The RTAS plug-in interface as the wrapper, its test plug-in and its test host use it:
// our own declarations. A plug-in bundle exports three entry points; its routine-
// descriptor function maps a selector to a routine. Every per-instance routine takes the
// instance's two keys first: key 1 (the plug-in's type key the host instantiated) and
// key 2 (the process value the plug-in gave back). Results are 16-bit codes, 0 success.
//
// Thread contract: the host's main thread only.
#include <cstdint>

namespace Rtas {

using Result = std::int16_t;
using Key1 = std::uint32_t;
using Key2 = std::int32_t;

// Entry points, exported under these names. The descriptor function is exported and
// looked up under one name, without the platform's leading underscore.
using NewPlugInProc = Result (*)(const char* bundlePath);
using GetRoutineDescriptorProc = Result (*)(std::int32_t selector, void** routine);
using ClosePlugInProc = void (*)();
inline constexpr const char* kNewPlugIn = "NewMachOPlugIn";
inline constexpr const char* kGetRoutineDescriptor = "PI_GetRoutineDescriptor";
inline constexpr const char* kClosePlugIn = "CloseMachOPlugIn";

inline constexpr Result kNoRoutine = -9007;  // no such selector
inline constexpr Result kFileNotFound = -43;

// The chunk record: a header the host fills in part, then the chunk's data.
struct ChunkHeader {
    std::int64_t size;        // the host's
    std::int64_t version;
    std::uint32_t manufacturerID;
    std::uint32_t productID;
    std::uint32_t plugInID;
    std::uint32_t chunkID;
    std::uint8_t name[32];    // length-prefixed
};
static_assert(sizeof(ChunkHeader) == 64);
struct Chunk : ChunkHeader {
    std::uint8_t data[1];     // as long as the chunk's size says
};

// Selectors and the routines' shapes.
enum Selector : std::int32_t {
    kGetPlugInName = 5,          // Result (Key1, int32 max, uint8* pascalName)
    kGetTypeEntry = 6,           // Result (int32 index from 1, uint32 words[3])
    kActivateWindow = 8,         // Result (Key1, Key2)
    kGetManufacturerName = 12,   // Result (int32 max, uint8* pascalName)
    kInstantiateProcess = 19,    // Result (Key1, Key2* keyOut)
    kFreeProcess = 20,           // Result (Key1, Key2)
    kGetNumTypes = 22,           // Result () = the count
    kSetBypass = 39,             // Result (Key1, Key2, int32, bool on)
    kGetNumControls = 40,        // Result (Key1, Key2) = the count
    kIsControlNamed = 41,        // Result (Key1, Key2, int32 control) = non-zero flag
    kGetControlSteps = 42,       // int32 (Key1, Key2, int32 control) = the steps
    kGetControlValue = 45,       // Result (Key1, Key2, int32 control, int32* value)
    kSetControlValue = 46,       // Result (Key1, Key2, int32 control, int32 value)
    kGetNumChunks = 62,          // Result (Key1, Key2, int32* count)
    kGetIndexedChunkID = 63,     // Result (Key1, Key2, int32 index from 1, uint32* id)
    kDescribeChunk = 64,         // Result (Key1, Key2, uint32 id, uint8* pascalName)
    kGetChunkSize = 65,          // Result (Key1, Key2, uint32 id, int32* size)
    kGetChunk = 66,              // Result (Key1, Key2, uint32 id, Chunk* chunk)
    kSetChunk = 67,              // Result (Key1, Key2, uint32 id, const Chunk* chunk)
    kMapControlValToString = 90, // Result (Key1, Key2, int32 control, int32 value, char* text, int32 max)
    kGetKind = 92,               // Result (Key1, int32* kind)
    kGetTypeFlags = 93,          // Result (Key1, int32 which, uint32* word)
    kUpdateControlValue = 99,    // Result (Key1, Key2, int32 control, int32 value)
    kUpdateControlRelative = 100,  // Result (Key1, Key2, int32 control, int32 delta)
    kCompareActiveChunk = 128,   // Result (Key1, Key2, const Chunk* chunk, uint8* differs)
    kGetControlName = 131,       // Result (Key1, Key2, int32 control, char* name, int32 max, int32)
};

using KeysProc = Result (*)(Key1, Key2);
using InstantiateProc = Result (*)(Key1, Key2*);
using NameProc = Result (*)(Key1, std::int32_t, std::uint8_t*);
using TypeEntryProc = Result (*)(std::int32_t, std::uint32_t*);
using ManufacturerNameProc = Result (*)(std::int32_t, std::uint8_t*);
using CountProc = Result (*)();
using SetBypassProc = Result (*)(Key1, Key2, std::int32_t, bool);
using ControlProc = Result (*)(Key1, Key2, std::int32_t);
using StepsProc = std::int32_t (*)(Key1, Key2, std::int32_t);
using GetControlValueProc = Result (*)(Key1, Key2, std::int32_t, std::int32_t*);
using SetControlValueProc = Result (*)(Key1, Key2, std::int32_t, std::int32_t);
using GetNumChunksProc = Result (*)(Key1, Key2, std::int32_t*);
using GetIndexedChunkIDProc = Result (*)(Key1, Key2, std::int32_t, std::uint32_t*);
using DescribeChunkProc = Result (*)(Key1, Key2, std::uint32_t, std::uint8_t*);
using GetChunkSizeProc = Result (*)(Key1, Key2, std::uint32_t, std::int32_t*);
using GetChunkProc = Result (*)(Key1, Key2, std::uint32_t, Chunk*);
using SetChunkProc = Result (*)(Key1, Key2, std::uint32_t, const Chunk*);
using MapControlValToStringProc = Result (*)(Key1, Key2, std::int32_t, std::int32_t, char*, std::int32_t);
using GetKindProc = Result (*)(Key1, std::int32_t*);
using GetTypeFlagsProc = Result (*)(Key1, std::int32_t, std::uint32_t*);
using CompareActiveChunkProc = Result (*)(Key1, Key2, const Chunk*, std::uint8_t*);
using GetControlNameProc = Result (*)(Key1, Key2, std::int32_t, char*, std::int32_t, std::int32_t);

} // namespace Rtas
