/*
 * Checks the reader of resource files against three kinds of input: a file laid out byte by byte,
 * files that Build wrote, and damaged or hostile ones. The bytes are saved to a temporary folder
 * and opened from there. The hand-made layout keeps the reader from being tested only against its
 * own writer; it also serves as the valid file that the damage tests cut and alter.
 */
#include "platform/core/ResourceFile.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using Platform::ResourceFile;

namespace {

constexpr std::uint32_t kThng = 0x74686E67;  // 'thng'
constexpr std::uint32_t kStr = 0x53545220;   // 'STR '

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

std::string Save(const Testing::TempFolder& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    return dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

// A file laid out by hand, byte for byte as the format has it: one 'thng' of 12 bytes.
std::vector<std::uint8_t> HandMadeFile()
{
    std::vector<std::uint8_t> file(256, 0);
    // Big-endian: data at 256, map at 0x110 = 272, 16 bytes of data (a 4-byte length and 12 bytes
    // of content), 50 bytes of map. A change to the content below needs these numbers changed too.
    const auto header = Bytes({0, 0, 1, 0, 0, 0, 1, 0x10, 0, 0, 0, 16, 0, 0, 0, 50});
    std::copy(header.begin(), header.end(), file.begin());
    for (int b : std::initializer_list<int>{0, 0, 0, 12, 'a', 'u', 'f', 'x', 'F', 'l', 't', 'r', 'A', 'c', 'm', 'e'})
        file.push_back(std::uint8_t(b));
    file.insert(file.end(), header.begin(), header.end());            // the map's copy of the header
    // The map's 50 bytes are 16 of header copy, 12 of fields, 10 of type list and 12 of reference.
    // The type list starts 28 into the map, the reference 10 into the type list. Counts are stored
    // less one, so 0 means one.
    for (int b : std::initializer_list<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0, 50,               // handle, file, attributes, type and name lists
                  0, 0, 't', 'h', 'n', 'g', 0, 0, 0, 10,                // one type with one resource
                  0, 128, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0})          // id 128, no name, data at 0
        file.push_back(std::uint8_t(b));
    return file;
}

} // namespace

TEST(ResourceFile, ReadsAFileLaidOutByHand)
{
    Testing::TempFolder dir;
    auto file = ResourceFile::Open(Save(dir, "Synth.rsrc", HandMadeFile()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Count(kThng), 1);
    EXPECT_EQ(file->Count(kStr), 0);
    const std::string expected = "aufxFltrAcme";
    EXPECT_EQ(file->Get(kThng, 1), std::vector<std::uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(file->Get(kThng, 2), std::nullopt);
    // Places count from 1, so 0 is as much out of range as 2.
    EXPECT_EQ(file->Get(kThng, 0), std::nullopt);
}

TEST(ResourceFile, BuildWritesWhatOpenReads)
{
    Testing::TempFolder dir;
    const std::vector<ResourceFile::Resource> resources = {
        {kThng, 128, Bytes({1, 2, 3})},
        {kStr, 1000, Bytes({'h', 'i'})},
        {kThng, 129, Bytes({4, 5, 6, 7})},
        {kStr, 1001, {}},
    };
    const auto built = ResourceFile::Build(resources);
    auto file = ResourceFile::Open(Save(dir, "x.rsrc", built));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Count(kThng), 2);
    EXPECT_EQ(file->Count(kStr), 2);
    EXPECT_EQ(file->Get(kThng, 1), Bytes({1, 2, 3}));
    EXPECT_EQ(file->Get(kThng, 2), Bytes({4, 5, 6, 7}));
    // A resource without bytes is present: an empty vector, not nullopt.
    EXPECT_EQ(file->Get(kStr, 2), std::vector<std::uint8_t>{});
    // By id as well as by place.
    EXPECT_EQ(file->Find(kThng, 129), Bytes({4, 5, 6, 7}));
    EXPECT_EQ(file->Find(kStr, 1000), Bytes({'h', 'i'}));
    // Id 128 exists, but under the other type.
    EXPECT_FALSE(file->Find(kStr, 128));

    auto empty = ResourceFile::Open(Save(dir, "empty.rsrc", ResourceFile::Build({})));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Count(kThng), 0);
}

TEST(ResourceFile, ADamagedFileYieldsNothingAndNeverReadsOutside)
{
    Testing::TempFolder dir;
    EXPECT_FALSE(ResourceFile::Open(dir / "missing.rsrc"));
    EXPECT_FALSE(ResourceFile::Open(dir.WriteFile("text.rsrc", "This is not a resource file at all.")));
    EXPECT_FALSE(ResourceFile::Open(dir.Path())) << "a folder";

    // Every cut of a valid file: refused, or read only as far as it goes.
    const auto whole = HandMadeFile();
    // Even the longest cut lacks the map's last byte, so resource 1 may not come back from any of
    // them.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        auto file = ResourceFile::Open(Save(dir, "cut.rsrc", std::vector<std::uint8_t>(whole.begin(), whole.begin() + n)));
        if (file) {
            EXPECT_EQ(file->Get(kThng, 1), std::nullopt) << n;
        }
    }
    // A reference whose data length runs past the end.
    auto lying = whole;
    // The low byte of the data length at 256 goes from 12 to 255: the data would end at 256 + 4 +
    // 255 = 515 in a file of 322 bytes. The map is intact, so Open succeeds and Get refuses.
    lying[259] = 0xFF;
    auto file = ResourceFile::Open(Save(dir, "lying.rsrc", lying));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Get(kThng, 1), std::nullopt);
}

TEST(ResourceFile, TypesThatShareOneLongListAskForNoMoreThanTheMapHolds)
{
    // 4096 types, each claiming the same list of 65536 references: a file under 1 MB that
    // would name 268 million of them.
    constexpr std::uint32_t kTypes = 4096;
    // Counted from the type list's start: 2 + 4096 * 8 = 32770, which still fits the 2-byte offset
    // field.
    constexpr std::uint32_t kListOffset = 2 + kTypes * 8;
    std::vector<std::uint8_t> map(28, 0);
    map[24] = 0;
    map[25] = 28;
    map.push_back(std::uint8_t((kTypes - 1) >> 8));
    map.push_back(std::uint8_t(kTypes - 1));
    for (std::uint32_t t = 0; t < kTypes; ++t)
        for (int b : std::initializer_list<int>{'t', 'h', int(t >> 8), int(t & 0xFF), 0xFF, 0xFF,
                                                int(kListOffset >> 8), int(kListOffset & 0xFF)})
            map.push_back(std::uint8_t(b));
    // The list is really there, 65536 * 12 = 786432 bytes, so each type's claim fits the map by
    // itself and only their sum does not.
    map.resize(map.size() + 65536 * 12, 0);
    std::vector<std::uint8_t> file(256, 0);
    const std::uint32_t mapStart = 256, mapLength = std::uint32_t(map.size());
    for (int i = 0; i < 4; ++i) {
        file[std::size_t(i)] = std::uint8_t(256u >> (24 - 8 * i));
        file[std::size_t(4 + i)] = std::uint8_t(mapStart >> (24 - 8 * i));
        file[std::size_t(12 + i)] = std::uint8_t(mapLength >> (24 - 8 * i));
    }
    file.insert(file.end(), map.begin(), map.end());
    Testing::TempFolder dir;
    EXPECT_FALSE(ResourceFile::Open(Save(dir, "shared.rsrc", file)));
}
