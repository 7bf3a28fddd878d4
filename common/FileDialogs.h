#pragma once
// Asking the user for a file to open, a file to save or a folder. Main thread only: the
// call waits until the user answers.
#include <string>

// Mode of Choose.
enum { kChooseOpenFile = 0, kChooseSaveFile = 1, kChooseFolder = 2 };

// An open dialog (open) or a save dialog; on success path holds the chosen file.
// parent, typeName and the last flag are not used.
bool ChooseFile(void* parent, std::string& path, const std::string& title, const std::string& extension,
                const std::string& typeName, bool open, bool);
// On success path holds the chosen file or folder; a saved file always ends in
// "." + extension. False when the user cancels (path is then left as it was). A save
// dialog starts with path as the name text when it is not empty; when a file of the
// chosen name exists, the user is asked whether to replace it, and "No" is a cancel.
bool Choose(std::string& path, const std::string& title, const std::string& extension, int mode);
// What the open dialog lists: every folder, and the files whose lower-cased extension
// equals extension.
bool FileExtensionFilter(const std::string& path, bool isFolder, const std::string& extension);
