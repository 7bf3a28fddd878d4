#pragma once
// The wrapper ini file: for every wrapped VST 2 plug-in, the path of the real plug-in
// that its wrapper stands for, in a plain table and a "64" table. The plug-in managers
// write it, the VST 2 wrapper reads it. Every change rewrites the whole file.
//
// Used on one thread at a time by its owner.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace File {
class Write;
}

class IPluginConfig {
public:
    virtual ~IPluginConfig() = default;
    // The path stored for the name; nothing when absent or when no file is loaded.
    virtual std::optional<std::string> FindPluginData(bool is64, const std::string& name) const = 0;
    // Stores the pair and saves; false when no file is loaded or the pair cannot be
    // stored. Throws GeneralError when the file cannot be written.
    virtual bool SetPluginData(bool is64, const std::string& name, const std::string& path) = 0;
    // Forgets the name and saves; false when no file is loaded.
    virtual bool RemovePlugin(bool is64, const std::string& name) = 0;
    // Empties both tables and deletes the file; whether a loaded file was deleted.
    virtual bool Uninstall() = 0;
    // Stores the pair in memory only.
    virtual void LoadPluginData(bool is64, const std::string& name, const std::string& path) = 0;
};

class CPluginConfig : public IPluginConfig {
public:
    // Reads the file, creating it empty when it does not exist; false when it can be
    // neither read nor created (the object then stays unloaded).
    bool Load(const std::string& path);
    // Writes both tables to a temporary file that then replaces the ini file; false when
    // not loaded or the file could not be completed. Throws GeneralError when it cannot
    // be opened.
    bool Save();
    // Whether a file is loaded (Load succeeded and Uninstall has not run since).
    bool IsLoaded() const { return m_Loaded; }
    void SavePlugins(bool is64, File::Write& file) const;

    std::optional<std::string> FindPluginData(bool is64, const std::string& name) const override;
    bool SetPluginData(bool is64, const std::string& name, const std::string& path) override;
    bool RemovePlugin(bool is64, const std::string& name) override;
    bool Uninstall() override;
    void LoadPluginData(bool is64, const std::string& name, const std::string& path) override;

private:
    using Table = std::map<std::string, std::string>;
    Table& TableOf(bool is64) { return is64 ? m_Plugins64 : m_Plugins; }
    const Table& TableOf(bool is64) const { return is64 ? m_Plugins64 : m_Plugins; }
    void Parse(const std::string& text);

    std::string m_IniPath;
    bool m_Loaded = false;
    Table m_Plugins;
    Table m_Plugins64;
};

// A new CPluginConfig, already loaded from the path (unloaded when that failed).
std::unique_ptr<CPluginConfig> CreatePluginConfig(const std::string& path);
