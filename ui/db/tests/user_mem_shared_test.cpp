// Copies of the program that share a bank file: each writes only the records it changed,
// under the file's lock, so that none erases what another stored, however their saves meet.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/stale_temporaries.h"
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
    second->SetRecord(2, Memory(9500000, "stored by #2"));
    ASSERT_TRUE(second->SaveBank());
    const std::string afterSecond = ReadFile(File());

    // The first copy, loaded before, has nothing to write: the file stays as it is.
    ASSERT_TRUE(first->SaveBank());
    EXPECT_EQ(ReadFile(File()), afterSecond);

    first->SetRecord(3, Memory(6000000, "stored by #1"));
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
// memory. A save that found the other's save holding the lock past its wait (on a disk busy
// with other work one save's sync can take seconds) is made again, what it had to write being
// still to be written; any other failure ends the copy.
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
            std::string lockWaitRanOut = "cannot lock ";
            lockWaitRanOut += File().string();
            lockWaitRanOut += ": ";
            lockWaitRanOut += std::strerror(EWOULDBLOCK);
            bool ok = bank.LoadBank();
            for (int i = copy; ok && i < CDbUserMemFreqList::kRecords; i += 2) {
                bank.SetRecord(i, Memory(1000000 + 1000 * static_cast<std::uint32_t>(i),
                                         "copy " + std::to_string(copy)));
                for (int tries = 1; !(ok = bank.SaveBank()) && tries < 12; ++tries) {
                    if (bank.LastError() != lockWaitRanOut) break;
                }
            }
            if (!ok) std::fprintf(stderr, "copy %d: %s\n", copy, bank.LastError().c_str());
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
    bank->SetRecord(0, Memory(7000000, "kept"));
    ASSERT_TRUE(bank->SaveBank());
    const std::string before = ReadFile(File());
    bank->SetRecord(1, Memory(8000000, "not written"));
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

// The bank-save temporaries in the data folder, by name.
std::vector<std::string> TemporariesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("membank") && name.ends_with(".tmp")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void MakeOlder(const std::filesystem::path& p, std::chrono::seconds age) {
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - age);
}

// A save killed between making its temporary and renaming it leaves the temporary beside the
// bank, and nothing else would remove it. The first load of the banks, and every save that
// writes, removes those of every bank that are old enough not to belong to a save in
// progress, and nothing else. A bank switch (a load after the first) leaves the folder alone.
TEST_F(SharedBank, TemporariesOfKilledSavesAreRemovedAtTheFirstLoadAndAtEverySaveThatWrites) {
    const auto bank = LoadedCopy();
    bank->SetRecord(0, Memory(7000000, "kept"));
    ASSERT_TRUE(bank->SaveBank());
    bank->SetRecord(1, Memory(8000000, "killed mid-save"));
    for (int kill = 0; kill < 2; ++kill) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            const rlimit size{CDbUserMemFreqList::kFileBytes / 2,
                              CDbUserMemFreqList::kFileBytes / 2};
            setrlimit(RLIMIT_FSIZE, &size);
            std::signal(SIGXFSZ, SIG_DFL);
            _exit(bank->SaveBank() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
    const std::filesystem::path folder = Paths().dataFolder;
    const std::vector<std::string> killed = TemporariesIn(folder);
    ASSERT_EQ(killed.size(), 2u);
    // Another bank's, and entries that only look like temporaries: a digit short, a bank that
    // does not exist, a folder.
    const std::string otherBank = "membank3.dat.0123456789abcdef.tmp";
    const std::vector<std::string> notOurs = {"membank1.dat.0123456789abcde.tmp",
                                              "membank7.dat.0123456789abcdef.tmp",
                                              "membank2.dat.fedcba9876543210.tmp"};
    for (const std::string& name : std::vector<std::string>{otherBank, notOurs[0], notOurs[1]}) {
        ui::testing::WriteFile(folder / name, "x");
    }
    std::filesystem::create_directory(folder / notOurs[2]);
    for (const std::string& name :
         std::vector<std::string>{otherBank, notOurs[0], notOurs[1], notOurs[2]}) {
        MakeOlder(folder / name, std::chrono::hours(1));
    }
    const auto stale = std::chrono::seconds(platform::kStaleTemporarySeconds + 5);
    MakeOlder(folder / killed[0], stale);

    const auto started = LoadedCopy();
    std::vector<std::string> kept = notOurs;
    kept.push_back(killed[1]);  // too young to tell from a save in progress
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(TemporariesIn(folder), kept);

    MakeOlder(folder / killed[1], stale);
    started->SetBankIndex(1);
    ASSERT_TRUE(started->LoadBank());
    EXPECT_EQ(TemporariesIn(folder), kept);
    ASSERT_TRUE(bank->SaveBank());
    kept.erase(std::find(kept.begin(), kept.end(), killed[1]));
    EXPECT_EQ(TemporariesIn(folder), kept);
    EXPECT_EQ(ReadFile(File()).substr(136, 15), "killed mid-save");
}

}  // namespace
