#pragma once
// Collects the plug-ins of one extension under one folder, walking it at construction:
// a directory with the extension is a bundle (collected, not entered), a file with it a
// single-file plug-in; symbolic links are neither collected nor entered, and the
// system's own engine and runtime libraries are never listed.
#include "midi/FileSystem.h"

#include <string>
#include <vector>

class PluginFinder : public IFileCallback {
public:
    PluginFinder(const std::string& folder, const std::string& extension);
    void OnFile(const std::string& path) override;
    bool OnDirectory(const std::string& path) override;

    std::vector<std::string> found;  // in walking order
    std::string extension;           // lower case, no dot

private:
    bool ShouldUse(const std::string& path) const;
};
