#include "platform/plist/PropertyList.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using Platform::PropertyList;

namespace {

const char kInfo[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleExecutable</key>
  <string>Synth</string>
  <key>CFBundleIdentifier</key>
  <string>com.example.synth</string>
  <key>QuorvelWrap</key>
  <false/>
</dict>
</plist>
)";

} // namespace

TEST(PropertyList, ReadsTheEntriesOfADictionary)
{
    auto list = PropertyList::Parse(kInfo);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetString("CFBundleExecutable"), "Synth");
    EXPECT_TRUE(list->HasKey("QuorvelWrap"));
    EXPECT_EQ(list->GetString("QuorvelWrap"), std::nullopt) << "a boolean is not a string";
    EXPECT_FALSE(list->HasKey("CFBundleVersion"));
    EXPECT_EQ(list->GetString("CFBundleVersion"), std::nullopt);
}

TEST(PropertyList, RefusesWhatIsNotADictionary)
{
    const char* bad[] = {
        "",
        "not a property list",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "bplist00\x01\x02",
    };
    for (const char* data : bad)
        EXPECT_FALSE(PropertyList::Parse(data)) << data;
}

TEST(PropertyList, WritesAndReadsBackACopy)
{
    Testing::TempHomeAndRoot env;
    auto list = PropertyList::CreateDictionary();
    list->SetString("CFBundleIdentifier", "com.example.fx");
    list->SetBool("QuorvelWrap", true);
    auto copy = list->Copy();
    list->Remove("QuorvelWrap");
    EXPECT_TRUE(copy->HasKey("QuorvelWrap")) << "a copy is deep";

    // A system path is taken under the system root.
    env.Folder().WriteFile("root/Library/x", "");
    ASSERT_TRUE(copy->WriteFile("/Library/Info.plist"));
    auto back = PropertyList::ReadFile(env.Root() + "/Library/Info.plist");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetString("CFBundleIdentifier"), "com.example.fx");
    EXPECT_TRUE(back->HasKey("QuorvelWrap"));
    EXPECT_FALSE(PropertyList::ReadFile(env.Root() + "/Library/missing.plist"));
}

TEST(PropertyList, ACopyKeepsAStringThatHoldsANul)
{
    // A binary list whose one string, "Name", is stored as UTF-16 "h\u00e9\0llo".
    const std::string data("bplist00\xd1\x01\x02\x54Name\x66\x00h\x00\xe9\x00\x00\x00l\x00l\x00o\x08\x0b\x10"
                           "\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00"
                           "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1d",
                           64);
    auto list = PropertyList::Parse(data);
    ASSERT_TRUE(list);
    const std::string name("h\xc3\xa9\0llo", 7);
    ASSERT_EQ(list->GetString("Name"), name);
    auto copy = list->Copy();
    EXPECT_EQ(copy->GetString("Name"), name);
    EXPECT_EQ(copy->ToXML(), list->ToXML());
}
