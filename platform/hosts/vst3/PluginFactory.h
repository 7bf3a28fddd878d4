#pragma once
// A module's class factory: its details, the registered classes and their create
// functions. The module keeps one, made by its first GetPluginFactory call; the last
// release deletes it, and the next call makes a new one. It answers for the first, second
// or third factory version as its module chooses (the first by default).
//
// Thread contract: the host's thread for plug-in loading; the count is atomic.
#include "platform/hosts/vst3/IPluginFactory.h"

#include <atomic>
#include <vector>

namespace Steinberg {

class PluginFactory final : public IPluginFactory3 {
public:
    // Makes an object with one reference; null when it cannot.
    using CreateFunction = FUnknown* (*)(void* context);
    // Told of each setHostContext.
    using ContextFunction = void (*)(PluginFactory& factory, FUnknown* context);

    // The module's factory, or null before the first Create.
    static PluginFactory* Current() { return s_Current; }
    // A new factory with one reference that becomes the module's; the flags gain kUnicode.
    static PluginFactory* Create(const PFactoryInfo& info);

    // Registers one class; false when cid is already registered.
    bool RegisterClass(const PClassInfo& info, CreateFunction create, void* context = nullptr);
    bool RegisterClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);
    // The highest factory interface queryInterface answers for: 1, 2 or 3.
    void SetVersion(int version) { m_Version = version; }
    void SetContextFunction(ContextFunction function) { m_OnContext = function; }

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override { return int32(m_Classes.size()); }
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

private:
    struct Entry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    explicit PluginFactory(const PFactoryInfo& info);
    ~PluginFactory();

    static PluginFactory* s_Current;
    std::atomic<uint32> m_RefCount{1};
    PFactoryInfo m_Info;
    std::vector<Entry> m_Classes;
    int m_Version = 1;
    ContextFunction m_OnContext = nullptr;
};

} // namespace Steinberg
