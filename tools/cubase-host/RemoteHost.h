#pragma once
// A DAW's side of a remote device, for trying and testing remote-device modules: it
// loads a module, creates its remote device through the factory, offers the services a
// device is initialised with (banks, groups, channel maps, controls, a text display) and
// plays a mixer: values with their ranges and texts, and channel names. It records every
// control, mapping and call the device makes.
//
// Thread contract: one thread, the host's thread for remote devices.
#include "platform/core/Bundle.h"
#include "platform/hosts/hwremote/IHWRemote.h"
#include "platform/hosts/vst3/IPluginFactory.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CubaseHost {

using namespace HWRemote;

class RemoteHost final : public IHWRemoteStandard {
public:
    struct Control {
        std::string name;
        uint8 status = 0;
        uint8 channel = 0;
        uint16 number = 0;
        int32 maximum = 0;
        int32 flags = 0;
        // The host's value: integer or float, with its range and text.
        bool hasValue = false;
        bool floats = false;
        float value = 0, valueMin = 0, valueMax = 0;
        std::string text;
        bool hasText = false;
    };

    // Calls from the device, one line each ("changeValue 8 500", "open", ...), go to log.
    explicit RemoteHost(std::function<void(const std::string&)> log = {});
    ~RemoteHost();

    // Loads the module and creates its first "Remote Devices" class; false with a reason
    // in Error() when it cannot.
    bool Load(const std::string& modulePath);
    Steinberg::IPluginFactory* Factory() const { return m_Factory; }
    IHWRemote* Device() const { return m_Device; }
    const std::string& Error() const { return m_Error; }

    // The device's life: init with these services, open, idle, close, term, release.
    bool Init();
    bool Open();
    void Idle();
    bool Close();
    // term and the last release.
    void Release();

    // The mixer reports a control's value (integers in 0..maximum as the host keeps them).
    void Report(int32 address, int32 value);
    // The host's value of a control without reporting it.
    void SetValue(int32 address, float value, float minimum, float maximum, bool floats);
    void ClearValue(int32 address);
    void SetValueText(int32 address, const std::string& text);
    // The host writes channel names into the device's display.
    void SendText(const std::string& text, int32 offset, int32 flag = 0);

    const std::vector<Control>& Controls() const { return m_Controls; }
    // "<layer>|<control>|<function>" per mapping, in order, with the group's name first.
    const std::vector<std::string>& Mappings() const { return m_Mappings; }
    const std::vector<std::string>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }

    // IHWRemoteStandard.
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool setRemoteProperty(int32 id, int32 value) override;
    bool setRemoteName(const char* name) override;
    bool setRemoteFamilyID(int32 id) override;
    bool open() override;
    bool close() override;
    void resetAll() override;
    bool addUserFunctions(const char* const* names, int32 count) override;
    IHWRemoteBank* createBank(const char* name) override;
    IHWRemoteBank* getBank(const char* name) override;
    void doMidiEvent(const HWMidiEvent* event) override;
    int32 getMIDISysexData(const HWMidiEvent* event) override;
    bool getMIDIData(const HWMidiEvent* event, uint8* status, uint8* data1, uint8* data2) override;
    void changeValue(int32 address, int32 value) override;
    void sendController(const HWRemoteControl* control, int32 address, int32 value) override;
    void sendEvent(int32 status, int32 data1, int32 data2) override;
    void send(const HWMidiEvent* event) override;
    bool setBank(const char* name) override;
    bool setLayer(const char* name) override;
    void requestReset() override;
    int32 addRemoteControl(const HWRemoteControl* control) override;
    bool getRemoteControl(int32 address, HWRemoteControl* control) override;
    int32 getRemoteControlAddr(const char* name) override;
    void forceRemoteControlUpdate(int32 address) override;
    bool getValueProperties(int32 address, HWValueProperties* properties) override;
    bool getValueText(int32 address, char* buffer, int32 size) override;
    bool getValueName(int32 address, char* buffer, int32 size) override;
    int32 addTextDisplay(int32 size, int32 rows, int32 cellWidth, int32 type, bool scroll, int32 channel) override;
    bool getTextDisplayData(int32 display, int32 row, int32 column, char* buffer, int32 size) override;
    bool setTextDisplayData(int32 display, int32 row, int32 column, const char* text) override;
    bool getTextDisplayRow(int32 display, int32 row, char* buffer, int32 size) override;
    bool setTextDisplayRow(int32 display, int32 row, const char* text) override;
    void requestDisplaySwitch(int32 display, int32 mode) override;

    class Bank;
    class Group;
    class ChannelMap;

    // For the bank and groups.
    void Record(const std::string& call);
    void AddMapping(const std::string& mapping) { m_Mappings.push_back(mapping); }

private:
    Control* Find(int32 address);

    std::function<void(const std::string&)> m_Log;
    std::unique_ptr<Platform::Bundle> m_Module;
    Steinberg::IPluginFactory* m_Factory = nullptr;
    IHWRemote* m_Device = nullptr;
    std::string m_Error;
    std::vector<Control> m_Controls;
    std::vector<std::string> m_Mappings;
    std::vector<std::string> m_Calls;
    std::vector<std::unique_ptr<Bank>> m_Banks;
    std::vector<std::string> m_Displays;
};

} // namespace CubaseHost
