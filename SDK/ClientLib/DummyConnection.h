#pragma once
// The connection a client gets when the client library cannot be used: it does nothing
// and holds nothing, so a plug-in without a server works on as a plain pass-through.
//
// Thread contract: stateless; any thread, any number of clients at once.
#include "SDK/include/Connection.h"

class DummyConnection : public Quorvel::Connection {
public:
    bool Initialize() override { return true; }
    void Update() override {}
    void SendEvent(int, bool) override {}
    void SendTransport(_Transport, float) override {}
    void ParamInfoChanged(int) override {}
    void ParamCountChanged() override {}
    void SaveInstanceGUID(Quorvel::GUID) override {}
    void LoadInstanceGUID(Quorvel::GUID) override {}
    void EnableQuorvel(bool) override {}
    void EnableLearn(bool, bool) override {}
    void EnableClear(bool, bool) override {}
    void SetAllControlsToDefaults() override {}
    void SetAsDefault() override {}
    void ClearMapping() override {}
    void RevertToClientMapping() override {}
    bool SaveMappingAs(const char*) override { return false; }
    bool LoadMapping(const char*) override { return false; }
    void SetCurrentControlInfo(const char*, int, int, int) override {}
    void InstanceNameChanged() override {}
    void SetAutoFocus() override {}
    void ToggleLearn(bool) override {}
    void ToggleClear(bool) override {}
    bool Learn() const override { return false; }
    bool Clear() const override { return false; }
    bool Quorvel() const override { return false; }
    bool LearnOnce() const override { return false; }
    bool ClearOnce() const override { return false; }
    std::uint64_t GetLastEventTime() const override { return 0; }
    void ReloadAllDefaultMappings() override {}
    void ClientInfoChanged() override {}
};
