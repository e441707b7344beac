// Where the recorder's files go. The recorder writes through these interfaces so that tests
// can give it a slow or failing medium; the program uses the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// One file being written. Every call reports failure; LastError gives the reason as text.
class CRecordingFile {
public:
    virtual ~CRecordingFile() = default;
    // Appends all n bytes. After a failure, some of them may be in the file: the caller cuts
    // the file back with Truncate.
    virtual bool Append(const void* data, std::size_t n) = 0;
    // Rewrites n bytes at `offset`, within what was appended.
    virtual bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) = 0;
    virtual bool Truncate(std::uint64_t size) = 0;
    // Waits until what was appended is on the medium, so that a power cut after it keeps it.
    virtual bool SyncData() = 0;
    // Puts the file on the medium and closes it.
    virtual bool Close() = 0;
    virtual std::string LastError() const = 0;
};

class CRecordingMedium {
public:
    virtual ~CRecordingMedium() = default;
    // Creates a new file; never replaces one that exists. Null, with `error` set, on failure.
    virtual std::unique_ptr<CRecordingFile> Create(const std::filesystem::path& path,
                                                   std::string& error) = 0;
};

// The local file system.
class CDiskMedium final : public CRecordingMedium {
public:
    std::unique_ptr<CRecordingFile> Create(const std::filesystem::path& path,
                                           std::string& error) override;
};

CRecordingMedium& DiskMedium();
