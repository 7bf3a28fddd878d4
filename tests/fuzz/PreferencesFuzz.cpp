// The server's preferences file under a private home: every key read, one written.
#include "common/Preferences.h"
#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UsePrivateHomeAndRoot();
    Fuzz::WriteFile(GetPrefsFile(), data, size);
    for (const char* key : {PICKUP_KEY, ACCEL_KEY, AUTOFOCUS_KEY, MIDI_OUT_DEVICE_KEY, WINDOW_X_KEY,
                            NOTIFICATION_POSITION_KEY, "MIDIChannel15", ""})
        Preferences::Read(key, -1);
    try {
        Preferences::Write(WINDOW_Y_KEY, 123);
    } catch (...) {
        return 0;
    }
    if (Preferences::Read(WINDOW_Y_KEY, -1) != 123)
        __builtin_trap();
    return 0;
}
