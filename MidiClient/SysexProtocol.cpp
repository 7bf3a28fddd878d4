#include "SysexProtocol.h"

#include "server/protocol/MakerId.h"

#include <algorithm>

namespace SysexProtocol {

const std::uint8_t UDIResponseReason[kIdentityReplySize] = {0xF0, 0x66, 0x66, 0x06, 0x02, 0x41, 0x62, 0x01,
                                                            0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xF7};
const std::uint8_t UDIResponseReasonMixer[kIdentityReplySize] = {0xF0, 0x66, 0x66, 0x06, 0x02, 0x41, 0x62, 0x01,
                                                                 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0xF7};
const std::uint8_t UDIResponseLogicFX[kIdentityReplySize] = {0xF0, 0x66, 0x66, 0x06, 0x02, 0x41, 0x62, 0x01,
                                                             0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0xF7};

namespace {

constexpr int kHostChannels12 = 256;  // host numbers of MIDI channels 1 and 2
constexpr std::size_t kCommandBytes = 7;  // F0, maker ID, command, two arguments

} // namespace

int HostIdxToQuorvelIdx(int kind, int channel, int number)
{
    if (kind == 2 || kind == 3)
        return kHostParams + number;
    if (kind != 0 && kind != 1)
        return 0;
    const int host = 128 * channel + number;
    if (host < kHostChannels12)
        return host + kBlock * (host / kBlock);
    const int m = host - kHostChannels12;
    return m + kBlock * (m / kBlock) + kBlock;
}

int QuorvelIdxToHostIdx(int index)
{
    const int block = index / kBlock;
    const int offset = index % kBlock;
    if (block % 2 == 0)
        return kBlock * (index / (2 * kBlock)) + offset;
    return kHostChannels12 + kBlock * (block - 1) / 2 + offset;
}

bool IsIdentityRequest(const MIDI::Sysex& message)
{
    const auto& b = message.bytes;
    return b.size() == 6 && b[0] == 0xF0 && b[1] == 0x7E && b[3] == 0x06 && b[4] == 0x01 && b[5] == 0xF7;
}

bool IsMakerCommand(const MIDI::Sysex& message)
{
    const auto& b = message.bytes;
    return b.size() >= kCommandBytes && b[0] == 0xF0 && std::equal(std::begin(MAKER_ID), std::end(MAKER_ID), b.begin() + 1);
}

std::string ReadStringFromSysex(const MIDI::Sysex& message, int start)
{
    std::string text;
    for (std::size_t i = std::size_t(std::max(start, 0)); i < message.bytes.size(); ++i) {
        const std::uint8_t c = message.bytes[i];
        if (c == 0x00 || c == 0xF7)
            break;
        text += char(c);
    }
    return text;
}

int TransportForChannel(int channel)
{
    // Play, stop, forward, rewind, loop, record.
    constexpr int kTransports[6] = {0, 1, 4, 5, 3, 2};
    return channel >= 0 && channel < 6 ? kTransports[channel] : -1;
}

} // namespace SysexProtocol
