#include "server/clients/ParamState.h"

#include "midi/DisplayText.h"
#include "server/protocol/SharedRecord.h"

#include <string>

void ParamState::SetValue(float newValue, bool fromClient, const char* newText)
{
    if (newText)
        WriteSharedText(text, sizeof text, FriendlyFloat(newText));
    if (fromClient) {
        // While the user holds the control, the server's value wins over the host's.
        if (touched)
            return;
        requested = false;
    }
    valid = true;
    // Written so that a value that is not a number ends up as 0, not in the cache.
    if (!(newValue >= 0.0f))
        newValue = 0.0f;
    else if (newValue > 1.0f)
        newValue = 1.0f;
    value = newValue;
}
