#pragma once
// What a test in the same process sees of the RTAS test plug-in: a record of the calls
// it received. The test opens the plug-in's file itself (the same file the wrapper loads)
// and takes the record from "RtasTestPluginControl".
//
// Thread contract: the host's main thread only, like the plug-in.
#include <cstdint>
#include <vector>

struct RtasTestPluginControl {
    struct Write {
        std::int32_t selector, control, value;
    };
    int loads = 0, closes = 0;
    std::vector<Write> writes;       // set, update, relative and bypass calls, in order
    std::vector<std::uint32_t> chunksSet;
    bool failInstantiate = false;
    std::int32_t nextKey2 = 100;     // the process value of the next instance
};
using RtasTestPluginControlProc = RtasTestPluginControl* (*)();

// The plug-in's two type entries (key 1 of each) and its controls: 1 "Master Bypass",
// 2 "Gain", 3 "Mix", 4 without a name. It has two chunks of its own.
namespace RtasTestPlugin {
inline constexpr std::uint32_t kTypeA = 0x466F6F41;  // 'FooA'
inline constexpr std::uint32_t kTypeB = 0x466F6F42;  // 'FooB'
inline constexpr int kControls = 4;
} // namespace RtasTestPlugin
