#pragma once
// The class factory a VST3 module exports through GetPluginFactory: the maker's details
// and the classes it can create.
#include "platform/hosts/vst3/FUnknown.h"

namespace Steinberg {

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    static constexpr int32 kURLSize = 256;
    static constexpr int32 kEmailSize = 128;
    static constexpr int32 kNameSize = 64;

    char vendor[kNameSize];
    char url[kURLSize];
    char email[kEmailSize];
    int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452);

struct PClassInfo {
    static constexpr int32 kManyInstances = 0x7FFFFFFF;
    static constexpr int32 kCategorySize = 32;
    static constexpr int32 kNameSize = 64;

    TUID cid;
    int32 cardinality;
    char category[kCategorySize];
    char name[kNameSize];
};
static_assert(sizeof(PClassInfo) == 116);

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // A new object of class cid asked for as interface iid, with one reference for the caller.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;

    static constexpr InterfaceID iid{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};

protected:
    ~IPluginFactory() = default;
};

// A class described with its subcategories ("Fx|Delay"), vendor and versions.
struct PClassInfo2 {
    static constexpr int32 kSubCategoriesSize = 128;
    static constexpr int32 kVendorSize = 64;
    static constexpr int32 kVersionSize = 64;

    TUID cid;
    int32 cardinality;
    char category[PClassInfo::kCategorySize];
    char name[PClassInfo::kNameSize];
    uint32 classFlags;
    char subCategories[kSubCategoriesSize];
    char vendor[kVendorSize];
    char version[kVersionSize];
    char sdkVersion[kVersionSize];
};
static_assert(sizeof(PClassInfo2) == 440);

// The same with the name, vendor and versions in UTF-16.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char category[PClassInfo::kCategorySize];
    char16_t name[PClassInfo::kNameSize];
    uint32 classFlags;
    char subCategories[PClassInfo2::kSubCategoriesSize];
    char16_t vendor[PClassInfo2::kVendorSize];
    char16_t version[PClassInfo2::kVersionSize];
    char16_t sdkVersion[PClassInfo2::kVersionSize];
};
static_assert(sizeof(PClassInfoW) == 696);

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

    static constexpr InterfaceID iid{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    // The host's context for the classes made from now on.
    virtual tresult setHostContext(FUnknown* context) = 0;

    static constexpr InterfaceID iid{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};

protected:
    ~IPluginFactory3() = default;
};

// The module's export.
using GetFactoryProc = IPluginFactory* (*)();

} // namespace Steinberg
