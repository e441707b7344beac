// Copies of the program that share a bank file: each writes only the records it changed,
// under the file's lock, so that none erases what another stored, however their saves meet.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/db/tests/db_test_support.h"
#include "ui/db/user_mem.h"

namespace {

using ui::testing::ReadFile;
using ui::testing::ScratchFolder;

MemoryRecord Memory(std::uint32_t hz, const std::string& text) {
    MemoryRecord r;
    r.used = 1;
    r.frequency = hz;
    r.demodulator = 0;
    r.bandwidthIndex = 2;
    r.filterBw = 9000;
    r.SetDescription(text);
    return r;
}

class SharedBank : public ::testing::Test {
protected:
    ui::DbPaths Paths() const { return {folder_.Path() / "data", {}}; }
    std::filesystem::path File() const { return Paths().dataFolder / "membank1.dat"; }
    std::unique_ptr<CDbUserMemFreqList> LoadedCopy() const {
        auto bank = std::make_unique<CDbUserMemFreqList>(Paths());
        EXPECT_TRUE(bank->LoadBank());
        return bank;
    }
    int FilesInDataFolder() const {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Paths().dataFolder)) {
            (void)entry;
            ++files;
        }
        return files;
    }

    ScratchFolder folder_;
};

TEST_F(SharedBank, EachCopyWritesOnlyTheRecordsItChangedAndNothingWhenNoneChanged) {
    const auto first = LoadedCopy();
    const auto second = LoadedCopy();
    second->Record(2) = Memory(9500000, "stored by #2");
    ASSERT_TRUE(second->SaveBank());
    const std::string afterSecond = ReadFile(File());

    // The first copy, loaded before, has nothing to write: the file stays as it is.
    ASSERT_TRUE(first->SaveBank());
    EXPECT_EQ(ReadFile(File()), afterSecond);

    first->Record(3) = Memory(6000000, "stored by #1");
    ASSERT_TRUE(first->SaveBank());
    // The first copy's bank now holds the second's memory too, and so does the next load.
    EXPECT_EQ(first->Records()[2].Description(), "stored by #2");
    const auto next = LoadedCopy();
    EXPECT_EQ(next->Records()[2].Description(), "stored by #2");
    EXPECT_EQ(next->Records()[3].Description(), "stored by #1");
    EXPECT_EQ(FilesInDataFolder(), 1);
}

// Two processes store a memory each in turn, every one saved at once, started together: a
// save that read the file before the other's rename and wrote after it would lose that
// memory.
TEST_F(SharedBank, TwoProcessesSavingAtTheSameTimeLoseNoMemory) {
    LoadedCopy();  // the file exists before they start
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> copies;
    for (int copy = 0; copy < 2; ++copy) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char none;
            (void)::read(gate[0], &none, 1);  // returns when the parent closes its end
            CDbUserMemFreqList bank(Paths());
            bool ok = bank.LoadBank();
            for (int i = copy; ok && i < CDbUserMemFreqList::kRecords; i += 2) {
                bank.Record(i) = Memory(1000000 + 1000 * static_cast<std::uint32_t>(i),
                                        "copy " + std::to_string(copy));
                ok = bank.SaveBank();
            }
            _exit(ok ? 0 : 1);
        }
        copies.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : copies) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto bank = LoadedCopy();
    for (int i = 0; i < CDbUserMemFreqList::kRecords; ++i) {
        const MemoryRecord& r = bank->Records()[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.frequency, 1000000u + 1000u * static_cast<std::uint32_t>(i)) << i;
        EXPECT_EQ(r.Description(), "copy " + std::to_string(i % 2)) << i;
    }
    EXPECT_EQ(FilesInDataFolder(), 1);
}

// A save that cannot write the whole bank (the file-size limit, as on a full disk) reports it
// and leaves the file as it was, with no temporary file beside it.
TEST_F(SharedBank, ASaveThatFailsLeavesTheFileAsItWas) {
    const auto bank = LoadedCopy();
    bank->Record(0) = Memory(7000000, "kept");
    ASSERT_TRUE(bank->SaveBank());
    const std::string before = ReadFile(File());
    bank->Record(1) = Memory(8000000, "not written");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{CDbUserMemFreqList::kFileBytes / 2, CDbUserMemFreqList::kFileBytes / 2};
        setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_IGN);
        _exit(bank->SaveBank() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_EQ(FilesInDataFolder(), 1);
}

}  // namespace
