// Where a user's named objects lie: in the runtime folder when the session has one of the
// user's own, else in a folder of the user's in /dev/shm; never where another user can
// reach them, and never in a folder another user made first.
#include "platform/core/RunNamespace.h"
#include "platform/core/UserObjects.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Sets a variable (or unsets it, for null) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old, m_Had = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_Had ? setenv(m_Name, m_Old.c_str(), 1) : unsetenv(m_Name); }

private:
    const char* m_Name;
    std::string m_Old;
    bool m_Had = false;
};

std::string Name(const std::string& what)
{
    return "QuorvelObjectTest." + Platform::RunNamespace() + "." + what;
}

std::string SharedFolderOf(uid_t uid)
{
    return "/dev/shm/quorvel-" + std::to_string(uid);
}

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

TEST(UserObjects, ObjectsLieInTheRuntimeFolderAndOnlyTheUserMayReachThem)
{
    Testing::TempFolder runtime;
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0700), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());

    EXPECT_EQ(Platform::UserObjectFolder(), runtime.Path() + "/quorvel");
    EXPECT_EQ(Platform::UserObjectPath("Lock"), runtime.Path() + "/quorvel/Lock");
    errno = 0;
    EXPECT_EQ(Platform::OpenUserObject("Block", false), -1) << "not made without create";
    EXPECT_EQ(errno, ENOENT);
    const int fd = Platform::OpenUserObject("Block", true);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(ModeOf(runtime.Path() + "/quorvel"), S_IFDIR | 0700);
    EXPECT_EQ(ModeOf(runtime.Path() + "/quorvel/Block"), S_IFREG | 0600);
    const int again = Platform::OpenUserObject("Block", false);
    EXPECT_GE(again, 0) << "opened once it is there";
    close(again);

    EXPECT_TRUE(Platform::RemoveUserObject("Block"));
    EXPECT_FALSE(Platform::RemoveUserObject("Block"));
    for (const char* name : {"", ".", "..", "a/b", "../Block"}) {
        errno = 0;
        EXPECT_EQ(Platform::OpenUserObject(name, true), -1) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
}

TEST(UserObjects, ALinkOrAFileInTheObjectsPlaceIsNeverFollowedOrUsed)
{
    Testing::TempFolder runtime;
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0700), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string target = runtime.WriteFile("elsewhere", "keep");
    ASSERT_EQ(mkdir((runtime.Path() + "/quorvel").c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), (runtime.Path() + "/quorvel/Block").c_str()), 0);
    ASSERT_EQ(mkdir((runtime.Path() + "/quorvel/Folder").c_str(), 0700), 0);

    for (const char* name : {"Block", "Folder"}) {
        errno = 0;
        EXPECT_EQ(Platform::OpenUserObject(name, true), -1) << name;
        EXPECT_NE(errno, 0) << name;
    }
    EXPECT_EQ(Testing::ReadFile(target), "keep");
}

// A runtime folder the user cannot call their own gives way to the user's folder in
// /dev/shm: none set, a relative one, one that another user's session left (su keeps the
// variable), and one whose "quorvel" is a link or open to others.
TEST(UserObjects, WithoutARuntimeFolderOfTheUsersOwnTheFolderInSharedMemoryIsUsed)
{
    Testing::TempFolder folder;
    const std::string own = folder.Path() + "/own", linked = folder.Path() + "/linked", open = folder.Path() + "/open";
    for (const std::string& path : {own, linked, open})
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(symlink(own.c_str(), (linked + "/quorvel").c_str()), 0);
    ASSERT_EQ(mkdir((open + "/quorvel").c_str(), 0700), 0);
    ASSERT_EQ(chmod((open + "/quorvel").c_str(), 0755), 0);
    const std::string others = folder.Path() + "/others";
    ASSERT_EQ(mkdir(others.c_str(), 0700), 0);
    const bool root = geteuid() == 0;
    if (root)
        ASSERT_EQ(chown(others.c_str(), 12345, 12345), 0);

    struct Case {
        const char* what;
        const char* value;
    };
    const Case cases[] = {{"unset", nullptr},
                          {"relative", "run/user"},
                          {"a link in the place of the folder", linked.c_str()},
                          {"a folder others may enter", open.c_str()},
                          {"another user's runtime folder", root ? others.c_str() : nullptr}};
    for (const Case& c : cases) {
        ScopedEnv env("XDG_RUNTIME_DIR", c.value);
        EXPECT_EQ(Platform::UserObjectFolder(), SharedFolderOf(geteuid())) << c.what;
        const int fd = Platform::OpenUserObject(Name("fallback"), true);
        EXPECT_GE(fd, 0) << c.what;
        close(fd);
        EXPECT_TRUE(Platform::RemoveUserObject(Name("fallback"))) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(others + "/quorvel")) << "nothing made in another user's folder";
    EXPECT_EQ(ModeOf(SharedFolderOf(geteuid())), S_IFDIR | 0700);
}

// Another user made the folder in /dev/shm first: it is not used, the user is told why,
// and with a runtime folder of the user's own nothing stands in the way. In a /dev/shm
// of its own, as a user of its own.
TEST(UserObjects, AFolderInSharedMemoryThatAnotherUserMadeFirstIsRefusedAndNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t kUser = 64150, kSquatter = 64151;
    Testing::TempFolder folder;
    const std::string runtime = folder.Path() + "/runtime", said = folder.Path() + "/said";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(chown(runtime.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);

    // 0 when all holds; otherwise the number of the step that failed.
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);  // watchdog
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
            _exit(100);  // no namespace of its own here
        const std::string squatted = SharedFolderOf(kUser);
        if (mkdir(squatted.c_str(), 0777) != 0 || chown(squatted.c_str(), kSquatter, kSquatter) != 0)
            _exit(1);
        const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0 || setgid(kUser) != 0 || setuid(kUser) != 0)
            _exit(2);
        unsetenv("XDG_RUNTIME_DIR");
        errno = 0;
        if (Platform::OpenUserObject("Block", true) != -1 || errno != EACCES || !Platform::UserObjectFolder().empty())
            _exit(3);
        if (Platform::OpenUserObject("Lock", true) != -1)
            _exit(4);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const int fd = Platform::OpenUserObject("Block", true);
        _exit(fd >= 0 && Platform::UserObjectFolder() == runtime + "/quorvel" ? 0 : 5);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "no mount namespace of the test's own";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = Testing::ReadFile(said);
    EXPECT_NE(text.find("the folder " + SharedFolderOf(kUser) + " belongs to another user"), std::string::npos)
        << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "said once: " << text;
    EXPECT_TRUE(std::filesystem::exists(runtime + "/quorvel/Block"));
}
