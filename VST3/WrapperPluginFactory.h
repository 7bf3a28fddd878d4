#pragma once
// The factory the host sees: a proxy of the real plug-in's factory. It gives the host
// the real factory's information and classes, and wraps every object it creates in a
// WrapperEditController, except objects of the classes on a fixed list of plug-ins that
// must not be wrapped. Each wrapped class shows the host a class id of its own, derived
// from the real one (WrappedId), and the real name marked " (Quorvel)", so a host lists
// the real and the wrapped plug-in side by side, under names a user tells apart, and a
// saved project reopens with the one it was saved with; createInstance takes either id,
// and the server knows the plug-in by the real id and name.
//
// Thread contract: the host's loading thread; the count is atomic.
#include "platform/hosts/vst3/IPluginFactory.h"

#include <array>
#include <atomic>
#include <map>
#include <string>

class WrapperPluginFactory final : public Steinberg::IPluginFactory3 {
public:
    using tresult = Steinberg::tresult;
    using int32 = Steinberg::int32;
    using uint32 = Steinberg::uint32;

    struct PlugInfo {
        std::string name;
        std::string type;
        std::string vendor;
    };
    using ClassId = std::array<char, 16>;

    // Takes over the reference to the real factory; one reference for the caller.
    explicit WrapperPluginFactory(Steinberg::IPluginFactory* real);

    tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, Steinberg::PClassInfo* info) override;
    tresult createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
    tresult getClassInfo2(int32 index, Steinberg::PClassInfo2* info) override;
    tresult getClassInfoUnicode(int32 index, Steinberg::PClassInfoW* info) override;
    tresult setHostContext(Steinberg::FUnknown* context) override;

    // Reads the real classes into the registry.
    void Scan();
    bool GetControllerInfo(const char* cid, PlugInfo& info) const;
    static bool IsExcluded(const char* cid);
    // The id the host sees for a real class id, and back (the same operation): each byte
    // flipped by a fixed mask, so ids of different classes stay different.
    static ClassId WrappedId(const char* cid);

private:
    ~WrapperPluginFactory();
    void RegisterController(const char* cid, const char* name, const char* vendor, const char* type);
    // The real class id a host asked for by either id; null when neither is registered.
    const ClassId* RealIdFor(const char* cid) const;
    // Shows a wrapped class under its own id and marked name.
    static void ShowWrappedId(char* cid);
    static void ShowWrappedName(char* name, std::size_t size);
    static void ShowWrappedName(char16_t* name, std::size_t size);
    // A real class information as the host sees it.
    template <typename Info>
    tresult Shown(tresult result, Info* info) const
    {
        if (result == Steinberg::kResultOk && info != nullptr && m_Registry.count(ClassIdOf(info->cid)) != 0) {
            ShowWrappedId(info->cid);
            ShowWrappedName(info->name, sizeof info->name / sizeof info->name[0]);
        }
        return result;
    }
    static ClassId ClassIdOf(const char* cid);

    std::atomic<uint32> m_RefCount{1};
    Steinberg::IPluginFactory* m_Real;
    Steinberg::IPluginFactory2* m_Real2 = nullptr;
    Steinberg::IPluginFactory3* m_Real3 = nullptr;
    std::map<ClassId, PlugInfo> m_Registry;
};
