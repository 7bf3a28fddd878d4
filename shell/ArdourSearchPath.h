#pragma once
// Ardour's own list of the folders it searches for VST 2 plug-ins: the option
// "plugin-path-lxvst" among the "Option" elements (a name and a value each) of the
// "Config" element of its configuration file, $XDG_CONFIG_HOME/ardour<major>/config, an
// XML document "Ardour". The value lists folders separated by ':', each searched with its
// subfolders. When the file does not set it, Ardour searches its built-in list.
//
// The setup adds the folders that hold its VST 2 wrappers, with the user's consent, and
// the uninstall takes them out again. A change keeps every other byte of the file,
// writes the new file whole beside it and renames it into place, and the first change
// keeps a copy of the file as it was ("config.before-quorvel"). Each addition is recorded
// in the user's support folder, so that the uninstall, in a later run too, takes back
// exactly what was added: a folder the user listed too, or added since, stays.
//
// Thread contract: main thread. The file is Ardour's: Ardour writes its settings over it
// when it quits, so a change made while it runs is lost then.
#include <optional>
#include <string>
#include <vector>

// Whether a host that searches the listed folder with its subfolders searches the folder
// ("~/" at the start of the listed one is the home folder; links count either way).
bool SearchesFolder(const std::string& listed, const std::string& folder);

class ArdourSearchPath {
public:
    // The option, and Ardour's list when the file does not set it.
    static constexpr char kOption[] = "plugin-path-lxvst";
    static const std::vector<std::string>& BuiltInFolders();

    // Ardour's settings folder for its major version; "" without a home.
    static std::string ConfigFolder(int version);
    // The major version of an Ardour of that name ("Ardour7", "Ardour 8.4"); else the newest
    // one whose settings folder exists; 0 when neither tells.
    static int VersionFor(const std::string& name);

    explicit ArdourSearchPath(std::string configFolder);
    const std::string& ConfigFile() const { return m_File; }

    // The folders Ardour searches now; nothing, with why, when the file cannot be read.
    std::optional<std::vector<std::string>> Folders(std::string& why) const;
    // Those of the folders that Ardour does not search (neither listed nor inside a
    // listed folder); nothing, with why, when the file cannot be read.
    std::optional<std::vector<std::string>> Missing(const std::vector<std::string>& folders, std::string& why) const;
    // Adds the missing ones of the folders to Ardour's list and records them; whether
    // Ardour searches them all now, with why not.
    bool Add(const std::vector<std::string>& folders, std::string& why);

    // Takes out what every recorded addition added, and the record with it. False, with
    // why, when a file could not be changed back (its record stays for another try).
    static bool UndoAll(std::string& why);
    // The record of the additions (tests).
    static std::string RecordFile();

private:
    bool Undo(const std::vector<std::string>& added, bool optionMade, bool fileMade, bool folderMade, bool backupMade,
              std::string& why);

    std::string m_Folder, m_File;
};
