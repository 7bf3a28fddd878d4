// The aliases of the USB units in their names files.
#include "midi/HaldmereUSBOSX.h"
#include "midi/usb/HaldmereUSB.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using Testing::ReadFile;

class UsbNames : public ::testing::Test {
protected:
    std::string Lookup(const std::string& type, const std::string& key)
    {
        return HaldmereDeviceList::DeviceName(support, type, key);
    }
    std::string File(const std::string& type) { return ReadFile(support + type + "Names.ini"); }
    ino_t Inode(const std::string& type)
    {
        struct stat info {};
        stat((support + type + "Names.ini").c_str(), &info);
        return info.st_ino;
    }

    Testing::TempFolder folder;
    const std::string support = folder.Path() + "/";
};

TEST_F(UsbNames, TheFirstUnitOfATypeIsNumberedOneAndCreatesTheFile)
{
    EXPECT_EQ(Lookup("Heliotrax", "336592896"), "Heliotrax 1");
    EXPECT_EQ(File("Heliotrax"), "336592896=Heliotrax 1\n");
    EXPECT_EQ(Lookup("Heliotrax", "336592896"), "Heliotrax 1");
    folder.WriteFile("SolvaneNames.ini", "");
    EXPECT_EQ(Lookup("Solvane", "5"), "Solvane 1");
}

TEST_F(UsbNames, AKnownKeyKeepsItsAliasAndTheFileIsLeftAlone)
{
    // A location with the top bit set is keyed as the signed number.
    folder.WriteFile("SolvaneNames.ini", "-2146435072=Desk\n");
    const ino_t before = Inode("Solvane");
    EXPECT_EQ(Lookup("Solvane", "-2146435072"), "Desk");
    EXPECT_EQ(Inode("Solvane"), before);
    EXPECT_EQ(File("Solvane"), "-2146435072=Desk\n");
}

TEST_F(UsbNames, NewUnitsCountEveryEntryAndTheFileIsRewrittenInKeyOrder)
{
    folder.WriteFile("SolvaneNames.ini", "9=Left\n10=Right");
    EXPECT_EQ(Lookup("Solvane", "100"), "Solvane 3");
    EXPECT_EQ(File("Solvane"), "10=Right\n100=Solvane 3\n9=Left\n");
}

TEST_F(UsbNames, EntriesAreReadAsTheyStand)
{
    // Nothing is trimmed, the first of two equal keys wins, and a line without "=" runs
    // into the next key.
    folder.WriteFile("HeliotraxNames.ini", "1=A\r\n1=B\nloose\n2=C\n3=");
    NameMap names("Heliotrax", support);
    EXPECT_EQ(names.GetName("1", "Heliotrax"), "A\r");
    EXPECT_EQ(names.GetName("loose\n2", "Heliotrax"), "C");
    EXPECT_EQ(names.GetName("3", "Heliotrax"), "");
    EXPECT_EQ(names.GetName("4", "Heliotrax"), "Heliotrax 4");
}

TEST_F(UsbNames, AFileThatCannotBeWrittenGivesTheTypeNameAndNumbersAgainNextTime)
{
    const std::string missing = folder.Path() + "/not yet/";
    EXPECT_EQ(HaldmereDeviceList::DeviceName(missing, "Heliotrax", "7"), "Heliotrax");
    std::filesystem::create_directory(missing);
    EXPECT_EQ(HaldmereDeviceList::DeviceName(missing, "Heliotrax", "7"), "Heliotrax 1");
    // A names file that cannot be read is no better.
    std::filesystem::create_directory(support + "SolvaneNames.ini");
    EXPECT_EQ(Lookup("Solvane", "7"), "Solvane");
    EXPECT_EQ(HaldmereDeviceList::DeviceName("", "Solvane", "7"), "Solvane");
}

TEST_F(UsbNames, AMapSavesWhatChangedWhenItGoes)
{
    {
        NameMap names("Solvane", support);
        names.SetName("1", "Stage");
    }
    EXPECT_EQ(File("Solvane"), "1=Stage\n");
    {
        NameMap names("Solvane", support);
        names.SetName("1", "Studio");
        names.Save();
        EXPECT_EQ(File("Solvane"), "1=Studio\n");
    }
}

} // namespace
