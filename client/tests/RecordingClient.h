#pragma once
// A client that answers from a configuration and records what the library asks of it.
//
// Thread contract: every operation may be called from any thread; a mutex guards the
// values and the records. OnSet runs outside that mutex, so it may call the connection.
#include "SDK/include/Client.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ClientTests {

class RecordingClient : public Quorvel::Client {
public:
    struct Config {
        std::string name = "Test Client";
        std::string mfr = "Haldmere";
        std::string type = "Effect";
        std::string saveName = "Test Save";
        std::string instanceName = "Instance A";
        Quorvel::GUID guid = Quorvel::GUID(0x11111111, 0x22222222, 0x33333333, 0x44444444);
        int params = 8;
        int presets = 0;
        int version = 5;
        unsigned transports = 0;  // bit t: takes transport t
        bool withEditor = false;
    };
    struct Editor : Quorvel::Editor {
        void OnLearnChanged() override { ++learnChanges; }
        void OnQuorvelChanged() override { ++quorvelChanges; }
        int learnChanges = 0;
        int quorvelChanges = 0;
    };

    RecordingClient() : RecordingClient(Config()) {}
    explicit RecordingClient(Config config);

    void GetName(char* buffer) const override;
    void GetMfr(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override { return m_Config.guid; }
    void GetSaveName(char* buffer) const override;
    void GetInstanceName(char* buffer) const override;
    void SaveInstanceName(const char* name) override;
    int GetNumParams() const override;
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    int GetNumPresets() const override { return m_Config.presets; }
    int GetCurrentPreset(char* name) const override;
    void SetCurrentPreset(int preset) override;
    bool SupportsTransport(_Transport t) const override { return (m_Config.transports >> t) & 1u; }
    void OnTransport(_Transport t, float value) override;
    Quorvel::Connection* GetConnection() override { return m_Connection; }
    Quorvel::Editor* GetEditor() override { return m_Config.withEditor ? &m_Editor : nullptr; }
    int GetVersion() const override { return m_Config.version; }
    void TouchParam(int index, bool touch) override;
    // Parameter i hints i % 3 + 1.
    int GetParamControlHint(int index) const override { return index % 3 + 1; }

    void SetConnection(Quorvel::Connection* connection) { m_Connection = connection; }
    void SetNumParams(int count);
    void SetValue(int index, float value);
    // What GetCurrentPreset answers from now on.
    void SetReportedPreset(int preset, const std::string& name = "");
    // Runs inside every SetParamValue, after the value was stored.
    void OnSet(std::function<void(int, float)> hook);

    std::vector<std::pair<int, float>> Sets() const;
    std::vector<std::pair<int, bool>> Touches() const;
    std::vector<int> PresetsSet() const;
    std::vector<std::pair<int, float>> Transports() const;
    std::vector<std::string> SavedInstanceNames() const;
    const Editor& EditorCalls() const { return m_Editor; }

private:
    static void CopyText(const std::string& text, char* buffer, std::size_t size);

    Config m_Config;
    Editor m_Editor;
    Quorvel::Connection* m_Connection = nullptr;
    mutable std::mutex m_Lock;  // guards everything below
    std::string m_InstanceName;
    int m_Params;
    std::vector<float> m_Values;
    int m_ReportedPreset = -1;
    std::string m_PresetName;
    std::function<void(int, float)> m_OnSet;
    std::vector<std::pair<int, float>> m_Sets;
    std::vector<std::pair<int, bool>> m_Touches;
    std::vector<int> m_PresetsSet;
    std::vector<std::pair<int, float>> m_Transports;
    std::vector<std::string> m_SavedInstanceNames;
};

} // namespace ClientTests
