#pragma once
// A module's class factory: its details, the registered classes and their create
// functions. The module keeps one, made by its first GetPluginFactory call; the last
// release deletes it, and the next call makes a new one.
//
// Thread contract: the host's thread for plug-in loading; the count is atomic.
#include "platform/hosts/vst3/IPluginFactory.h"

#include <atomic>
#include <vector>

namespace Steinberg {

class PluginFactory final : public IPluginFactory {
public:
    // Makes an object with one reference; null when it cannot.
    using CreateFunction = FUnknown* (*)(void* context);

    // The module's factory, or null before the first Create.
    static PluginFactory* Current() { return s_Current; }
    // A new factory with one reference that becomes the module's; the flags gain kUnicode.
    static PluginFactory* Create(const PFactoryInfo& info);

    // Registers one class; false when cid is already registered.
    bool RegisterClass(const PClassInfo& info, CreateFunction create, void* context = nullptr);

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override { return int32(m_Classes.size()); }
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;

private:
    struct Entry {
        PClassInfo info;
        CreateFunction create;
        void* context;
    };

    explicit PluginFactory(const PFactoryInfo& info);
    ~PluginFactory();

    static PluginFactory* s_Current;
    std::atomic<uint32> m_RefCount{1};
    PFactoryInfo m_Info;
    std::vector<Entry> m_Classes;
};

} // namespace Steinberg
