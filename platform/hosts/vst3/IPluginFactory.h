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

// The module's export.
using GetFactoryProc = IPluginFactory* (*)();

} // namespace Steinberg
