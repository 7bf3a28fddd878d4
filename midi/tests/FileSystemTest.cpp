/*
 * Exercises path texts, folder walks, deletion, copying and whole-file reading and writing against
 * a real POSIX file system. Tests that touch the disk build a small tree in a TempFolder of their
 * own, call the helper, then look at the outcome through other helpers, Testing::ReadFile or plain
 * POSIX calls. Symbolic links, loops of links and names with odd characters recur, because a wrong
 * step there would reach outside the tree or miss a file. The later tests deal with File::Write
 * when its second argument is true: the old text must stay readable until Close, and the mode of
 * the file must come out right.
 */
#include "midi/Errors.h"
#include "midi/FileSystem.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

using Testing::TempFolder;

namespace {

// Writes down the visits of a walk in the order they come. base is cut off every path, so the
// expected texts don't depend on where the temporary folder lies; it must be set before the walk
// and be a prefix of the paths, as substr throws when base is the longer one.
class Recorder : public IFileCallback {
public:
    std::vector<std::string> log;
    // Compared with the path after base is cut off, so it starts with a slash, as in "/skipped".
    std::string skip;
    std::string base;
    void OnFile(const std::string& p) override { log.push_back("file " + p.substr(base.size())); }
    // The folder is logged before the answer is given, so a skipped folder still appears in the
    // log; returning false only keeps the walk from going into it.
    bool OnDirectory(const std::string& p) override
    {
        log.push_back("dir " + p.substr(base.size()));
        return p.substr(base.size()) != skip;
    }
};

} // namespace

TEST(FileSystem, PathTexts)
{
    EXPECT_EQ(GetDirectory("name"), "");
    EXPECT_EQ(GetDirectory("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(AppendPath("/a/", "b"), "/a/b");
    EXPECT_EQ(AppendPath("/a", "b"), "/a/b");
    // The second argument is taken as one name, not as a path: its slash becomes a space like the
    // other reserved characters. The seven characters between z and w give seven spaces, one for
    // one.
    EXPECT_EQ(AppendPath("/a", "x/y:z*?\"<>|\\w"), "/a/x y z       w");
    EXPECT_EQ(PathSafeChar('a'), 'a');
    EXPECT_EQ(Lower("AbC"), "abc");
}

TEST(FileSystem, KindsOfPaths)
{
    TempFolder dir;
    const std::string file = dir.WriteFile("f", "x");
    // The link holds the absolute path of the file, so it resolves wherever it is read from.
    symlink(file.c_str(), (dir / "link").c_str());
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(FileOrDirExists(file));
    EXPECT_FALSE(FileOrDirExists(dir / "missing"));
    EXPECT_FALSE(IsSymlink(file));
    EXPECT_TRUE(IsSymlink(dir / "link"));
    // A missing folder counts as empty, so a true result here is no proof that the folder exists.
    EXPECT_TRUE(IsDirectoryEmpty(dir / "missing"));
    EXPECT_FALSE(IsDirectoryEmpty(dir.Path()));
    mkdir((dir / "empty").c_str(), 0755);
    EXPECT_TRUE(IsDirectoryEmpty(dir / "empty"));
}

TEST(FileSystem, MakeDirectoryMakesMissingParentsOnce)
{
    TempFolder dir;
    EXPECT_TRUE(MakeDirectory(dir / "a/b/c"));
    EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
    // False means that nothing was made, which is also the answer when the folder is already
    // there. A caller who only needs the folder to exist has to ask DirectoryExists.
    EXPECT_FALSE(MakeDirectory(dir / "a/b/c"));
    EXPECT_FALSE(MakeDirectory(""));
}

TEST(FileSystem, TraverseVisitsSubfoldersDepthFirstBeforeFilesAndNeverFollowsLinks)
{
    TempFolder dir;
    dir.WriteFile("t/top.txt", "");
    dir.WriteFile("t/sub/inner.txt", "");
    dir.WriteFile("t/skipped/hidden.txt", "");
    // AppendPath would turn the colon into a space and so name a file that isn't there; the walk
    // has to join names without that replacement.
    dir.WriteFile("t/odd:name", "");
    // The link leads back to the top of the walk. Following it would add folders below /sub/cycle
    // to the log, and the exact list of folders below would no longer match.
    symlink((dir / "t").c_str(), (dir / "t/sub/cycle").c_str());
    Recorder rec;
    rec.base = dir / "t";
    rec.skip = "/skipped";
    TraverseDirectory(dir / "t", &rec);
    std::vector<std::string> dirs, files;
    for (auto& l : rec.log)
        (l.rfind("dir", 0) == 0 ? dirs : files).push_back(l);
    // The system returns directory entries in no fixed order, so the folders are sorted before
    // they are compared.
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::string>{"dir /skipped", "dir /sub"}));
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "file /sub/inner.txt"), 1);
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "file /odd:name"), 1) << "names from the disk are used as they are";
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "file /skipped/hidden.txt"), 0);
    // Files of the top folder come after everything below the subfolders.
    const auto top = std::find(rec.log.begin(), rec.log.end(), "file /top.txt");
    // Both iterators point into the same log, so comparing them compares the moments of the two
    // visits.
    const auto inner = std::find(rec.log.begin(), rec.log.end(), "file /sub/inner.txt");
    EXPECT_LT(inner, top);
}

TEST(FileSystem, DeleteRemovesLinksAsLinksAndOddNames)
{
    TempFolder dir;
    const std::string keep = dir.WriteFile("keep/precious.txt", "data");
    // A colon in the name again: deletion must use the name as read from the disk, or this file
    // would stay and keep its folder from being removed.
    dir.WriteFile("doomed/a:b", "");
    dir.WriteFile("doomed/sub/x", "");
    // If deletion went through this link instead of removing the link itself, precious.txt would
    // be lost.
    symlink((dir / "keep").c_str(), (dir / "doomed/link-to-keep").c_str());
    symlink((dir / "doomed").c_str(), (dir / "doomed/sub/cycle").c_str());
    EXPECT_TRUE(DeleteFileOrDir(dir / "doomed"));
    EXPECT_FALSE(FileOrDirExists(dir / "doomed"));
    EXPECT_TRUE(FileExists(keep)) << "the link's target survives";
    EXPECT_FALSE(DeleteFileOrDir(dir / "missing"));
}

TEST(FileSystem, CopyReplacesTheTargetAndCopiesLinksAsLinks)
{
    TempFolder dir;
    dir.WriteFile("src/a.txt", "A");
    dir.WriteFile("src/sub/b.txt", "B");
    // The target is relative, so the copied link resolves inside dst and reads the copy of a.txt,
    // not the source.
    symlink("a.txt", (dir / "src/alias").c_str());
    // Tells replacing from merging: after a merge old.txt would still be in dst.
    dir.WriteFile("dst/old.txt", "old");
    EXPECT_TRUE(CopyFileOrDir(dir / "src", dir / "dst"));
    EXPECT_FALSE(FileExists(dir / "dst/old.txt"));
    EXPECT_EQ(Testing::ReadFile(dir / "dst/sub/b.txt"), "B");
    EXPECT_TRUE(IsSymlink(dir / "dst/alias"));
    EXPECT_EQ(Testing::ReadFile(dir / "dst/alias"), "A");
    EXPECT_TRUE(CopyFileOrDir(dir / "src/a.txt", dir / "dst/copy.txt"));
    EXPECT_EQ(Testing::ReadFile(dir / "dst/copy.txt"), "A");
    // The folder of the target must exist already; a copy doesn't create it.
    EXPECT_FALSE(CopyFileOrDir(dir / "src/a.txt", dir / "nowhere/copy.txt"));
}

TEST(FileSystem, WritableTests)
{
    TempFolder dir;
    const std::string f = dir.WriteFile("w/f", "x");
    EXPECT_TRUE(FileIsWritable(f));
    EXPECT_TRUE(FileIsWritable(dir / "w"));
    EXPECT_FALSE(FileIsWritable(dir / "missing"));
    if (geteuid() != 0) {  // root may write anything
        chmod(f.c_str(), 0444);
        EXPECT_FALSE(FileIsWritable(f));
        // Only the file inside was made read-only, the folder's own mode is unchanged. The answer
        // for a folder therefore depends on what it contains.
        EXPECT_FALSE(FileIsWritable(dir / "w"));
    }
}

TEST(FileSystem, WholeFileReadAndWrite)
{
    TempFolder dir;
    File::Read empty(dir.WriteFile("empty", ""), true);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.text, "");
    // The length is passed because a string built from the literal alone would end at the zero
    // byte. Three bytes back show that reading doesn't stop there either.
    File::Read bytes(dir.WriteFile("bytes", std::string("a\0b", 3)), true);
    EXPECT_EQ(bytes.count, 3);
    EXPECT_EQ(bytes.text, std::string("a\0b", 3));

    // POSIX lets a folder be opened for reading and fails only at the read, so a successful open
    // is not enough to go by.
    EXPECT_THROW(File::Read(dir.Path(), true), GeneralError) << "a folder is not a file";
    try {
        File::Read missing(dir / "missing", false);
        ADD_FAILURE();
    } catch (const GeneralError& e) {
        // The slash binds tighter than the plus, so the path is joined first and then added to the
        // message.
        EXPECT_EQ(std::string(e.what()), "unable to read file: " + dir / "missing");
    }
    try {
        File::Write bad(dir / "no/such/folder/f");
        ADD_FAILURE();
    } catch (const GeneralError& e) {
        EXPECT_EQ(std::string(e.what()), "unable to write file: " + dir / "no/such/folder/f");
    }

    {
        File::Write w(dir / "out");
        EXPECT_TRUE(w.Put("hello"));
        EXPECT_TRUE(w.Close());
    }
    EXPECT_EQ(Testing::ReadFile(dir / "out"), "hello");
}

TEST(FileSystem, AnAtomicWriteReplacesTheFileOnlyWhenClosed)
{
    TempFolder dir;
    const std::string path = dir.WriteFile("prefs", "old");
    {
        File::Write w(path, true);
        w.Put("new");
        // The new text is held apart from the file until Close, so a reader in between still gets
        // the old one whole.
        EXPECT_EQ(Testing::ReadFile(path), "old");
        // Dropped without Close: as if the writer crashed.
    }
    EXPECT_EQ(Testing::ReadFile(path), "old");
    {
        File::Write w(path, true);
        w.Put("new");
        EXPECT_TRUE(w.Close());
    }
    EXPECT_EQ(Testing::ReadFile(path), "new");
    std::vector<std::string> left;
    // d is null when the folder can't be opened; the loop is then skipped and the count below
    // fails.
    for (auto* d = opendir(dir.Path().c_str()); d;) {
        dirent* e = readdir(d);
        if (!e) {
            closedir(d);
            break;
        }
        left.push_back(e->d_name);
    }
    // The three entries are ".", ".." and "prefs". A leftover from the dropped write or from the
    // closed one would make a fourth.
    EXPECT_EQ(left.size(), 3u) << "no temporary file is left behind";
}

namespace {

// Gives the permission bits of what the path leads to, since stat follows links. A missing file
// gives 0, which no test here expects.
mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A failed ASSERT leaves only this helper, not the test that called it, so the callers check the
// file's content or mode afterwards.
void Replace(const std::string& path, const std::string& text)
{
    File::Write w(path, true);
    ASSERT_TRUE(w.Put(text));
    ASSERT_TRUE(w.Close());
}

} // namespace

// A file the user keeps elsewhere behind a link (a settings repository) stays there, and a
// private file stays private: the link is not replaced by a copy readable to everyone.
TEST(FileSystem, AnAtomicWriteReplacesWhatALinkLeadsToAndKeepsTheFilesMode)
{
    TempFolder dir;
    const std::string kept = dir.WriteFile("kept/prefs", "old");
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    // A relative target is resolved from the folder of the link, not from the working directory of
    // the process.
    ASSERT_EQ(symlink("kept/prefs", (dir / "relative").c_str()), 0);
    // Makes a chain: absolute leads to relative, which leads to kept/prefs. The write has to
    // follow both steps and leave both links in place.
    ASSERT_EQ(symlink((dir / "relative").c_str(), (dir / "absolute").c_str()), 0);
    for (const char* link : {"relative", "absolute"}) {
        Replace(dir / link, std::string("through ") + link);
        EXPECT_TRUE(IsSymlink(dir / link)) << link;
        EXPECT_EQ(Testing::ReadFile(kept), std::string("through ") + link);
        EXPECT_EQ(ModeOf(kept), 0600u) << link;
    }
    // A link to no file yet makes the file it names.
    ASSERT_EQ(symlink("kept/later", (dir / "dangling").c_str()), 0);
    Replace(dir / "dangling", "made");
    EXPECT_TRUE(IsSymlink(dir / "dangling"));
    EXPECT_EQ(Testing::ReadFile(dir / "kept/later"), "made");
    // A loop of links is no file to write.
    ASSERT_EQ(symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", (dir / "loop-b").c_str()), 0);
    EXPECT_THROW(File::Write(dir / "loop-a", true), GeneralError);
    std::vector<std::string> left;
    // Looks in the folder of the real file, where a temporary file placed beside the target would
    // show up.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "kept"))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"later", "prefs"})) << "no temporary file is left behind";
}

TEST(FileSystem, ANewFileOfAnAtomicWriteHasTheModeTheUsersMaskGives)
{
    TempFolder dir;
    // The expected mode is 0666 without the bits of the mask: 022 gives 0644, 077 gives 0600 and
    // 002 gives 0664.
    struct Case {
        mode_t mask, expected;
    };
    for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
        // The mask belongs to the whole process, so it is put back right after the write, before
        // anything is checked.
        const mode_t before = umask(c.mask);
        // The mask is printed in decimal, so 022 gives "new18". Different names make sure that
        // each case creates a file instead of taking over the mode of an earlier one.
        const std::string path = dir / ("new" + std::to_string(c.mask));
        Replace(path, "text");
        umask(before);
        EXPECT_EQ(ModeOf(path), c.expected) << std::oct << c.mask;
    }
}
