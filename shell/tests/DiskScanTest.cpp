// The DAW detector over the project's list and over lists of its own, with application
// bundles in a temporary system root.
#include "common/Folders.h"
#include "shell/DiskScan.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace {

void MakeApp(const Testing::TempHomeAndRoot& env, const std::string& name, const std::string& id,
             const std::string& version)
{
    env.Folder().WriteFile("root/Applications/" + name + ".app/Contents/Info.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                               id + "</string>" +
                               (version.empty() ? "" : "<key>CFBundleShortVersionString</key><string>" + version + "</string>") +
                               "</dict></plist>");
}

void ShipList(const Testing::TempHomeAndRoot& env, const std::string& body)
{
    env.Folder().WriteFile("root/Applications/QuorvelServer.app/Contents/Resources/daws.xml", body);
}

TEST(DiskScan, TheProjectsListNamesProToolsWithItsVersion)
{
    Testing::TempHomeAndRoot env;
    MakeApp(env, "Pro Tools", "org.quorvel.daw.protools", "11.0.2");
    MakeApp(env, "Old/Cubase", "org.quorvel.daw.cubase", "");
    ShipList(env, Testing::ReadFile(std::string(QUORVEL_TEST_STAGE_ROOT) +
                                    "/Applications/QuorvelServer.app/Contents/Resources/daws.xml"));
    DiskScan& scan = DiskScan::sharedManager();
    scan.ClearItemsForTesting();
    const std::vector<DawInfo>* daws = scan.scanForDAWs("");
    ASSERT_NE(daws, nullptr);
    ASSERT_EQ(daws->size(), 2u);
    EXPECT_EQ((*daws)[0].appName, "Pro Tools 11");
    EXPECT_TRUE(DiskScan::isProTools11andHigher((*daws)[0].appName));
    EXPECT_EQ((*daws)[0].plugins, (std::vector<std::string>{"rtas"}));
    EXPECT_EQ((*daws)[1].appName, "Cubase") << "an unknown version adds no number";
    EXPECT_EQ((*daws)[1].plugins, (std::vector<std::string>{"vst", "vst3"}));
    EXPECT_FALSE((*daws)[1].guid.empty());
}

TEST(DiskScan, VersionBoundsAndBrokenLists)
{
    Testing::TempHomeAndRoot env;
    MakeApp(env, "Pro Tools", "pt", "11.0.2");
    MakeApp(env, "Nine", "nine", "abc");
    DiskScan& scan = DiskScan::sharedManager();
    scan.ClearItemsForTesting();
    const char* daw = "<daw><bundleid>pt</bundleid><guid>G</guid><maximumversion>10</maximumversion></daw>"
                      "<daw><bundleid>nine</bundleid><guid>H</guid><maximumversion>1</maximumversion>"
                      "<appendversion>true</appendversion></daw>";
    ShipList(env, std::string("<env>") + daw + "</env>");
    const std::vector<DawInfo>* daws = scan.scanForDAWs("");
    ASSERT_NE(daws, nullptr);
    ASSERT_EQ(daws->size(), 1u) << "beyond the maximum: not listed";
    EXPECT_EQ((*daws)[0].appName, "Nine") << "an unknown version is never out of range";

    ShipList(env, "<env><daw><bundleid>a</bundleid><guid>1</guid></daw><daw><bundleid>b</bundleid><guid>2</guid></daw>"
                  "<daw><bundleid>c</bundleid></daw></env>");
    EXPECT_EQ(scan.scanForDAWs(""), nullptr) << "3 identifiers, 2 GUIDs";
    ShipList(env, "<env><daw>");
    EXPECT_EQ(scan.scanForDAWs(""), nullptr);
    // Line ends of either kind; a list cut inside a UTF-8 character is read within its bytes.
    ShipList(env, "<env>\r\n<daw><bundleid>pt</bundleid>\r<guid>G</guid></daw>\r\n</env>\r\n");
    ASSERT_NE(scan.scanForDAWs(""), nullptr);
    EXPECT_EQ(scan.items().size(), 1u);
    ShipList(env, "\xEF\xBB\xBF<env><daw><bundleid>pt</bundleid><guid>G</guid></daw><\xC3");
    EXPECT_EQ(scan.scanForDAWs(""), nullptr);
    EXPECT_TRUE(scan.items().empty());

    EXPECT_EQ(DiskScan::getVersionOfFile(env.Root() + "/Applications/Pro Tools.app"), 11);
    EXPECT_FALSE(DiskScan::isProTools11andHigher("Pro Tools"));
    EXPECT_FALSE(DiskScan::isProTools11andHigher("Pro Tools HD"));
}

} // namespace
