// Fuzz target: a memory bank file as CDbUserMemFreqList::LoadBank reads it. Beyond "no
// crash": every description is terminated, every line formats, and a save of one changed
// record writes back exactly the bytes read (the file's first 10000, zeros after a short
// file) but for that record, the format marker 1, the description terminators and, for a
// file without the marker, the cleared reserved bytes; a second load that undoes the change
// and saves gives those bytes without the change.
// The data folder is a private folder on /dev/shm (the temporary folder without it).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/db/fuzz/fuzz_check.h"
#include "ui/db/user_mem.h"

namespace {

std::filesystem::path gFolder;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tolvane-bank-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ui::fuzz::Fail("db_load_bank", "mkdtemp failed");
    gFolder = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* target = "db_load_bank";
    const auto file = gFolder / "membank1.dat";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    CDbUserMemFreqList bank(ui::DbPaths{gFolder, gFolder});
    if (!bank.LoadBank()) ui::fuzz::Fail(target, "LoadBank failed");
    for (int i = 0; i < CDbUserMemFreqList::kRecords; ++i) {
        const MemoryRecord& r = bank.Records()[static_cast<std::size_t>(i)];
        if (r.description.back() != '\0') ui::fuzz::Fail(target, "description not terminated");
        if (CDbUserMemFreqList::FormatLine(1, r, i + 1).empty()) ui::fuzz::Fail(target, "line");
    }
    // A save writes only when a record changed.
    constexpr int kLast = CDbUserMemFreqList::kRecords - 1;
    MemoryRecord last = bank.Record(kLast);
    last.modified ^= 1;
    bank.SetRecord(kLast, last);
    if (!bank.SaveBank()) ui::fuzz::Fail(target, "SaveBank failed");

    std::string expected(CDbUserMemFreqList::kFileBytes, '\0');
    std::copy(data, data + std::min(size, expected.size()), expected.begin());
    const bool migrate = expected[28] != 1;
    for (std::size_t r = 0; r < expected.size(); r += MemoryRecord::kBytes) {
        expected[r + 28] = 1;
        if (migrate) std::fill(expected.begin() + r + 29, expected.begin() + r + 36, '\0');
        expected[r + 99] = '\0';
    }
    std::string changed = expected;
    bank.Records()[kLast].Encode(reinterpret_cast<std::uint8_t*>(changed.data()) +
                                 static_cast<std::size_t>(kLast) * MemoryRecord::kBytes);
    if (ReadAll(file) != changed) ui::fuzz::Fail(target, "saved bytes differ from the loaded ones");

    CDbUserMemFreqList again(ui::DbPaths{gFolder, gFolder});
    if (!again.LoadBank()) ui::fuzz::Fail(target, "second LoadBank failed");
    last = again.Record(kLast);
    last.modified ^= 1;
    again.SetRecord(kLast, last);
    if (!again.SaveBank() || ReadAll(file) != expected) {
        ui::fuzz::Fail(target, "second load and save changed the file");
    }
    return 0;
}
