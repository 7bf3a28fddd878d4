// MidiQuorvelClient: the program without a user interface that the server starts from
// its resources. It offers virtual MIDI ports through which hosts without wrapped
// plug-ins are controlled, and ends when the server is gone.
#include "MidiClientManager.h"
#include "common/Folders.h"
#include "midi/Errors.h"
#include "midi/MIDI.h"
#include "midi/NullDeviceList.h"

#include <cstdio>
#include <memory>

int main()
{
    // Without a MIDI service the own ports cannot be made, and the manager says so.
    MIDI::Open("MidiQuorvelClient", nullptr);
    NullDeviceList::Open(GetUserSupportDir());
    int result = 0;
    try {
        auto manager = std::make_unique<MidiClientManager>();
        manager->Run();
        HaldmereDeviceList::Close();
        MIDI::Close(nullptr);
        manager.reset();
    } catch (const GeneralError& e) {
        // The control block or an own port could not be made: nothing to run.
        std::fprintf(stderr, "MidiQuorvelClient: %s\n", e.what());
        result = 1;
    }
    HaldmereDeviceList::Close();
    MIDI::Close(nullptr);
    return result;
}
