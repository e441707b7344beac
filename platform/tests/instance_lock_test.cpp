/*
 * Tests platform::InstanceLock, which gives each running copy a number. Acquire on a folder and a
 * name returns the lowest free number from 1, with a lock file such as tolvane-2.lock. It returns
 * 0 for a missing folder or a name holding a path. A number comes free through Release or when its
 * holder is killed. A symbolic link in a lock file's place is skipped and not followed. TempFolder
 * gives each test its own folder.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using platform::InstanceLock;

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-inst-XXXXXX").string();
        // A failed mkdtemp is recorded as a test failure.
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TEST(InstanceLock, CopiesTakeTheLowestFreeNumber) {
    TempFolder dir;
    InstanceLock first, second, third;
    EXPECT_EQ(first.Acquire(dir.path, "tolvane"), 1);
    EXPECT_EQ(second.Acquire(dir.path, "tolvane"), 2);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "tolvane-2.lock"));
    first.Release();
    // Release freed 1 while 2 is still held, so 1 is the lowest free number again.
    EXPECT_EQ(third.Acquire(dir.path, "tolvane"), 1);
    EXPECT_EQ(third.Number(), 1);
}

TEST(InstanceLock, AKilledCopyFreesItsNumber) {
    TempFolder dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child holds number 1 and sends it through the pipe, then pauses until it is killed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        const char n = static_cast<char>(lock.Acquire(dir.path, "tolvane"));
        (void)!write(ready[1], &n, 1);
        for (;;) pause();
    }
    char n = 0;
    ASSERT_EQ(read(ready[0], &n, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(n, 1);
    {
        InstanceLock second;
        // While the child lives, 1 is taken and the next copy gets 2.
        EXPECT_EQ(second.Acquire(dir.path, "tolvane"), 2);
    }
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first means the next Acquire meets it gone.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    InstanceLock next;
    EXPECT_EQ(next.Acquire(dir.path, "tolvane"), 1);
}

TEST(InstanceLock, LinksAndMissingFoldersAreNotFollowed) {
    TempFolder dir;
    const auto target = dir.path / "elsewhere";
    std::filesystem::create_symlink(target, dir.path / "tolvane-1.lock");
    InstanceLock lock;
    // The link blocks number 1, so 2 is given, and its target is never created.
    EXPECT_EQ(lock.Acquire(dir.path, "tolvane"), 2);
    EXPECT_FALSE(std::filesystem::exists(target));
    InstanceLock none;
    EXPECT_EQ(none.Acquire(dir.path / "missing", "tolvane"), 0);
    EXPECT_EQ(none.Acquire(dir.path, "../tolvane"), 0);
}

}  // namespace
