/*
 * Puts the recorder's file interface onto the local disk. CDiskFile hands each call to a platform
 * exclusive file, and CDiskMedium makes one per path, returning its error text instead of a file
 * when creation fails.
 */
#include "engine/receiver/recording_file.h"

#include "platform/exclusive_file.h"

namespace {

class CDiskFile final : public CRecordingFile {
public:
    bool Create(const std::filesystem::path& path) { return file_.Create(path); }

    bool Append(const void* data, std::size_t n) override { return file_.Append(data, n); }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
        return file_.WriteAt(offset, data, n);
    }
    bool Truncate(std::uint64_t size) override { return file_.Truncate(size); }
    bool SyncData() override { return file_.SyncData(); }
    bool Close() override { return file_.SyncAndClose(); }
    std::string LastError() const override { return file_.LastError(); }

private:
    platform::ExclusiveFile file_;
};

}  // namespace

std::unique_ptr<CRecordingFile> CDiskMedium::Create(const std::filesystem::path& path,
                                                    std::string& error) {
    auto file = std::make_unique<CDiskFile>();
    // On failure the new object is dropped on return and only its error text reaches the caller,
    // who gets null.
    if (!file->Create(path)) {
        error = file->LastError();
        return nullptr;
    }
    return file;
}

CRecordingMedium& DiskMedium() {
    static CDiskMedium instance;
    return instance;
}
