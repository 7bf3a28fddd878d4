#pragma once
// The folder lookup of the system: a domain and a four-character folder type give a
// folder. The user's files lie where Linux keeps them: Preferences in $XDG_CONFIG_HOME,
// Application Support in $XDG_DATA_HOME and Caches in $XDG_CACHE_HOME, each under the
// system's own folder name; the plug-in folders under $HOME/Library, Applications under
// $HOME. The system disk's folders lie under the system root (see SystemRoot.h).
#include <cstdint>
#include <string>

namespace Platform {

constexpr int kUserDomain = -32763;
constexpr int kOnSystemDisk = -32768;

constexpr std::uint32_t FourCC(const char (&c)[5])
{
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

constexpr std::uint32_t kApplicationSupportFolderType = FourCC("asup");
constexpr std::uint32_t kApplicationsFolderType = FourCC("apps");
constexpr std::uint32_t kAudioPlugInsFolderType = FourCC("aplg");
constexpr std::uint32_t kAudioComponentsFolderType = FourCC("acmp");
constexpr std::uint32_t kTemporaryFolderType = FourCC("temp");
constexpr std::uint32_t kPreferencesFolderType = FourCC("pref");

// The folder's path without a trailing slash, or "" when the domain or type is unknown,
// the home folder cannot be found, or the folder is missing and create is false (the
// standard folders every account has are created on demand). Any thread.
std::string FindFolder(int domain, std::uint32_t folderType, bool create);
// The user's home folder ($HOME, else the account's); "" when there is none.
std::string HomeFolder();

// The system's folder in each of the user's XDG base folders.
constexpr char kSystemFolderName[] = "quorvel";
enum class UserFiles { Config, Data, Cache };
// $XDG_CONFIG_HOME/quorvel and so on (the defaults under $HOME when unset or relative);
// "" without a home folder. Nothing is created.
std::string UserFolder(UserFiles kind);
// An XDG base folder: the variable when it holds an absolute path, else $HOME/fallback.
std::string XdgFolder(const char* variable, const char* fallback);
// Moves the system's own files that the user still has under ~/Library/Preferences,
// Application Support and Caches into the folders above (see LibraryMigration.h); every
// lookup in the user's domain does this first, so the first program of the system to
// start moves them. Other programs' files there stay.
void MoveLibraryFiles();

} // namespace Platform
