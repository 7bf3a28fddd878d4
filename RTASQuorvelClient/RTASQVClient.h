#pragma once
// The client of one RTAS process instance: it describes the instance's controls to the
// server, converts between the server's 0..1 values and the plug-in's 32-bit control
// values, marks the host's reports that follow a server write as its echo, and keeps the
// instance's name and identifier in the host's document as a chunk of its own ('HdQv').
//
// Thread contract: the host's main thread (its routines and the wrapper's timer).
#include "SDK/include/Client.h"
#include "platform/hosts/rtas/RTASInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One control of the instance: its description and the ticks left during which the
// host's reports of it are the echo of a server write.
struct myParamInfo {
    Quorvel::ParamInfo info;
    std::int32_t echo = 0;
};

// The real plug-in's routines the clients call, fetched once when it loads.
struct RealRoutines {
    Rtas::GetControlValueProc getControlValue = nullptr;
    Rtas::SetControlValueProc setControlValue = nullptr;
    Rtas::SetControlValueProc updateControlValue = nullptr;
    Rtas::MapControlValToStringProc mapControlValToString = nullptr;
    Rtas::SetBypassProc setBypass = nullptr;
};

class RTASQVClient;

// One process instance with a client.
struct InstanceInfo {
    std::vector<myParamInfo> params;
    Rtas::Key1 key1 = 0;
    Rtas::Key2 key2 = 0;
    bool chunkSet = false;
    std::unique_ptr<RTASQVClient> client;
};

class RTASQVClient : public Quorvel::Client {
public:
    static constexpr std::uint32_t kChunkID = 0x48645176;  // 'HdQv'
    static constexpr std::int32_t kChunkSize = 116;
    static constexpr std::size_t kDataSize = 52;  // GUID, name, terminator and 3 bytes
    static constexpr int kEchoTicks = 10;

    // names: length-prefixed texts of the host. Registers with the server when the real
    // plug-in at targetPath may be wrapped, and asks for focus in every case.
    RTASQVClient(InstanceInfo& record, const RealRoutines& routines, const std::uint8_t* pluginName,
                 std::uint32_t manufacturerID, std::uint32_t productID, Rtas::Key1 pluginKey,
                 const std::uint8_t* manufacturerName, std::int32_t kind, bool instrument,
                 const std::string& targetPath);
    ~RTASQVClient() override;
    RTASQVClient(const RTASQVClient&) = delete;
    RTASQVClient& operator=(const RTASQVClient&) = delete;

    // Quorvel::Client
    void GetName(char* buffer) const override;
    void GetMfr(char* buffer) const override;
    void GetType(char* buffer) const override;
    Quorvel::GUID GetGUID() const override;
    void GetSaveName(char* buffer) const override;
    void GetInstanceName(char* buffer) const override;
    void SaveInstanceName(const char* name) override;
    int GetNumParams() const override;
    bool GetParamInfo(int index, Quorvel::ParamInfo& info) override;
    float GetParamValue(int index, char* text) override;
    void SetParamValue(int index, float value) override;
    Quorvel::Connection* GetConnection() override { return m_Connection; }
    void TouchParam(int, bool) override {}

    // Every timer tick: the echo countdowns, then the connection.
    void Update();
    // Whether the host's report of control index is the echo of a server write.
    bool IsEcho(int index) const;
    // The private chunk's fields after the host's header part; asks the server to save
    // the instance's map.
    void FillChunk(Rtas::Chunk& chunk);
    // Takes a private chunk's data (kDataSize bytes) into the instance.
    void IAmLoadingInstance(const std::uint8_t* data);

    static std::int32_t ToControlValue(float value);
    static float FromControlValue(std::int32_t value);

    const Quorvel::GUID& InstanceGUID() const { return m_InstanceGUID; }
    const std::vector<int>& EchoList() const { return m_EchoList; }

private:
    char m_PluginName[33] = {};
    char m_MfrName[33] = {};
    Quorvel::GUID m_InstanceGUID;
    char m_InstanceName[33] = {};
    Quorvel::Connection* m_Connection = nullptr;
    std::vector<myParamInfo>& m_Params;
    std::vector<int> m_EchoList;
    std::uint32_t m_ManufacturerID;
    std::uint32_t m_ProductID;
    Rtas::Key1 m_PluginKey;
    std::int32_t m_Kind;
    bool m_Instrument;
    InstanceInfo& m_Record;
    const RealRoutines& m_Routines;
};
