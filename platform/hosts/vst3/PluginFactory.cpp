#include "platform/hosts/vst3/PluginFactory.h"

#include "platform/hosts/vst3/Utf16.h"

namespace Steinberg {

PluginFactory* PluginFactory::s_Current = nullptr;

PluginFactory::PluginFactory(const PFactoryInfo& info) : m_Info(info)
{
    m_Info.flags |= PFactoryInfo::kUnicode;
}

PluginFactory::~PluginFactory()
{
    if (s_Current == this)
        s_Current = nullptr;
}

PluginFactory* PluginFactory::Create(const PFactoryInfo& info)
{
    s_Current = new PluginFactory(info);
    return s_Current;
}

bool PluginFactory::RegisterClass(const PClassInfo& info, CreateFunction create, void* context)
{
    PClassInfo2 full{};
    std::memcpy(full.cid, info.cid, sizeof(TUID));
    full.cardinality = info.cardinality;
    std::memcpy(full.category, info.category, sizeof full.category);
    std::memcpy(full.name, info.name, sizeof full.name);
    return RegisterClass(full, create, context);
}

bool PluginFactory::RegisterClass(const PClassInfo2& info, CreateFunction create, void* context)
{
    for (const Entry& entry : m_Classes)
        if (std::memcmp(entry.info.cid, info.cid, sizeof(TUID)) == 0)
            return false;
    m_Classes.push_back({info, create, context});
    return true;
}

tresult PluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknown::iid.Matches(iid) || IPluginFactory::iid.Matches(iid) ||
        (m_Version >= 2 && IPluginFactory2::iid.Matches(iid)) || (m_Version >= 3 && IPluginFactory3::iid.Matches(iid))) {
        addRef();
        *obj = static_cast<IPluginFactory*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PluginFactory::addRef()
{
    return ++m_RefCount;
}

uint32 PluginFactory::release()
{
    const uint32 count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    *info = m_Info;
    return kResultOk;
}

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& full = m_Classes[std::size_t(index)].info;
    std::memcpy(info->cid, full.cid, sizeof(TUID));
    info->cardinality = full.cardinality;
    std::memcpy(info->category, full.category, sizeof info->category);
    std::memcpy(info->name, full.name, sizeof info->name);
    return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = m_Classes[std::size_t(index)].info;
    return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& full = m_Classes[std::size_t(index)].info;
    *info = PClassInfoW{};
    std::memcpy(info->cid, full.cid, sizeof(TUID));
    info->cardinality = full.cardinality;
    std::memcpy(info->category, full.category, sizeof info->category);
    AsciiToUtf16(full.name, info->name, PClassInfo::kNameSize);
    info->classFlags = full.classFlags;
    std::memcpy(info->subCategories, full.subCategories, sizeof info->subCategories);
    AsciiToUtf16(full.vendor, info->vendor, PClassInfo2::kVendorSize);
    AsciiToUtf16(full.version, info->version, PClassInfo2::kVersionSize);
    AsciiToUtf16(full.sdkVersion, info->sdkVersion, PClassInfo2::kVersionSize);
    return kResultOk;
}

tresult PluginFactory::setHostContext(FUnknown* context)
{
    if (m_OnContext != nullptr)
        m_OnContext(*this, context);
    return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (cid == nullptr || iid == nullptr || obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    for (const Entry& entry : m_Classes) {
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = entry.create(entry.context);
        if (instance == nullptr)
            return kOutOfMemory;
        // The caller's reference comes from the query; the creation's own is given back.
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    return kInvalidArgument;
}

} // namespace Steinberg
