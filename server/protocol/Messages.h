#pragma once
// The seven records that travel over a client's sockets. Each frame is one type byte,
// one length byte (the record's size) and the record's bytes; every record has one
// little-endian layout for 32-bit and 64-bit processes.
//
// Thread contract: plain values; any thread.
#include "SDK/include/ParamInfo.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Server -> client: set a parameter (value 0..1), step it (128 + steps), ask for its
// value (-1), or touch (513) and release (512) it.
struct ParamRequest {
    static constexpr std::uint8_t kType = 0;
    std::int32_t index = 0;
    float value = 0;
    std::uint64_t time = 0;  // nanoseconds; 0 when none
};

// Client -> server: a parameter's value and its text.
struct ParamEvent {
    static constexpr std::uint8_t kType = 1;
    std::int32_t index = 0;
    std::uint8_t kind = 0;  // 1: answers or follows a request of the server
    std::uint8_t reserved1[3] = {};
    float value = 0;        // 0..1
    char text[33] = {};
    std::uint8_t reserved2[3] = {};
};

// Both ways: mapping, learn, presets, instance names and the like.
struct UIEvent {
    static constexpr std::uint8_t kType = 2;
    std::int32_t type = 0;
    std::uint8_t arg1 = 0;
    std::uint8_t arg2 = 0;
    std::uint8_t reserved1[2] = {};
    std::int32_t value = 0;
    char text[39] = {};  // at most 38 characters
    std::uint8_t reserved2 = 0;
};

// Both ways: a transport command (0 play ... 6 tempo) and its value.
struct TransportEvent {
    static constexpr std::uint8_t kType = 3;
    std::int32_t transport = 0;
    float value = 0;
};

// Server -> client: send the description of this parameter.
struct ParamInfoRequest {
    static constexpr std::uint8_t kType = 4;
    std::int32_t index = 0;
};

// Client -> server: a parameter's description.
struct ParamInfoEvent {
    static constexpr std::uint8_t kType = 5;
    Quorvel::ParamInfo info;
    std::int32_t index = 0;
};

// Client -> server: a parameter's control hint.
struct ParamHint {
    static constexpr std::uint8_t kType = 6;
    std::int32_t index = 0;
    std::int32_t hint = 0;
};

static_assert(sizeof(ParamRequest) == 16);
static_assert(offsetof(ParamRequest, index) == 0 && offsetof(ParamRequest, value) == 4 &&
              offsetof(ParamRequest, time) == 8);
static_assert(sizeof(ParamEvent) == 48);
static_assert(offsetof(ParamEvent, index) == 0 && offsetof(ParamEvent, kind) == 4 &&
              offsetof(ParamEvent, reserved1) == 5 && offsetof(ParamEvent, value) == 8 &&
              offsetof(ParamEvent, text) == 12 && offsetof(ParamEvent, reserved2) == 45);
static_assert(sizeof(UIEvent) == 52);
static_assert(offsetof(UIEvent, type) == 0 && offsetof(UIEvent, arg1) == 4 && offsetof(UIEvent, arg2) == 5 &&
              offsetof(UIEvent, reserved1) == 6 && offsetof(UIEvent, value) == 8 &&
              offsetof(UIEvent, text) == 12 && offsetof(UIEvent, reserved2) == 51);
static_assert(sizeof(TransportEvent) == 8);
static_assert(offsetof(TransportEvent, transport) == 0 && offsetof(TransportEvent, value) == 4);
static_assert(sizeof(ParamInfoRequest) == 4);
static_assert(offsetof(ParamInfoRequest, index) == 0);
static_assert(sizeof(ParamInfoEvent) == 52);
static_assert(offsetof(ParamInfoEvent, info) == 0 && offsetof(ParamInfoEvent, index) == 48);
static_assert(sizeof(ParamHint) == 8);
static_assert(offsetof(ParamHint, index) == 0 && offsetof(ParamHint, hint) == 4);

// A UIEvent with its text cut to 38 characters.
UIEvent MakeUIEvent(std::int32_t type, std::uint8_t arg1, std::uint8_t arg2, std::int32_t value,
                    std::string_view text = {});
// Stores text in the event's value text, cut to 32 characters.
void SetValueText(ParamEvent& event, std::string_view text);

// Collapse rules: whether a newer message makes an earlier one of the same type
// redundant, so that only the newer is kept.
bool IsReplacedBy(const ParamRequest& earlier, const ParamRequest& later);
bool IsReplacedBy(const ParamEvent& earlier, const ParamEvent& later);
bool IsReplacedBy(const UIEvent& earlier, const UIEvent& later);
bool IsReplacedBy(const TransportEvent& earlier, const TransportEvent& later);
bool IsReplacedBy(const ParamInfoRequest& earlier, const ParamInfoRequest& later);
bool IsReplacedBy(const ParamInfoEvent& earlier, const ParamInfoEvent& later);
bool IsReplacedBy(const ParamHint& earlier, const ParamHint& later);

// Terminates every text field of a received record at its last byte.
void TerminateTexts(ParamEvent& event);
void TerminateTexts(UIEvent& event);
void TerminateTexts(ParamInfoEvent& event);
template <class T>
void TerminateTexts(T&)
{
}
