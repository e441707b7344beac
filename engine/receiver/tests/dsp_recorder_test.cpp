#include "engine/receiver/dsp_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "engine/receiver/tests/recorder_test_support.h"
#include "engine/receiver/recording_narrow.h"

namespace {

using recorder_test::CTestMedium;
using recorder_test::Le32;
using recorder_test::RandomBlocks;
using recorder_test::ReadAll;
using recorder_test::ScratchFolder;
using recorder_test::WriteAll;

using Blocks = std::vector<std::vector<std::uint8_t>>;

// A clock that counts seconds from `start`, one per file.
CDspRecorder::Clock CountingClock(std::int64_t start) {
    auto next = std::make_shared<std::atomic<std::int64_t>>(start);
    return [next] { return next->fetch_add(1); };
}

// Pushes blocks [from, to), waiting after each `batch` until the writer has taken them, so
// that a small ring never overflows.
void Push(CDspRecorder& recorder, CTestMedium& medium, const Blocks& blocks, int from, int to, int batch) {
    for (int i = from; i < to; ++i) {
        recorder.PutUsbBlock(blocks[i].data());
        if ((i + 1 - from) % batch == 0) {
            ASSERT_TRUE(medium.WaitForAppends(i + 1));
        }
    }
}

// The sample data of `blocks` as a file of `bits` holds them.
std::vector<std::uint8_t> Expected(const Blocks& blocks, int from, int to, int bits) {
    std::vector<std::uint8_t> data;
    for (int i = from; i < to; ++i) {
        if (bits == 24) {
            data.insert(data.end(), blocks[i].begin(), blocks[i].end());
        } else {
            std::vector<std::uint8_t> narrow(4096);
            pt_NarrowTo16(blocks[i].data(), narrow.data(), 2048);
            data.insert(data.end(), narrow.begin(), narrow.end());
        }
    }
    return data;
}

// The sizes at 4 and 82 agree with the file's length; the data that follow the header.
std::vector<std::uint8_t> CheckedData(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> file = ReadAll(path);
    EXPECT_GE(file.size(), std::size_t(kRecordingHeaderBytes)) << path;
    if (file.size() < std::size_t(kRecordingHeaderBytes)) return {};
    EXPECT_EQ(file.size() - 8, Le32(file, 4)) << path;
    EXPECT_EQ(file.size() - kRecordingHeaderBytes, Le32(file, 82)) << path;
    return {file.begin() + kRecordingHeaderBytes, file.end()};
}

// One line of `sox --i <option> <file>`; empty when sox fails.
std::string SoxInfo(const char* option, const std::filesystem::path& path) {
    const std::string command = "sox --i " + std::string(option) + " '" + path.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string text = got ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// sox reads the file as 2 channels at `rateHz` with `bits`, holding its data's frames.
void ExpectSoxReads(const std::filesystem::path& path, int rateHz, int bits, std::uint64_t dataBytes) {
    EXPECT_EQ("2", SoxInfo("-c", path)) << path;
    EXPECT_EQ(std::to_string(rateHz), SoxInfo("-r", path)) << path;
    EXPECT_EQ(std::to_string(bits), SoxInfo("-b", path)) << path;
    EXPECT_EQ(std::to_string(dataBytes / (bits / 8 * 2)), SoxInfo("-s", path)) << path;
}

// Runs `body` in a child process; its result (0..255) is the child's exit status, -1 when
// it did not exit normally.
int RunInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Passes files to the disk and keeps, for every time the header's data size is written (its
// close's too), the size stated, the data appended and the data put on the medium before it. With `failSync`, putting data on the medium fails as a failing disk would.
class CSizeWatchMedium final : public CRecordingMedium {
public:
    struct Statement {
        std::uint64_t stated, appended, synced;
    };
    explicit CSizeWatchMedium(bool failSync = false) : failSync_(failSync) {}

    std::unique_ptr<CRecordingFile> Create(const std::filesystem::path& path, std::string& error) override {
        std::unique_ptr<CRecordingFile> inner = DiskMedium().Create(path, error);
        if (!inner) return nullptr;
        return std::make_unique<File>(this, std::move(inner));
    }
    // Waits until the header has stated `bytes` of data; false after the timeout.
    bool WaitForStated(std::uint64_t bytes) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] {
            return !statements_.empty() && statements_.back().stated == bytes;
        });
    }
    bool WaitForSyncs(int count) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return syncs_ >= count; });
    }
    std::vector<Statement> Statements() {
        std::lock_guard<std::mutex> hold(lock_);
        return statements_;
    }

private:
    class File final : public CRecordingFile {
    public:
        File(CSizeWatchMedium* medium, std::unique_ptr<CRecordingFile> inner)
            : medium_(medium), inner_(std::move(inner)) {}
        bool Append(const void* data, std::size_t n) override {
            if (!inner_->Append(data, n)) return false;
            std::lock_guard<std::mutex> hold(medium_->lock_);
            appended_ += n;
            return true;
        }
        bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
            if (!inner_->WriteAt(offset, data, n)) return false;
            if (offset == kRecordingDataSizeOffset && n == 4) {
                const auto* b = static_cast<const std::uint8_t*>(data);
                const std::uint64_t stated = b[0] | b[1] << 8 | b[2] << 16 | std::uint64_t{b[3]} << 24;
                {
                    std::lock_guard<std::mutex> hold(medium_->lock_);
                    medium_->statements_.push_back({stated, appended_ - kRecordingHeaderBytes,
                                                    synced_ - kRecordingHeaderBytes});
                }
                medium_->changed_.notify_all();
            }
            return true;
        }
        bool Truncate(std::uint64_t size) override { return inner_->Truncate(size); }
        bool SyncData() override {
            {
                std::lock_guard<std::mutex> hold(medium_->lock_);
                ++medium_->syncs_;
                if (!medium_->failSync_) synced_ = appended_;
            }
            medium_->changed_.notify_all();
            if (medium_->failSync_) {
                error_ = "Input/output error";
                return false;
            }
            return inner_->SyncData();
        }
        bool Close() override { return inner_->Close(); }
        std::string LastError() const override { return error_.empty() ? inner_->LastError() : error_; }

    private:
        CSizeWatchMedium* medium_;
        std::unique_ptr<CRecordingFile> inner_;
        std::uint64_t appended_ = 0;
        std::uint64_t synced_ = 0;
        std::string error_;
    };

    const bool failSync_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Statement> statements_;
    int syncs_ = 0;
};

class DspRecorderTest : public ::testing::Test {
protected:
    CStatus settings_;
    CRecordingNotifier notifier_;
    CTestMedium medium_;
    ScratchFolder folder_;

    std::unique_ptr<CDspRecorder> MakeRecorder(double rateKHz, CRecordingMedium* medium = nullptr) {
        auto recorder = std::make_unique<CDspRecorder>(&settings_, notifier_, medium ? *medium : medium_);
        recorder->SetClock(CountingClock(1000));
        if (rateKHz > 0) recorder->SetSampleRate(rateKHz);
        return recorder;
    }
};

struct SplitCase {
    int bits;
    int blocksPerFile;  // one second at 125 kS/s: 122 blocks
};
const SplitCase kSplitCases[] = {{24, 122}, {16, 122}};

TEST_F(DspRecorderTest, SplitsIntoNumberedFilesOfWholeBlocksThatHoldTheStream) {
    const bool sox = HaveSox();
    if (!sox) std::printf("sox is not installed: the files are not checked with sox --i\n");
    const Blocks blocks = RandomBlocks(300, 1);
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(c.bits);
        const std::filesystem::path where = folder_.path() / std::to_string(c.bits);
        std::filesystem::create_directory(where);
        CTestMedium medium;
        auto recorder = MakeRecorder(125.0, &medium);
        ASSERT_EQ(1, recorder->SetBits(c.bits));
        recorder->SetFileTime(1);
        const std::uint64_t blockBytes = c.bits / 8 * 2 * 1024;
        ASSERT_EQ(c.blocksPerFile * blockBytes, recorder->GetFileLimit());
        ASSERT_EQ(1, recorder->Start(where / "band_007.wav"));
        EXPECT_EQ(where, recorder->GetFolder());
        EXPECT_GT(std::filesystem::space(recorder->GetFolder()).available, 0u);
        Push(*recorder, medium, blocks, 0, 300, 100);
        ASSERT_EQ(1, recorder->Stop());
        EXPECT_EQ(where / "band_009.wav", recorder->GetFileName());
        EXPECT_EQ((300 - 2 * c.blocksPerFile) * blockBytes, recorder->GetDataBytes());
        EXPECT_TRUE(notifier_.Messages().empty());

        const char* names[] = {"band_007.wav", "band_008.wav", "band_009.wav"};
        std::vector<std::uint8_t> series;
        for (int f = 0; f < 3; ++f) {
            const auto data = CheckedData(where / names[f]);
            if (f < 2) {
                EXPECT_EQ(c.blocksPerFile * blockBytes, data.size()) << names[f];
            }
            EXPECT_EQ(0u, data.size() % blockBytes);
            // Each file's header carries the time at which that file was opened.
            EXPECT_EQ(1000u + f, Le32(ReadAll(where / names[f]), 52));
            series.insert(series.end(), data.begin(), data.end());
            if (sox) ExpectSoxReads(where / names[f], 125000, c.bits, data.size());
        }
        EXPECT_EQ(Expected(blocks, 0, 300, c.bits), series);
        EXPECT_EQ(3u, std::distance(std::filesystem::directory_iterator(where), {}));
    }
}

TEST_F(DspRecorderTest, WritesTheGoldenHeader) {
    settings_ = recorder_test::GoldenSettings();
    auto recorder = MakeRecorder(recorder_test::kGoldenRate / 1000.0);
    recorder->SetClock([] { return recorder_test::kGoldenStart; });
    ASSERT_EQ(1, recorder->Start(folder_.path() / "golden.wav"));
    const Blocks blocks = RandomBlocks(2, 2);
    for (const auto& b : blocks) recorder->PutUsbBlock(b.data());
    ASSERT_EQ(1, recorder->Stop());
    const auto file = ReadAll(folder_.path() / "golden_000.wav");
    ASSERT_EQ(std::size_t(kRecordingHeaderBytes + 2 * kUsbBlockBytes), file.size());
    EXPECT_EQ(0, std::memcmp(recorder_test::kGoldenHeader, file.data(), kRecordingHeaderBytes));
    EXPECT_EQ(Expected(blocks, 0, 2, 24), CheckedData(folder_.path() / "golden_000.wav"));
}

TEST_F(DspRecorderTest, NeverReplacesAnExistingFirstFile) {
    WriteAll(folder_.path() / "band_000.wav", "keep");
    auto recorder = MakeRecorder(125.0);
    EXPECT_EQ(0, recorder->Start(folder_.path() / "band.wav"));
    EXPECT_FALSE(recorder->IsRecording());
    ASSERT_EQ(1u, notifier_.Messages().size());
    EXPECT_NE(std::string::npos, notifier_.Messages()[0].text.find("band_000.wav"));
    EXPECT_EQ(std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}), ReadAll(folder_.path() / "band_000.wav"));
    EXPECT_EQ(0, recorder->Stop());
}

TEST_F(DspRecorderTest, StopsAtAnExistingLaterFileAndKeepsWhatItRecorded) {
    WriteAll(folder_.path() / "band_001.wav", "keep");
    auto recorder = MakeRecorder(125.0);
    recorder->SetFileTime(1);  // 122 blocks per file
    ASSERT_EQ(1, recorder->Start(folder_.path() / "band.wav"));
    const Blocks blocks = RandomBlocks(130, 3);
    Push(*recorder, medium_, blocks, 0, 122, 61);
    // The next block needs band_001, which exists: the recording ends.
    recorder->PutUsbBlock(blocks[122].data());
    recorder->Stop();
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(Expected(blocks, 0, 122, 24), CheckedData(folder_.path() / "band_000.wav"));
    EXPECT_EQ(std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}), ReadAll(folder_.path() / "band_001.wav"));
    ASSERT_EQ(1u, notifier_.Messages().size());
    EXPECT_NE(std::string::npos, notifier_.Messages()[0].text.find("band_001.wav"));
    EXPECT_NE(std::string::npos, notifier_.Messages()[0].text.find("stopped"));
    EXPECT_EQ((std::vector<std::string>{"band_000.wav", "band_001.wav"}), folder_.Names());
}

// A file holds at least one block. A medium that fills inside a new part's first block leaves
// the parts before it whole, no bare header after them, and the user told why; a recording
// stopped before its first block came leaves no file, and says that it holds nothing.
TEST_F(DspRecorderTest, AFileLeftWithoutABlockIsRemoved) {
    CTestMedium medium(/*discard=*/false, /*failingBlock=*/123);
    auto recorder = MakeRecorder(125.0, &medium);
    recorder->SetFileTime(1);  // 122 blocks per file: the 123rd is part 1's first
    ASSERT_EQ(1, recorder->Start(folder_.path() / "fill.wav"));
    const Blocks blocks = RandomBlocks(123, 11);
    Push(*recorder, medium, blocks, 0, 123, 41);
    recorder->Stop();
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(std::vector<std::string>{"fill_000.wav"}, folder_.Names());
    EXPECT_EQ(Expected(blocks, 0, 122, 24), CheckedData(folder_.path() / "fill_000.wav"));
    ASSERT_EQ(1u, notifier_.Messages().size()) << recorder_test::Told(notifier_);
    const std::string told = notifier_.Messages()[0].text;
    EXPECT_NE(std::string::npos, told.find("No space left on device")) << told;
    EXPECT_NE(std::string::npos, told.find("The recording has stopped")) << told;

    notifier_.Clear();
    ASSERT_EQ(1, recorder->Start(folder_.path() / "none.wav"));
    ASSERT_EQ(1, recorder->Stop());
    EXPECT_EQ(std::vector<std::string>{"fill_000.wav"}, folder_.Names());
    ASSERT_EQ(1u, notifier_.Messages().size()) << recorder_test::Told(notifier_);
    EXPECT_EQ(notifier_.Messages()[0].text,
              "Nothing was recorded into \"" + (folder_.path() / "none_000.wav").string() +
                  "\": no samples came from the receiver before the recording was stopped, and the "
                  "empty file was removed.");
}

// A failure that ends a recording says that it has stopped and what stays of it: the part
// being written when a later block of it failed, or whose close at the part change failed; the
// parts before a part whose first block or header failed (that part is removed); nothing when
// the recording's first block failed.
TEST_F(DspRecorderTest, AFailureThatEndsTheRecordingSaysWhatStaysOfIt) {
    struct Case {
        const char* what;
        std::int64_t failingBlock;
        int failingHeader;
        int failingClose;
        int pushed;         // blocks, the last one failing or beginning the part after the close
        const char* told;   // up to the part named
        int failedPart;     // named in the message
        const char* why;
        const char* stays;  // null: the parts up to the one before the failed part
    };
    const char* kFull = "No space left on device";
    const Case cases[] = {
        {"the first block", 1, 0, 0, 1, "Writing ", 0, kFull, "nothing was recorded."},
        {"a later block of the first part", 5, 0, 0, 5, "Writing ", 0, kFull,
         "what was recorded is kept."},
        {"the first block of the second part", 123, 0, 0, 123, "Writing ", 1, kFull, nullptr},
        {"the header of the second part", 0, 2, 0, 123, "Writing ", 1, kFull, nullptr},
        {"the close of the first part", 0, 0, 1, 123, "Closing ", 0, "Input/output error",
         "what was recorded is kept."},
    };
    const Blocks blocks = RandomBlocks(123, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        notifier_.Clear();
        CTestMedium medium(/*discard=*/false, c.failingBlock, c.failingHeader, c.failingClose);
        auto recorder = MakeRecorder(125.0, &medium);
        recorder->SetFileTime(1);  // 122 blocks per file
        ASSERT_EQ(1, recorder->Start(folder.path() / "a.wav"));
        // The ring holds 2 s (245 blocks): Stop writes them all, up to the failure.
        for (int i = 0; i < c.pushed; ++i) recorder->PutUsbBlock(blocks[i].data());
        recorder->Stop();
        const auto part = [&](int n) {
            return "\"" + (folder.path() / ("a_00" + std::to_string(n) + ".wav")).string() + "\"";
        };
        const std::string stays =
            c.stays ? c.stays : "what was recorded is kept, up to " + part(0) + ".";
        ASSERT_EQ(1u, notifier_.Messages().size()) << recorder_test::Told(notifier_);
        EXPECT_EQ(notifier_.Messages()[0].text, c.told + part(c.failedPart) + " failed: " + c.why +
                                                    ". The recording has stopped; " + stays);
        const int kept = std::min(c.pushed - 1, 122);  // blocks, all in the first part
        EXPECT_EQ(folder.Names(),
                  kept > 0 ? std::vector<std::string>{"a_000.wav"} : std::vector<std::string>{});
        if (kept > 0) {
            EXPECT_EQ(Expected(blocks, 0, kept, 24), CheckedData(folder.path() / "a_000.wav"));
        }
    }
}

// A recording that ends by itself tells whoever started it, once, with the path it was
// started with, when its file is already closed; one that Stop ends tells nobody.
TEST_F(DspRecorderTest, ARecordingThatEndsByItselfTellsWhoStartedIt) {
    WriteAll(folder_.path() / "band_001.wav", "keep");
    auto recorder = MakeRecorder(125.0);
    std::mutex lock;
    std::vector<std::filesystem::path> told;
    std::promise<std::vector<std::uint8_t>> firstFile;
    recorder->SetEndedCallback([&](const std::filesystem::path& path) {
        std::lock_guard<std::mutex> hold(lock);
        told.push_back(path);
        if (told.size() == 1) firstFile.set_value(ReadAll(folder_.path() / "band_000.wav"));
    });
    recorder->SetFileTime(1);  // 122 blocks per file
    ASSERT_EQ(1, recorder->Start(folder_.path() / "band.wav"));
    const Blocks blocks = RandomBlocks(123, 6);
    Push(*recorder, medium_, blocks, 0, 122, 61);
    // The next block needs band_001, which exists: the recording ends by itself.
    recorder->PutUsbBlock(blocks[122].data());
    auto closed = firstFile.get_future();
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::vector<std::uint8_t> file = closed.get();
    ASSERT_EQ(file.size(), kRecordingHeaderBytes + 122u * kUsbBlockBytes);
    EXPECT_EQ(Le32(file, 82), 122u * kUsbBlockBytes);
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(0, recorder->Stop());
    ASSERT_EQ(1, recorder->Start(folder_.path() / "next.wav"));
    for (int i = 0; i < 2; ++i) recorder->PutUsbBlock(blocks[i].data());
    EXPECT_EQ(1, recorder->Stop());
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(told, std::vector<std::filesystem::path>{folder_.path() / "band.wav"});
}

TEST_F(DspRecorderTest, RefusesBadPathsAndCreatesNothing) {
    WriteAll(folder_.path() / "plain", "");
    const std::filesystem::path cases[] = {
        "",
        folder_.path() / "missing" / "band.wav",
        folder_.path() / "plain" / "band.wav",  // a file where the folder should be
        folder_.path() / (std::string(300, 'a') + ".wav"),
        folder_.path() / "",
    };
    for (const auto& path : cases) {
        notifier_.Clear();
        auto recorder = MakeRecorder(125.0);
        EXPECT_EQ(0, recorder->Start(path)) << path;
        EXPECT_EQ(1u, notifier_.Messages().size()) << path;
        EXPECT_EQ(std::vector<std::string>{"plain"}, folder_.Names()) << path;
    }
}

TEST_F(DspRecorderTest, RefusesAFolderItMayNotWriteTo) {
    const std::filesystem::path locked = folder_.path() / "locked";
    std::filesystem::create_directory(locked);
    ASSERT_EQ(0, chmod(locked.c_str(), 0555));
    ASSERT_EQ(0, chmod(folder_.path().c_str(), 0755));
    // The superuser may write anywhere: the attempt runs as an ordinary user in a child. That
    // user must reach the folder, or the start would fail for that instead (a temporary folder
    // of mode 0700 above it).
    const bool root = geteuid() == 0;
    const int result = RunInChild([&] {
        if (root && setuid(65534) != 0) return 2;
        if (access(locked.c_str(), X_OK) != 0) return 5;
        CRecordingNotifier notifier;
        CDspRecorder recorder(&settings_, notifier);
        recorder.SetSampleRate(125.0);
        if (recorder.Start(locked / "band.wav") != 0) return 3;
        return notifier.Messages().size() == 1 ? 0 : 4;
    });
    if (result == 2) GTEST_SKIP() << "cannot take an ordinary user's identity";
    if (result == 5) GTEST_SKIP() << "an ordinary user cannot reach " << locked;
    EXPECT_EQ(0, result);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST_F(DspRecorderTest, RefusesToStartWithoutARate) {
    auto recorder = MakeRecorder(0.0);
    EXPECT_EQ(0, recorder->Start(folder_.path() / "band.wav"));
    EXPECT_EQ(1u, notifier_.Messages().size());
    EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(DspRecorderTest, AFullDiskEndsTheRecordingWithAReadableFile) {
    // The child may write files of at most 10 blocks and 1000 bytes; the write that passes
    // the limit fails with EFBIG, as a full disk would.
    const std::filesystem::path path = folder_.path() / "full.wav";
    const Blocks blocks = RandomBlocks(20, 4);
    const int result = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kRecordingHeaderBytes + 10 * kUsbBlockBytes + 1000,
                           kRecordingHeaderBytes + 10 * kUsbBlockBytes + 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        CRecordingNotifier notifier;
        CDspRecorder recorder(&settings_, notifier);
        recorder.SetSampleRate(125.0);
        if (recorder.Start(path) != 1) return 3;
        for (const auto& b : blocks) recorder.PutUsbBlock(b.data());
        recorder.Stop();
        if (recorder.IsRecording()) return 4;
        const auto messages = notifier.Messages();
        if (messages.size() != 1 || messages[0].text.find("failed") == std::string::npos) return 5;
        return 0;
    });
    ASSERT_EQ(0, result);
    const std::filesystem::path file = folder_.path() / "full_000.wav";
    EXPECT_EQ(Expected(blocks, 0, 10, 24), CheckedData(file));
    if (HaveSox()) ExpectSoxReads(file, 125000, 24, 10 * kUsbBlockBytes);
}

// A recording that is never closed (a kill, a power cut) must still read: while it runs, the
// header states the whole blocks written once they are on the medium, and never more often
// than once a period, so that the file on disk reads in sox up to shortly before any moment.
TEST_F(DspRecorderTest, WhileItRecordsTheHeaderStatesTheBlocksOnTheMediumAtMostOnceAPeriod) {
    CSizeWatchMedium medium;
    auto recorder = MakeRecorder(125.0, &medium);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(1, recorder->Start(folder_.path() / "cut.wav"));
    const std::filesystem::path file = folder_.path() / "cut_000.wav";
    const Blocks blocks = RandomBlocks(8, 9);
    for (int i = 0; i < 5; ++i) recorder->PutUsbBlock(blocks[i].data());
    ASSERT_TRUE(medium.WaitForStated(5 * kUsbBlockBytes));
    // What a reader finds at this moment, the recording still running.
    std::vector<std::uint8_t> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), kRecordingHeaderBytes + 5u * kUsbBlockBytes);
    EXPECT_EQ(Le32(bytes, 82), 5u * kUsbBlockBytes);
    EXPECT_EQ(Le32(bytes, 4), 5u * kUsbBlockBytes + kRecordingRiffOverhead);
    if (HaveSox()) ExpectSoxReads(file, 125000, 24, 5 * kUsbBlockBytes);

    for (int i = 5; i < 8; ++i) recorder->PutUsbBlock(blocks[i].data());
    ASSERT_TRUE(medium.WaitForStated(8 * kUsbBlockBytes));
    const std::vector<CSizeWatchMedium::Statement> statements = medium.Statements();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(recorder->IsRecording());
    ASSERT_EQ(1, recorder->Stop());

    // Each statement once its data were on the medium; at most one per period since Start.
    for (const auto& s : statements) {
        EXPECT_EQ(s.stated % kUsbBlockBytes, 0u);
        EXPECT_GT(s.stated, 0u);
        EXPECT_LE(s.stated, s.synced);
        EXPECT_LE(s.synced, s.appended);
    }
    EXPECT_LE(statements.size(),
              static_cast<std::size_t>(elapsed / CDspRecorder::kSizesPeriod));
    EXPECT_EQ(Expected(blocks, 0, 8, 24), CheckedData(file));
}

// Data that cannot be put on the medium end the recording as a failed write does: the user
// is told, and the file is closed with the sizes of what it holds.
TEST_F(DspRecorderTest, DataThatCannotReachTheMediumEndTheRecordingWithAReadableFile) {
    CSizeWatchMedium medium(/*failSync=*/true);
    auto recorder = MakeRecorder(125.0, &medium);
    ASSERT_EQ(1, recorder->Start(folder_.path() / "eio.wav"));
    const Blocks blocks = RandomBlocks(3, 10);
    for (const auto& b : blocks) recorder->PutUsbBlock(b.data());
    ASSERT_TRUE(medium.WaitForSyncs(1));
    // Joins the writer, which has ended the recording by itself or ends it now.
    recorder->Stop();
    EXPECT_EQ(Expected(blocks, 0, 3, 24), CheckedData(folder_.path() / "eio_000.wav"));
    ASSERT_EQ(1u, notifier_.Messages().size()) << recorder_test::Told(notifier_);
    EXPECT_NE(notifier_.Messages()[0].text.find("Input/output error"), std::string::npos);
    EXPECT_NE(notifier_.Messages()[0].text.find("The recording has stopped"), std::string::npos);
}

TEST_F(DspRecorderTest, ASlowDiskNeverHoldsUpTheStreamAndDropsAreCounted) {
    auto recorder = MakeRecorder(125.0);
    ASSERT_EQ(1, recorder->Start(folder_.path() / "slow.wav"));
    const int ring = recorder->GetRingBlocks();
    EXPECT_GE(ring * 1024, 2 * 125000);  // at least 2 s
    const Blocks blocks = RandomBlocks(ring + 10, 5);
    medium_.Close();
    // The writer now stalls in its first block; every call must still return.
    auto pushing = std::async(std::launch::async, [&] {
        for (const auto& b : blocks) recorder->PutUsbBlock(b.data());
    });
    const bool returned = pushing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    medium_.Open();
    pushing.wait();
    ASSERT_TRUE(returned) << "PutUsbBlock waited for the disk";
    EXPECT_EQ(10u, recorder->GetDroppedBlocks());
    ASSERT_EQ(1, recorder->Stop());
    EXPECT_EQ(Expected(blocks, 0, ring, 24), CheckedData(folder_.path() / "slow_000.wav"));
    ASSERT_EQ(1u, notifier_.Messages().size());
    EXPECT_EQ(0u, notifier_.Messages()[0].text.find("10 blocks"));
}

TEST_F(DspRecorderTest, BitsChangeOnlyWhileIdleAndOnlyTo16Or24) {
    auto recorder = MakeRecorder(125.0);
    for (int bits : {0, 8, 20, 32, -24}) EXPECT_EQ(0, recorder->SetBits(bits)) << bits;
    EXPECT_EQ(24, recorder->GetBits());
    EXPECT_EQ(1, recorder->SetBits(16));
    ASSERT_EQ(1, recorder->Start(folder_.path() / "bits.wav"));
    EXPECT_EQ(0, recorder->SetBits(24));
    EXPECT_EQ(16, recorder->GetBits());
    EXPECT_EQ(0, recorder->Start(folder_.path() / "other.wav"));  // already recording
    EXPECT_EQ(1, recorder->Stop());
    EXPECT_EQ(0, recorder->Stop());
    EXPECT_EQ(1, recorder->SetBits(24));
    EXPECT_TRUE(folder_.Names().empty());  // no block came: no file is kept
}

struct FileTimeCase {
    double rateKHz;
    int bits;
    std::int64_t seconds;
    std::uint64_t limit;
};
const FileTimeCase kFileTimeCases[] = {
    {2000.0, 16, 60, 479997952},
    {2000.0, 24, 3600, 2699999232},
    {0.0, 16, 60, CDspRecorder::kDefaultFileLimit},  // no rate yet: unchanged
};

TEST_F(DspRecorderTest, FileTimeFollowsRateAndWidth) {
    for (const auto& c : kFileTimeCases) {
        auto recorder = MakeRecorder(c.rateKHz);
        ASSERT_EQ(1, recorder->SetBits(c.bits));
        recorder->SetFileTime(c.seconds);
        EXPECT_EQ(c.limit, recorder->GetFileLimit()) << c.seconds;
    }
}

}  // namespace
