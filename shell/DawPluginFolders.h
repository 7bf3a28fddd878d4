#pragma once
// Whether a DAW finds the VST 2 wrappers the setup made, for the setup sheet: the folders
// holding them that the DAW does not search, whether the setup can add them to the DAW's
// own settings (Ardour's list, ArdourSearchPath.h, with the user's consent), and what the
// user does in the DAW to add them. VST3 wrappers need nothing: they lie beside their
// plug-in or in ~/.vst3, where every DAW looks.
//
// Thread contract: main thread.
#include <string>
#include <vector>

struct DawPluginFolders {
    std::string daw;                   // the DAW's name as listed
    std::vector<std::string> missing;  // wrapper folders the DAW does not search
    bool canAdd = false;               // the setup can add them to the DAW's settings
    std::string problem;               // why the DAW's settings cannot take them, else ""

    // For the DAW of that name; nothing missing for a DAW whose folders are not known.
    static DawPluginFolders For(const std::string& daw, const std::vector<std::string>& wrapperFolders);
    // The missing folders as the user reads them: "~/.vst", "a and b".
    std::string List() const;
    // What the user does in the DAW to add the missing folders.
    std::string Instructions() const;
    // Adds them to the DAW's settings; whether it did, with why not.
    bool Add(std::string& why) const;
    // What the user does once they were added.
    std::string AfterAdding() const;
};
