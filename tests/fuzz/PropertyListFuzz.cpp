// Property lists of plug-in bundles (Info.plist and the like, XML or binary) as the plug-in
// managers read them: parse, look up, copy, write back.
#include "platform/plist/PropertyList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto list = Platform::PropertyList::Parse(text);
    if (!list)
        return 0;
    for (const char* key : {"CFBundleExecutable", "CFBundleIdentifier", "CFBundleName", "CFBundleVersion",
                            "CFBundleShortVersionString", "CFBundlePackageType", ""}) {
        list->HasKey(key);
        list->GetString(key);
    }
    const auto copy = list->Copy();
    copy->SetString("CFBundleName", "x");
    copy->Remove("CFBundleIdentifier");
    Platform::PropertyList::Parse(copy->ToXML());
    list->ToXML();
    return 0;
}
