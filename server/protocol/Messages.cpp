/*
 * Fills the fixed text fields of outgoing records, tells whether a newer message makes an earlier
 * one redundant, and bounds the texts of received records. The collapse tests change nothing
 * themselves: they compare two records and leave dropping the earlier one to the caller.
 */
#include "server/protocol/Messages.h"

#include "server/protocol/SharedRecord.h"

#include <cstring>

UIEvent MakeUIEvent(std::int32_t type, std::uint8_t arg1, std::uint8_t arg2, std::int32_t value,
                    std::string_view text)
{
    UIEvent event;
    event.type = type;
    event.arg1 = arg1;
    event.arg2 = arg2;
    event.value = value;
    WriteSharedText(event.text, sizeof event.text, text);
    return event;
}

void SetValueText(ParamEvent& event, std::string_view text)
{
    WriteSharedText(event.text, sizeof event.text, text);
}

bool IsReplacedBy(const ParamRequest& earlier, const ParamRequest& later)
{
    // Only a value replaces a value: relative steps, touches, releases and value queries
    // are never dropped, and a touch or release after a value leaves the value in place.
    const auto isValue = [](const ParamRequest& request) { return request.value >= 0.0f && request.value <= 1.0f; };
    // With the same index, 0.25 followed by 0.75 collapses; 0.25 followed by 129 (one step) or 512
    // (release) does not, since those lie outside 0..1.
    return earlier.index == later.index && isValue(earlier) && isValue(later);
}

bool IsReplacedBy(const ParamEvent& earlier, const ParamEvent& later)
{
    // Kind 0 does not replace kind 1 for the same index, so an answer to the server is not lost to
    // an ordinary report.
    return earlier.index == later.index && earlier.kind == later.kind;
}

bool IsReplacedBy(const UIEvent& earlier, const UIEvent& later)
{
    constexpr int kPreset = 2;
    constexpr int kInstanceGUID = 6;
    if (earlier.type == kPreset && later.type == kPreset)
        return true;
    // Compares at most 38 characters, all that the text can hold; a different text or arg1 keeps
    // both events.
    if (earlier.type == kInstanceGUID && later.type == kInstanceGUID)
        return earlier.arg1 == later.arg1 && std::strncmp(earlier.text, later.text, sizeof earlier.text - 1) == 0;
    return earlier.type == later.type && earlier.arg2 == later.arg2 && earlier.value == later.value;
}

bool IsReplacedBy(const TransportEvent& earlier, const TransportEvent& later)
{
    return earlier.transport == later.transport;
}

bool IsReplacedBy(const ParamInfoRequest& earlier, const ParamInfoRequest& later)
{
    return earlier.index == later.index;
}

bool IsReplacedBy(const ParamInfoEvent& earlier, const ParamInfoEvent& later)
{
    return earlier.index == later.index;
}

bool IsReplacedBy(const ParamHint& earlier, const ParamHint& later)
{
    return earlier.index == later.index;
}

void TerminateTexts(ParamEvent& event)
{
    TerminateAtLastByte(event.text);
}

void TerminateTexts(UIEvent& event)
{
    TerminateAtLastByte(event.text);
}

void TerminateTexts(ParamInfoEvent& event)
{
    TerminateAtLastByte(event.info.name);
}
