#pragma once
// The maker's System Exclusive messages: the manufacturer bytes that every maker header
// carries after F0, the builder of the QJ family's messages, the reader of the QJ
// family's online reply, and the interfaces through which displays send their text.
#include "midi/MIDISysex.h"
#include "server/protocol/MakerId.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Sends a complete System Exclusive message to one device.
class ISysexTransmitter {
public:
    virtual ~ISysexTransmitter() = default;
    virtual void SendSysex(const MIDI::Sysex& message) = 0;
};

// The sender of a device's display messages, which also says when display traffic may go.
class QJDisplayClient : public ISysexTransmitter {
public:
    virtual bool CanTransmit() const = 0;
};

// Appends F0 and the manufacturer bytes to an empty message.
void AppendMakerHeader(MIDI::Sysex& message);
// Whether bytes 1 to 3 of the message are the manufacturer bytes.
bool HasMakerHeader(const MIDI::Sysex& message);

// A QJ family message under construction: the header F0 <maker> 03 03 30 00 02 00 is in
// place from the start; append the command bytes and F7, then Send. A short-lived local.
class QJSysex {
public:
    static constexpr std::size_t HEADER_SIZE = 10;

    explicit QJSysex(ISysexTransmitter& transmitter);

    void Append(std::initializer_list<std::uint8_t> bytes);
    void Append(const std::uint8_t* data, std::size_t length);
    // Hands the message to the transmitter.
    void Send() const;

    MIDI::Sysex message;
    ISysexTransmitter& transmitter;
};

// The QJ family's online message: F0 <maker> 03 03 30 00 02 00 01 01 F7 puts the
// hardware into this system's mode, the same ending 01 00 F7 takes it out again.
void SendQJOnlineMessage(ISysexTransmitter& transmitter, bool online);

// The command that makes a QJ family unit wait for its firmware on its update port:
// F0 <maker> 03 03 10 05 <unit> 00 04 F7; unit tells the hardware generation.
MIDI::Sysex QJUpdateCommand(std::uint8_t unit);

// The QJ family's reply that says whether the hardware shows this system's pages.
struct QJOnlineMessage {
    explicit QJOnlineMessage(const MIDI::Sysex& message);

    bool valid = false;
    bool online = false;
};
