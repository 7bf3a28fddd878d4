#pragma once
// The control block that the server shares with the MIDI client program: shared memory
// named "QuorvelServer83". One fixed 44-byte little-endian layout for every process.
//
// No lock guards it: each field has one writer, except the port fields (the server writes
// the user's choice, the MIDI client writes back what it follows) and the request bytes
// (raised by the server, cleared by the MIDI client). Every field is read and written
// with atomic operations (AtomicLoad/AtomicStore of server/protocol/SharedRecord.h).
#include <cstddef>
#include <cstdint>

constexpr int kMidiClientMemId = 83;
constexpr std::uint32_t kMidiClientMemMagic = 0x3141F00D;

// Port field values besides a port handle.
constexpr std::int32_t kMidiPortOff = -3;
constexpr std::int32_t kMidiPortAllInputs = -2;
constexpr std::int32_t kMidiPortQuorvelMIDI = -1;  // the MIDI client's own virtual port

struct MidiClientMem {
    std::uint32_t magic;               // kMidiClientMemMagic while the server runs
    std::int32_t midiOut;              // output port handle or kMidiPort...
    std::int32_t midiIn;               // input port handle or kMidiPort...
    std::uint8_t channels[16];         // non-zero: MIDI channel i is served
    std::uint8_t rescanRequest;        // raised after every device change
    std::uint8_t reserved[3];
    std::int32_t midiClientPid;        // written by the MIDI client at start; 0 = none
    std::int32_t serverPid;
    std::uint8_t saveRequest;          // raised when the server exits
    std::uint8_t loadRequest;          // raised when the server has just launched the MIDI client
    std::uint8_t hui;                  // HUI client on
    std::uint8_t ignoreHUIHeartbeat;
};

static_assert(sizeof(MidiClientMem) == 44);
static_assert(offsetof(MidiClientMem, magic) == 0);
static_assert(offsetof(MidiClientMem, midiOut) == 4);
static_assert(offsetof(MidiClientMem, midiIn) == 8);
static_assert(offsetof(MidiClientMem, channels) == 12);
static_assert(offsetof(MidiClientMem, rescanRequest) == 28);
static_assert(offsetof(MidiClientMem, reserved) == 29);
static_assert(offsetof(MidiClientMem, midiClientPid) == 32);
static_assert(offsetof(MidiClientMem, serverPid) == 36);
static_assert(offsetof(MidiClientMem, saveRequest) == 40);
static_assert(offsetof(MidiClientMem, loadRequest) == 41);
static_assert(offsetof(MidiClientMem, hui) == 42);
static_assert(offsetof(MidiClientMem, ignoreHUIHeartbeat) == 43);
