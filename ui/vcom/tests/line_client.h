#pragma once

// Test helpers for the port over a real line: a scoped $XDG_RUNTIME_DIR in a new folder, and
// a client that opens the published path as a serial program would.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"

namespace ui::vcom::testing {

class ScopedRuntimeDir {
public:
    ScopedRuntimeDir() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-run-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~ScopedRuntimeDir() {
        if (saved_) {
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
    ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> saved_;
};

class LineClient {
public:
    explicit LineClient(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~LineClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;
    bool IsOpen() const { return fd_ >= 0; }

    // Writes request, then runs the GUI thread's events until want bytes came back (the
    // port's commands run there) or timeoutMs passed. What came back.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request, std::size_t want,
                                       int timeoutMs = 10000) {
        std::vector<std::uint8_t> got;
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return got;
        platform::gui::bench::PumpUntil(
            [&] {
                std::uint8_t buf[256];
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) got.insert(got.end(), buf, buf + n);
                return got.size() >= want;
            },
            timeoutMs);
        return got;
    }

private:
    int fd_;
};

}  // namespace ui::vcom::testing
