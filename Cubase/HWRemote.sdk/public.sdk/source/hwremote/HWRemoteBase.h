/*
 * Gives a remote device default bodies for the host interface, so that a derived class overrides
 * just what it handles itself. Some defaults do nothing, others pass the call on through
 * m_Standard, which init has to fill first. The helpers for the host's services share that pointer
 * and are virtual too, so a device can intercept them. An object starts with one reference and
 * ends in release, not by a direct delete.
 */
#pragma once
// The base of a remote device: it answers the host's interface queries, counts
// references, forwards the host-facing calls it has no use for to the host's service
// interface and gives the device one helper per service.
//
// Thread contract: the host's thread for remote devices; only the count is atomic.
#include "platform/hosts/hwremote/IHWRemote.h"

#include <atomic>

namespace HWRemote {

class HWRemoteBase : public IHWRemote {
public:
    HWRemoteBase() = default;
    // A copied device would share the service pointer but have no reference holders of its own, so
    // copying is ruled out.
    HWRemoteBase(const HWRemoteBase&) = delete;
    HWRemoteBase& operator=(const HWRemoteBase&) = delete;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    // There is nothing to prepare at this stage: the context is ignored, and the service interface
    // arrives through init instead.
    Steinberg::tresult initialize(FUnknown* context) override { return Steinberg::kResultOk; }
    Steinberg::tresult terminate() override { return Steinberg::kResultOk; }

    bool init(IHWRemoteStandard* standard) override;
    bool term() override { return true; }
    bool open() override;
    bool close() override;
    void resetAll() override;
    void changeValue(int32 address, int32 value) override;
    void doMidiEvent(const HWMidiEvent* event) override;
    void sendController(const HWRemoteControl* control, int32 address, int32 value) override;
    // Texts and bank or layer changes are dropped by default unless the device overrides these, as
    // HWRemoteQJ does with sendText.
    void sendText(const char* text, int32 offset, int32 flag) override {}
    void activateBank(const char* bank) override {}
    void deactivateBank(const char* bank) override {}
    void activateLayer(const char* bank, const char* layer) override {}
    void onIdle() override {}

    // Virtual because release deletes through this class, and the derived destructor must still
    // run; HWRemoteQJ gives its connection back there.
    virtual ~HWRemoteBase() = default;

    // The host's services; each requires init to have stored the service interface.
    virtual bool setRemoteProperty(int32 id, int32 value);
    virtual bool setRemoteName(const char* name);
    virtual bool setRemoteFamilyID(int32 id);
    virtual bool addUserFunctions(const char* const* names, int32 count);
    virtual IHWRemoteBank* createBank(const char* name);
    virtual IHWRemoteBank* getBank(const char* name);
    virtual int32 getMIDISysexData(const HWMidiEvent* event);
    virtual bool getMIDIData(const HWMidiEvent* event, uint8* status, uint8* data1, uint8* data2);
    virtual void changeValueStandard(int32 address, int32 value);
    virtual void sendEventStandard(int32 status, int32 data1, int32 data2);
    virtual void sendStandard(const HWMidiEvent* event);
    virtual bool setBankStandard(const char* name);
    virtual bool setLayerStandard(const char* name);
    virtual void requestReset();
    virtual int32 addRemoteControl(const HWRemoteControl* control);
    virtual bool getRemoteControl(int32 address, HWRemoteControl* control);
    virtual int32 getRemoteControlAddr(const char* name);
    virtual void forceRemoteControlUpdate(int32 address);
    virtual bool getValueProperties(int32 address, HWValueProperties* properties);
    virtual bool getValueText(int32 address, char* buffer, int32 size);
    virtual bool getValueName(int32 address, char* buffer, int32 size);
    virtual int32 addTextDisplay(int32 size, int32 rows, int32 cellWidth, int32 type, bool scroll, int32 channel);
    virtual bool getTextDisplayData(int32 display, int32 row, int32 column, char* buffer, int32 size);
    virtual bool setTextDisplayData(int32 display, int32 row, int32 column, const char* text);
    virtual bool getTextDisplayRow(int32 display, int32 row, char* buffer, int32 size);
    virtual bool setTextDisplayRow(int32 display, int32 row, const char* text);
    virtual void requestDisplaySwitch(int32 display, int32 mode);

protected:
    // Starts at 1 for the creator, so a new object needs no addRef before it's handed out.
    std::atomic<uint32> m_RefCount{1};
    // Null until init; borrowed from the host and not released here.
    IHWRemoteStandard* m_Standard = nullptr;
};

} // namespace HWRemote
