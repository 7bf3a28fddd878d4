#pragma once
// The server's preferences file: one "key=value\n" line per setting in the user's
// Preferences folder. Every Read and Write goes to the file; nothing is cached except
// whether the file existed when the process first asked.
//
// Thread contract: the server's main thread reads and writes; other processes (the VST3
// wrapper) only read. A Write replaces the file in one rename, so a reader never sees
// it half written.
#include <string>

constexpr const char PICKUP_KEY[] = "Pickup";
constexpr const char ACCEL_KEY[] = "Accel";
constexpr const char AUTOFOCUS_KEY[] = "AutoFocus";
constexpr const char EDIT_MAXMIN_KEY[] = "EditMaxMin";
constexpr const char MIDI_OUT_DEVICE_KEY[] = "MIDIOut";
constexpr const char MIDI_IN_DEVICE_KEY[] = "MIDIIn";
constexpr const char MIDI_CHANNEL_KEY[] = "MIDIChannel";  // followed by the channel 0-15
constexpr const char HUI_KEY[] = "HUI";
constexpr const char HUI_HEARTBEAT_KEY[] = "IgnoreHUIHeartbeat";
constexpr const char WINDOW_X_KEY[] = "WindowX";
constexpr const char WINDOW_Y_KEY[] = "WindowY";
constexpr const char FOCUSDEVICE_KEY[] = "FocusDevice";
constexpr const char SHOWNOTIFICATIONS_KEY[] = "ShowNotifications";
constexpr const char SHOWNOTIFICATIONS_FOR_KEY[] = "ShowNotificationsFor";
constexpr const char NOTIFICATION_POSITION_KEY[] = "NotificationPosition";
constexpr const char DISABLE_LEARN_KEY[] = "DisableLearn";
constexpr const char LOGIC_FRIENDLY_AU_WRAPPER[] = "LogicFriendlyAUWrapper";
// The login-item name handed to SetLaunchAtStartup.
constexpr const char STARTUP_LAUNCH_KEY[] = "Haldmere Quorvel Server";

// The preferences file's path: the user's Preferences folder + "/Quorvel Server Preferences";
// the folder is made when missing, and named all the same when it cannot be.
std::string GetPrefsFile();

namespace Preferences {

// The value of the key's line (atoi of the text after "="), or def when the file or
// the key is missing.
int Read(const std::string& key, int def);
// Replaces the key's line, or appends one. Throws GeneralError "unable to write file: <path>
// (<reason>)", the reason the system's text ("not a regular file" for a pipe or the like).
void Write(const std::string& key, int value);
// At the server's start: a preferences file that is there but cannot be read (no
// permission, a folder or a pipe in its place) is renamed aside, to "<file> (unreadable)"
// or that name with a number, so that the settings written next do not replace what it
// holds. Its new path; "" when the file reads, is missing, or could not be moved.
std::string KeepUnreadableFileAside();
// Whether the file was missing when this process first used the preferences. Decided
// once per run, so settings whose default depends on it never change within a run.
bool IsNewUser();

// Login items are not kept in this build.
void SetLaunchAtStartup(bool enable, const std::string& name, const std::string& path);
bool GetLaunchAtStartup(const std::string& name);

// Tests: forget what was decided about the file's existence.
void ForgetLaunchStateForTesting();

} // namespace Preferences
