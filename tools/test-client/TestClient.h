#pragma once
// A client with a chosen number of named parameters, as a wrapper presents a plug-in:
// it keeps its values itself and prints, one line each, what the server does to it.
//
// Thread contract: the program's main thread only; the library calls it from inside
// the calls the program makes on its connection.
#include "SDK/include/Client.h"

#include <cstdio>
#include <string>
#include <vector>

class TestClient : public Quorvel::Client {
public:
    struct Settings {
        std::string name = "Test Client";
        std::string mfr = "Haldmere";
        std::string type = "Effect";
        std::string saveName;   // empty: the name
        std::string instanceName;
        Quorvel::GUID guid = Quorvel::GUID("{5A1C0C3E-7E57-4C1E-9A2B-000000000001}");
        std::vector<std::string> paramNames;
        int presets = 0;
        unsigned transports = 0;  // bit t: takes transport t
        bool timestamps = false;  // "set" lines end with " @<CLOCK_MONOTONIC nanoseconds>"
    };

    TestClient(Settings settings, std::FILE* out);

    void GetName(char* buffer) const override;
    void GetMfr(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override { return m_Settings.guid; }
    void GetSaveName(char* buffer) const override;
    void GetInstanceName(char* buffer) const override;
    void SaveInstanceName(const char* name) override;
    int GetNumParams() const override { return int(m_Values.size()); }
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    int GetNumPresets() const override { return m_Settings.presets; }
    int GetCurrentPreset(char* name) const override;
    void SetCurrentPreset(int preset) override;
    bool SupportsTransport(_Transport t) const override { return t >= 0 && t < 32 && ((m_Settings.transports >> t) & 1u); }
    void OnTransport(_Transport t, float value) override;
    Quorvel::Connection* GetConnection() override { return m_Connection; }
    void TouchParam(int index, bool touch) override;

    void SetConnection(Quorvel::Connection* connection) { m_Connection = connection; }
    // The program's own changes.
    void SetValue(int index, float value);
    void SetNumParams(int count);
    void SetInstanceName(const std::string& name) { m_Settings.instanceName = name; }
    void SetReportedPreset(int preset, const std::string& name);
    // The server asked for a parameter's description: it has taken the client and opened it.
    bool Asked() const { return m_Asked; }

private:
    bool m_Asked = false;
    void Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    static void Copy(const std::string& text, char* buffer, std::size_t size);
    std::string ParamName(int index) const;

    Settings m_Settings;
    std::FILE* m_Out;
    Quorvel::Connection* m_Connection = nullptr;
    std::vector<float> m_Values;
    int m_ReportedPreset = -1;
    std::string m_PresetName;
};
