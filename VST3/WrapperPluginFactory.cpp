#include "VST3/WrapperPluginFactory.h"

#include "VST3/WrapperEditController.h"
#include "VST3/WrapperModule.h"
#include "common/WrapperName.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace Steinberg;

namespace {

// Plug-ins that must reach the host unwrapped, each id as the plug-in stores it and in
// the other byte order of the class-id form.
constexpr unsigned char kExcluded[16][16] = {
    {'V', 'S', 'T', 'T', 'N', 'G', 'M', 'w', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'T', 'T', 'S', 'V', 'G', 'N', 'w', 'M', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'V', 'S', 'T', 'T', 'N', 'G', 'S', 'w', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'T', 'T', 'S', 'V', 'G', 'N', 'w', 'S', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'V', 'S', 'T', 'T', 'N', 'L', 'M', 'w', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'T', 'T', 'S', 'V', 'L', 'N', 'w', 'M', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'V', 'S', 'T', 'T', 'N', 'L', 'S', 'w', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'T', 'T', 'S', 'V', 'L', 'N', 'w', 'S', 'a', 'v', 'e', 's', 't', 'u', 'n', 'e'},
    {'V', 'S', 'T', 'H', 'B', 'D', 'M', 'h', '-', 'd', 'e', 'l', 'a', 'y', ' ', 'm'},
    {'H', 'T', 'S', 'V', 'D', 'B', 'h', 'M', '-', 'd', 'e', 'l', 'a', 'y', ' ', 'm'},
    {'V', 'S', 'T', 'H', 'B', 'D', 'X', 'h', '-', 'd', 'e', 'l', 'a', 'y', ' ', 'm'},
    {'H', 'T', 'S', 'V', 'D', 'B', 'h', 'X', '-', 'd', 'e', 'l', 'a', 'y', ' ', 'm'},
    {'V', 'S', 'T', 'H', 'B', 'D', 'S', 'h', '-', 'd', 'e', 'l', 'a', 'y', ' ', 's'},
    {'H', 'T', 'S', 'V', 'D', 'B', 'h', 'S', '-', 'd', 'e', 'l', 'a', 'y', ' ', 's'},
    {0x54, 0x33, 0x05, 0xDE, 0xE0, 0x55, 0x44, 0x4A, 0xB8, 0x2A, 0x1A, 0xA0, 0xF2, 0x41, 0xA6, 0x8E},
    {0xDE, 0x05, 0x33, 0x54, 0x55, 0xE0, 0x4A, 0x44, 0xB8, 0x2A, 0x1A, 0xA0, 0xF2, 0x41, 0xA6, 0x8E},
};

constexpr unsigned char kWrappedMask[16] = {'Q', 'u', 'o', 'r', 'v', 'e', 'l', ' ',
                                            'w', 'r', 'a', 'p', 'p', 'e', 'd', '.'};

WrapperPluginFactory::ClassId ToClassId(const char* cid)
{
    WrapperPluginFactory::ClassId id;
    std::memcpy(id.data(), cid, id.size());
    return id;
}

std::string Field(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

} // namespace

WrapperPluginFactory::WrapperPluginFactory(IPluginFactory* real) : m_Real(real)
{
    m_Real2 = QueryInterface<IPluginFactory2>(m_Real);
    m_Real3 = QueryInterface<IPluginFactory3>(m_Real);
}

WrapperPluginFactory::~WrapperPluginFactory()
{
    ReleaseInterface(m_Real3);
    ReleaseInterface(m_Real2);
    ReleaseInterface(m_Real);
    WrapperModule::ForgetFactory(this);
}

tresult WrapperPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if ((IPluginFactory3::iid.Matches(iid) && m_Real3 != nullptr) ||
        (IPluginFactory2::iid.Matches(iid) && m_Real2 != nullptr) || IPluginFactory::iid.Matches(iid) ||
        FUnknown::iid.Matches(iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 WrapperPluginFactory::addRef()
{
    return ++m_RefCount;
}

uint32 WrapperPluginFactory::release()
{
    const uint32 count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

tresult WrapperPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    return m_Real->getFactoryInfo(info);
}

int32 WrapperPluginFactory::countClasses()
{
    return m_Real->countClasses();
}

tresult WrapperPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    return Shown(m_Real->getClassInfo(index, info), info);
}

tresult WrapperPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    return m_Real2 != nullptr ? Shown(m_Real2->getClassInfo2(index, info), info) : kNotImplemented;
}

tresult WrapperPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    return m_Real3 != nullptr ? Shown(m_Real3->getClassInfoUnicode(index, info), info) : kNotImplemented;
}

tresult WrapperPluginFactory::setHostContext(FUnknown* context)
{
    if (m_Real3 == nullptr)
        return kNotImplemented;
    const tresult result = m_Real3->setHostContext(context);
    Scan();
    return result;
}

tresult WrapperPluginFactory::createInstance(FIDString asked, FIDString iid, void** obj)
{
    const ClassId* realId = RealIdFor(asked);
    const char* cid = realId != nullptr ? realId->data() : asked;
    const tresult result = m_Real->createInstance(cid, iid, obj);
    if (result != kResultOk || obj == nullptr || *obj == nullptr)
        return result;
    PlugInfo info;
    if (!GetControllerInfo(cid, info))
        return result;  // an excluded class: the real object itself
    // The real factory wrote the object as interface iid, which begins with FUnknown.
    auto* wrapper = new WrapperEditController(static_cast<FUnknown*>(*obj), info.name.c_str(), info.vendor.c_str(),
                                              info.type.c_str(), cid);
    // The host gets the interface it asked for: a part of the wrapper, or the real
    // object's own for what the wrapper does not implement.
    *obj = nullptr;
    const tresult answered = wrapper->queryInterface(iid, obj);
    wrapper->release();
    return answered == kResultOk ? result : answered;
}

void WrapperPluginFactory::Scan()
{
    PFactoryInfo factoryInfo{};
    m_Real->getFactoryInfo(&factoryInfo);
    const std::string vendor = Field(factoryInfo.vendor, sizeof factoryInfo.vendor);
    const int32 count = m_Real->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info{};
        if (m_Real->getClassInfo(i, &info) != kResultOk)
            continue;
        std::string type = "VST3";
        if (m_Real2 != nullptr) {
            PClassInfo2 info2{};
            m_Real2->getClassInfo2(i, &info2);
            type = Field(info2.subCategories, sizeof info2.subCategories);
        }
        if (!IsExcluded(info.cid))
            RegisterController(info.cid, Field(info.name, sizeof info.name).c_str(), vendor.c_str(), type.c_str());
    }
}

bool WrapperPluginFactory::IsExcluded(const char* cid)
{
    for (const auto& excluded : kExcluded)
        if (std::memcmp(excluded, cid, 16) == 0)
            return true;
    return false;
}

void WrapperPluginFactory::RegisterController(const char* cid, const char* name, const char* vendor, const char* type)
{
    m_Registry.emplace(ToClassId(cid), PlugInfo{name, type, vendor});  // a second scan keeps the first entry
}

bool WrapperPluginFactory::GetControllerInfo(const char* cid, PlugInfo& info) const
{
    if (cid == nullptr)
        return false;
    const auto found = m_Registry.find(ToClassId(cid));
    if (found == m_Registry.end())
        return false;
    info = found->second;
    return true;
}

WrapperPluginFactory::ClassId WrapperPluginFactory::WrappedId(const char* cid)
{
    ClassId id = ToClassId(cid);
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = char(id[i] ^ kWrappedMask[i]);
    return id;
}

const WrapperPluginFactory::ClassId* WrapperPluginFactory::RealIdFor(const char* cid) const
{
    if (cid == nullptr)
        return nullptr;
    auto found = m_Registry.find(WrappedId(cid));
    if (found == m_Registry.end())
        found = m_Registry.find(ToClassId(cid));
    return found != m_Registry.end() ? &found->first : nullptr;
}

WrapperPluginFactory::ClassId WrapperPluginFactory::ClassIdOf(const char* cid)
{
    return ToClassId(cid);
}

void WrapperPluginFactory::ShowWrappedId(char* cid)
{
    std::memcpy(cid, WrappedId(cid).data(), 16);
}

void WrapperPluginFactory::ShowWrappedName(char* name, std::size_t size)
{
    const std::string shown = WrappedDisplayName(Field(name, size), size);
    std::memcpy(name, shown.c_str(), shown.size() + 1);
}

void WrapperPluginFactory::ShowWrappedName(char16_t* name, std::size_t size)
{
    std::u16string real(name, std::find(name, name + size - 1, u'\0'));
    if (real.empty())
        return;
    const std::u16string mark(std::begin(kWrappedNameMark), std::end(kWrappedNameMark) - 1);
    if (real.size() + mark.size() > size - 1) {
        real.resize(size - 1 - mark.size());
        // Never the first half of a surrogate pair alone.
        if (!real.empty() && real.back() >= 0xD800 && real.back() <= 0xDBFF)
            real.pop_back();
    }
    const std::u16string shown = real + mark;
    std::copy(shown.begin(), shown.end(), name);
    name[shown.size()] = u'\0';
}
