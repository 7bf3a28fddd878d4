#pragma once
// What a test in the same process sees of the VST 2 test plug-in: the settings of the
// instances it makes next and a record of every call it received. The test opens the
// plug-in's file itself (the same file the host or a wrapper loads, so the same module)
// and takes the record from the exported function "Vst2TestPluginControl".
//
// Thread contract: the record is guarded by its mutex; the settings are read when an
// instance is made.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct TestPluginControl {
    struct Call {
        std::int32_t opcode;
        std::int32_t index;
        std::intptr_t value;
    };

    // Settings of the next instances.
    std::int32_t flags = 0;           // AEffect::flags
    bool doubleProcessing = true;     // offers processDoubleReplacing
    std::int32_t chunkSize = 100;     // bytes effGetChunk hands out, each (offset & 0xFF)
    bool returnsNull = false;         // the entry point gives nothing
    int setParameterMs = 0;           // setParameter takes this long (a slow plug-in)
    const char* name = "Test Gain";   // its effect and product name

    std::mutex lock;                  // guards everything below
    std::vector<Call> calls;          // every dispatcher call
    std::vector<std::uint8_t> restored;  // the bytes of the last effSetChunk
    int processCalls = 0;
    int doubleCalls = 0;
    int instances = 0;                // alive now
    int settingParameters = 0;        // setParameter calls under way
    bool closedWhileSetting = false;  // an effClose arrived during one

    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    int CountOf(std::int32_t opcode, std::int32_t index)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const Call& c : calls)
            n += c.opcode == opcode && c.index == index;
        return n;
    }
};

using TestPluginControlProc = TestPluginControl* (*)();
