#pragma once
// The host's control-surface module interface: a module bundle exports one packed table,
// "modinfo", whose entry points the host calls and into which the host writes its own
// service table before it calls any of them. The host finds the module's device by a
// MIDI identity exchange ("scan"), and afterwards reports each assigned control through
// "SendFeedback". Records are packed: their byte offsets are binding and checked below.
//
// Thread contract: the host calls the entry points one at a time on its control-surface
// thread; the services may be called from inside them.
#include <cstddef>
#include <cstdint>

namespace ControlSurface {

// Discovery modes of scan: 0 asks the device to identify itself, 1 reads its answer.
enum ScanMode : std::int32_t { SCAN_REQUEST = 0, SCAN_REPLY = 1, SCAN_RESERVED_2 = 2, SCAN_RESERVED_3 = 3, SCAN_IDLE = 4 };

// Requests of SendFeedback.
enum FeedbackRequest : std::int32_t {
    FEEDBACK_VALUE = 2,        // value, minimum, maximum (std::int64_t each)
    FEEDBACK_REFRESH = 3,
    FEEDBACK_TEXT = 4,         // const char*
    FEEDBACK_VALUE_TEXT = 6,   // const char*
    FEEDBACK_LABEL_TEXT = 7,   // const char*
    FEEDBACK_DESCRIBE = 13,
    FEEDBACK_FADER_TO_LEVEL = 16,  // fader value (std::int64_t)
    FEEDBACK_LEVEL_TO_FADER = 17,  // level (std::int64_t), std::int64_t* for the top fader value
};

using kControlID = std::int32_t;
using AssignClass = std::int32_t;
using AssignFeedbackType = std::int32_t;
using kCtrlFlags = std::uint32_t;

// The host's record of one device found; the module sets a few bytes of it on discovery.
struct DeviceState {
    std::uint8_t bytes[128];
};

// The host's device description record, which init_dd adjusts.
struct DDESCR {
    std::uint8_t bytes[128];
};

// A raw entry of the host's item table.
struct RAWENTRY {
    std::uint8_t bytes[16];
};

#pragma pack(push, 1)

// The host's services, at fixed byte offsets.
struct Services {
    std::uint8_t reserved0[8];
    // Sends count bytes on the device's MIDI output.
    void (*send)(const std::uint8_t* bytes, std::int32_t count);  // 8
    std::uint8_t reserved16[8];
    // Reads up to size bytes of the device's input; the count, negative when nothing was read.
    std::int16_t (*receive)(std::uint8_t* buffer, std::int32_t size, std::int32_t flags);  // 24
    std::uint8_t reserved32[648];
    std::int32_t (*compareTexts)(const char* a, const char* b);  // 680: 0 when equal
    std::uint8_t reserved688[8];
    std::int32_t (*textLength)(const char* text);  // 696
    std::uint8_t reserved704[24];
    std::int32_t (*formatPrint)(char* buffer, const char* format, ...);  // 728
    std::uint8_t reserved736[56];
    void (*fill)(void* bytes, std::int32_t value, std::int64_t count);  // 792
    std::int32_t (*compareBytes)(const void* a, const void* b, std::int64_t count);  // 800: 0 when equal
    std::uint8_t reserved808[744];
    std::int64_t (*multiplyDivide)(std::int64_t a, std::int64_t b, std::int64_t c);  // 1552: a * b / c
    std::uint8_t reserved1560[64];
    // The device being scanned: a pointer to the host's handle (a pointer to a pointer) of
    // its state record.
    DeviceState*** currentDevice;  // 1624
    std::uint8_t reserved1632[616];
    // The item of an index; byte 3 of it names the raw entries that belong to it.
    const std::uint8_t* (*item)(std::int16_t index);  // 2248
    std::uint8_t reserved2256[24];
    const char* (*rawToItem)(RAWENTRY* entry, std::int16_t index);  // 2280
};
static_assert(offsetof(Services, send) == 8);
static_assert(offsetof(Services, receive) == 24);
static_assert(offsetof(Services, compareTexts) == 680);
static_assert(offsetof(Services, textLength) == 696);
static_assert(offsetof(Services, formatPrint) == 728);
static_assert(offsetof(Services, fill) == 792);
static_assert(offsetof(Services, compareBytes) == 800);
static_assert(offsetof(Services, multiplyDivide) == 1552);
static_assert(offsetof(Services, currentDevice) == 1624);
static_assert(offsetof(Services, item) == 2248);
static_assert(offsetof(Services, rawToItem) == 2280);

struct Picture {
    const std::uint8_t* png;
    std::uint64_t length;
};

struct DeviceDescription {
    std::uint32_t reserved0;
    const Picture* picture;     // 4
    std::uint16_t kind;         // 12
    const char* maker;          // 14
    const char* name;           // 22
    std::uint8_t flags30;       // 30
    std::uint8_t flags31;       // 31
    std::uint8_t reserved32[6];
    std::uint16_t count;        // 38
};
static_assert(offsetof(DeviceDescription, picture) == 4);
static_assert(offsetof(DeviceDescription, maker) == 14);
static_assert(offsetof(DeviceDescription, name) == 22);
static_assert(offsetof(DeviceDescription, count) == 38);
static_assert(sizeof(DeviceDescription) == 40);

using InitModProc = std::int32_t (*)();
using InitDDProc = std::int32_t (*)(DDESCR* description);
using InitDevProc = std::int32_t (*)();
using Item2RawProc = std::int32_t (*)(RAWENTRY* entry, std::int16_t index);
using Raw2ItemProc = const char* (*)(RAWENTRY* entry, std::int16_t index);
using GetMidiProc = std::int32_t (*)();
using TransferProc = std::int32_t (*)();
using ScanProc = std::int32_t (*)(char channel, ScanMode mode);
using DeinitDevProc = std::int32_t (*)();
// The request's further arguments follow the index (FeedbackRequest); the result is a
// number or, for FEEDBACK_DESCRIBE, the address of the description record.
using SendFeedbackProc = std::int64_t (*)(std::int32_t request, std::int32_t index, ...);

// The exported table "modinfo".
struct ModuleInfo {
    std::uint16_t version;
    std::uint8_t signature[4];               // 2
    const DeviceDescription* description;    // 6
    std::uint16_t one;                       // 14
    std::uint8_t reserved16[22];
    const Services* services;                // 38: the host fills it in
    const char* information;                 // 46
    std::uint8_t reserved54[16];
    InitDDProc init_dd;                      // 70
    InitDevProc init_dev;                    // 78
    std::uint8_t reserved86[16];
    Item2RawProc item2raw;                   // 102
    Raw2ItemProc raw2item;                   // 110
    GetMidiProc get_midi;                    // 118
    TransferProc transfer;                   // 126
    ScanProc scan;                           // 134
    std::uint8_t reserved142[56];
    InitModProc init_mod;                    // 198
    std::uint8_t reserved206[56];
    DeinitDevProc deinit_dev;                // 262
    std::uint8_t reserved270[34];
    SendFeedbackProc SendFeedback;           // 304
};
static_assert(offsetof(ModuleInfo, description) == 6);
static_assert(offsetof(ModuleInfo, one) == 14);
static_assert(offsetof(ModuleInfo, services) == 38);
static_assert(offsetof(ModuleInfo, information) == 46);
static_assert(offsetof(ModuleInfo, init_dd) == 70);
static_assert(offsetof(ModuleInfo, init_dev) == 78);
static_assert(offsetof(ModuleInfo, item2raw) == 102);
static_assert(offsetof(ModuleInfo, scan) == 134);
static_assert(offsetof(ModuleInfo, init_mod) == 198);
static_assert(offsetof(ModuleInfo, deinit_dev) == 262);
static_assert(offsetof(ModuleInfo, SendFeedback) == 304);
static_assert(sizeof(ModuleInfo) == 312);

#pragma pack(pop)

// The name of the exported table.
inline constexpr char kModuleInfoSymbol[] = "modinfo";

} // namespace ControlSurface
