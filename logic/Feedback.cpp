/*
 * Answers the host's feedback requests for the default assignments. SendFeedback finds the record
 * at the given list position and hands the request on by its kind: values go out as three-byte
 * messages, texts as system exclusive messages, a description is built in a shared buffer, and
 * fader positions and levels are converted through one pair of tables. The record's control id,
 * not its position, decides which message is sent. Arithmetic and text helpers come from the host,
 * so Host() must be usable before a request arrives.
 */
#include "Feedback.h"

#include "DefaultAssignments.h"
#include "MessageSender.h"
#include "ModuleTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace QuorvelMixer {

namespace {

// The two tables are read in pairs: point 12 ties fader 109 to level 0. Both must rise strictly
// and keep the same length, since the conversions search either one by halving and divide by the
// distance between neighbours.
constexpr int kPoints = 15;
constexpr std::int64_t kFader[kPoints] = {0, 3, 12, 23, 32, 42, 53, 63, 72, 81, 90, 100, 109, 119, 127};
constexpr std::int64_t kLevel[kPoints] = {-9437184, -3932160, -3276800, -2949120, -2621440, -2293760, -1966080, -1638400,
                                          -1310720, -983040,  -655360,  -327680,  0,        196608,   406323};

// Indexed by control id, not by position in the list.
constexpr const char* kNavigationNames[10] = {"Bank -", "Bank +", "Track -", "Track +", "Play",
                                              "Stop",   "Forward", "Rewind", "Loop",    "Record"};

// One buffer serves all descriptions, so what Describe returned is overwritten by its next call.
std::uint8_t g_Description[kDescriptionSize];

std::int64_t MultiplyDivide(std::int64_t a, std::int64_t b, std::int64_t c)
{
    return Host().multiplyDivide(a, b, c);
}

// A data byte: 0 to 127, whatever the host's range gave.
std::uint8_t DataByte(std::int64_t value)
{
    // In MIDI a byte above 127 would be taken for a status byte. The clamp has to come before the
    // cast: 300 gives 127, where the cast alone would give 44.
    return std::uint8_t(std::clamp<std::int64_t>(value, 0, 127));
}

// value in [minimum, maximum] to 0..127, in single precision as the peer expects;
// through 14 bits like a fader (volumes, the master) or directly.
std::int64_t Scale(std::int64_t value, std::int64_t minimum, std::int64_t maximum, bool throughFourteenBits)
{
    if (throughFourteenBits) {
        const std::int64_t s = MultiplyDivide(value - minimum, 16383, maximum - minimum);
        return std::int64_t(float(s) * 127.0f / 16383.0f);
    }
    // The cast drops the fraction: 5 in the range 0 to 10 is 63.5 and gives 63. The caller has
    // already ruled out an empty range, which would divide by zero.
    return std::int64_t(float(value - minimum) * 127.0f / float(maximum - minimum));
}

void SendValue(int id, std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    // The transport buttons send their value unscaled, without regard to the range: id 4 sends 80
    // 00 and the value, id 9 sends 85 00 and the value.
    if (id >= 4 && id <= 9) {
        SendMessage({std::uint8_t(0x80 + (id - 4)), 0x00, DataByte(value)});
        return;
    }
    const bool strip = id >= 10 && id <= 59;
    const bool master = id == 69;
    const bool select = id >= 70 && id <= 77;
    // An empty range has no position to report.
    if (!(strip || master || select) || maximum == minimum)
        return;
    const std::uint8_t v = DataByte(Scale(value, minimum, maximum, id <= 18 || master));
    // Id 29 gives w = 19 and so B0 13 and the value. The select buttons use 3C to 43 on status 80,
    // right after the master's 3B, so the second byte tells them apart.
    const int w = id - 10;
    if (strip)
        SendMessage({std::uint8_t(0xB0 | (w / 128)), std::uint8_t(w % 128), v});
    else if (master)
        SendMessage({0x80, 0x3B, v});
    else
        SendMessage({0x80, std::uint8_t(60 + (id - 70)), v});
}

void SendTexts(int request, int index, int id, const char* text)
{
    if (text == nullptr || (id >= 4 && id <= 9))
        return;
    // Ids 60 to 67 carry the volumes' value texts and are sent under the volume's own number: 63
    // becomes 13, which gives a = 0 and b = 3.
    const int t = id >= 60 && id <= 67 ? id - 50 : id;
    const int a = t >= 10 ? (t - 10) / 128 : 0;
    const int b = t >= 10 ? (t - 10) % 128 : 0;
    // The host's text stays as it is; "-" goes out as an empty text.
    const char* sent = text;
    // This part is for FEEDBACK_TEXT alone; the one after it runs for the three text requests, so
    // a single FEEDBACK_TEXT can send two messages.
    if (request == ControlSurface::FEEDBACK_TEXT) {
        if (t < 10) {
            if (index == 0)
                SendTextSysEx(CMD_DOCUMENT_NAME, 0, 0,
                              Host().compareTexts(text, "--") == 0 ? "No effect on this insert" : text);
        } else {
            if (Host().compareTexts(text, "-") == 0)
                sent = "";
            SendTextSysEx(CMD_PARAM_NAME, a, b, sent);
        }
    }
    if (t == 68 || t == 69)
        SendTextSysEx(CMD_NAV_TEXT, 0, 4, sent);
    else if (t >= 10 && t <= 59)
        SendTextSysEx(CMD_VALUE_TEXT, a, b, sent);
    else
        SendTextSysEx(CMD_INSTANCE_NAME, 0, 0, sent);
}

template <class T>
void Store(std::size_t offset, T value)
{
    // Copied bytewise because offsets such as 58 and 82 are not aligned for 32-bit numbers. The
    // byte order is the machine's.
    std::memcpy(g_Description + offset, &value, sizeof value);
}

// The next free place in the item list: walks kind, length (7 bits a byte, most
// significant first) and data up to the closing kind 0.
std::size_t ItemEnd()
{
    std::size_t at = 102;
    while (at < kDescriptionSize && g_Description[at] != 0) {
        ++at;
        std::size_t length = 0;
        while (at < kDescriptionSize) {
            const std::uint8_t byte = g_Description[at++];
            // The bytes 81 05 give 1 * 128 + 5 = 133.
            length = (length << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                break;
        }
        at += length;
    }
    return at;
}

// The item starts on the closing 0; a new closing 0 already follows it, because Describe clears
// the buffer first. Three data bytes at 102 fill 102 to 106, so the next item starts at 107. An
// item that does not fit is dropped silently.
void AddItem(std::uint8_t kind, const std::uint8_t* data, std::size_t length)
{
    const std::size_t at = ItemEnd();
    // A kind, a one-byte length, the data and the closing 0 must fit.
    if (length > 127 || at + 2 + length + 1 > kDescriptionSize)
        return;
    g_Description[at] = kind;
    g_Description[at + 1] = std::uint8_t(length);
    std::memcpy(g_Description + at + 2, data, length);
}

void AddTextItem(std::uint8_t kind, const char* text)
{
    AddItem(kind, reinterpret_cast<const std::uint8_t*>(text), std::size_t(Host().textLength(text)));
}

const std::uint8_t* Describe(int index, const DefaultAssign& assign)
{
    const int id = assign.id;
    char name[32];
    // Id 25 becomes "Parameter 16"; the navigation controls and the master replace this name
    // below.
    Host().formatPrint(name, "Parameter %d", id - 9);
    if (id >= 0 && id <= 9)
        std::strcpy(name, kNavigationNames[id]);
    else if (id == 69)
        std::strcpy(name, "Master");

    std::uint8_t status, data1;
    // For the transport buttons, the strips and the master, these are the same status and first
    // data byte that SendValue sends.
    if (id >= 0 && id <= 3) {
        status = 0x90;
        data1 = std::uint8_t(id);
    } else if (id >= 4 && id <= 9) {
        status = std::uint8_t(0x80 + (id - 4));
        data1 = 0x00;
    } else if (id == 69) {
        status = 0x80;
        data1 = 0x3B;
    } else {
        status = std::uint8_t(0xB0 | ((id - 10) / 128));
        data1 = std::uint8_t((id - 10) % 128);
    }
    // With flags 0, Play is described as 80 00 01; strip control 29 gets B0 13 F5 whatever its
    // flags.
    const std::uint8_t data2 = id == 6 || id == 7 || id >= 10 ? 0xF5 : ((assign.flags & 1u) == 0 ? 1 : 0);

    Host().fill(g_Description, 0, kDescriptionSize);
    Store<std::uint32_t>(58, std::uint32_t(assign.assignClass));
    // Narrowed to 16 bits, which is enough for the strips' 0 to 7 and the master's 20480.
    Store<std::uint16_t>(62, std::uint16_t(assign.first));
    Store<std::uint32_t>(64, std::uint32_t(assign.second));
    g_Description[70] = std::uint8_t(assign.feedback);
    g_Description[74] = id >= 0 && id <= 9 ? 1 : 127;
    g_Description[75] = std::uint8_t(assign.value);
    Store<std::int16_t>(76, id == 0 ? -100 : 100);
    Store<std::uint32_t>(82, std::uint32_t(index));

    // Ids 60 to 68 carry texts and no value, so they get no message item, just as SendValue sends
    // nothing for them.
    if (!(id >= 60 && id <= 68)) {
        const std::uint8_t message[3] = {status, data1, data2};
        AddItem(1, message, sizeof message);
    }
    AddTextItem(2, name);
    if (assign.text != nullptr)
        AddTextItem(4, assign.text);
    return g_Description;
}

} // namespace

std::int64_t FaderToLevel(std::int64_t fader)
{
    if (fader <= 0)
        return kLevel[0];
    if (fader >= kFader[kPoints - 1])
        return kLevel[kPoints - 1];
    // The two checks above keep i between 1 and 14, so i - 1 is a valid point. Fader 95 lies
    // between 90 and 100: -655360 + 5 * 327680 / 10 = -491520.
    const int i = int(std::lower_bound(kFader, kFader + kPoints, fader) - kFader);
    return kLevel[i - 1] + MultiplyDivide(fader - kFader[i - 1], kLevel[i] - kLevel[i - 1], kFader[i] - kFader[i - 1]);
}

std::int64_t LevelToFader(std::int64_t level)
{
    if (level <= kLevel[0])
        return 0;
    if (level >= kLevel[kPoints - 1])
        return kFader[kPoints - 1];
    // The same steps with the tables swapped: level -491520 gives i = 11 and 90 + 163840 * 10 /
    // 327680 = 95.
    const int i = int(std::lower_bound(kLevel, kLevel + kPoints, level) - kLevel);
    return kFader[i - 1] + MultiplyDivide(level - kLevel[i - 1], kFader[i] - kFader[i - 1], kLevel[i] - kLevel[i - 1]);
}

} // namespace QuorvelMixer

using namespace QuorvelMixer;

std::int64_t SendFeedback(std::int32_t request, std::int32_t index, ...)
{
    // An index outside the list returns 0 before the variable arguments are touched.
    const DefaultAssign* assign = DefaultAssignAt(index);
    if (assign == nullptr)
        return 0;
    va_list args;
    va_start(args, index);
    std::int64_t result = 0;
    switch (request) {
    case ControlSurface::FEEDBACK_VALUE: {
        // Read in separate statements because the order in which a call evaluates its arguments is
        // not fixed, and the three values could change places.
        const std::int64_t value = va_arg(args, std::int64_t);
        const std::int64_t minimum = va_arg(args, std::int64_t);
        const std::int64_t maximum = va_arg(args, std::int64_t);
        SendValue(assign->id, value, minimum, maximum);
        result = 31;
        break;
    }
    case ControlSurface::FEEDBACK_REFRESH: result = 31; break;
    case ControlSurface::FEEDBACK_TEXT:
    case ControlSurface::FEEDBACK_VALUE_TEXT:
    case ControlSurface::FEEDBACK_LABEL_TEXT: SendTexts(request, index, assign->id, va_arg(args, const char*)); break;
    case ControlSurface::FEEDBACK_DESCRIBE: result = reinterpret_cast<std::intptr_t>(Describe(index, *assign)); break;
    case ControlSurface::FEEDBACK_FADER_TO_LEVEL: result = FaderToLevel(va_arg(args, std::int64_t)); break;
    case ControlSurface::FEEDBACK_LEVEL_TO_FADER: {
        // The level comes before the pointer in the argument list, so it must be read first. With
        // a null pointer the top value is not reported.
        const std::int64_t level = va_arg(args, std::int64_t);
        if (std::int64_t* top = va_arg(args, std::int64_t*))
            *top = 127;
        result = LevelToFader(level);
        break;
    }
    default: break;
    }
    va_end(args);
    return result;
}
