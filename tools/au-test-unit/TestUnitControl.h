#pragma once
// What a test in the same process sees of the Audio Unit test unit: a record of what its
// instances received. The test opens the unit's file itself (the same file the Component
// Manager loads, so the same module) and takes the record from "AuTestUnitControl".
//
// Thread contract: the record is guarded by its mutex.
#include "platform/hosts/audiounit/AudioUnitInterface.h"

#include <mutex>
#include <vector>

struct TestUnitControl {
    std::mutex lock;                 // guards everything below
    int opened = 0, closed = 0, initialized = 0;
    std::vector<std::uint32_t> setIDs;  // every SetParameter, in order
    AUClassInfo restored;               // the last class info set
    int factories = 0, views = 0;       // view factories and views made
    AudioUnit lastViewUnit = nullptr;   // the unit the last view was made for
};
using TestUnitControlProc = TestUnitControl* (*)();

// The unit's parameters: IDs in list order, and what the tests rely on.
namespace TestUnit {
inline constexpr std::uint32_t kGain = 3;   // -12..12, index 0
inline constexpr std::uint32_t kZero = 5;   // 0..0, index 1
inline constexpr std::uint32_t kMix = 7;    // 0..1, index 2
inline constexpr std::uint32_t kMeter = 9;  // read-only, index 3
inline constexpr std::uint32_t kMode = 11;  // indexed 2..4 with three value strings, index 4
inline constexpr std::uint32_t kIDs[] = {kGain, kZero, kMix, kMeter, kMode};
} // namespace TestUnit

// Changes a parameter as the unit's own editor would and tells the listeners.
using TestUnitChangeProc = void (*)(AudioUnit unit, std::uint32_t id, float value);
