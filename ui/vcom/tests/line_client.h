#pragma once

// Test helpers for the port over a real line: the test's own runtime folder (from
// testsupport), and a client that opens the published path as a serial program would.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/runtime_folder.h"

namespace ui::vcom::testing {

using testsupport::ScopedRuntimeFolder;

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
        const auto size = static_cast<ssize_t>(request.size());
        if (::write(fd_, request.data(), request.size()) != size) return {};
        return Collect(want, timeoutMs);
    }

    // Runs the GUI thread's events until want bytes came back or timeoutMs passed.
    std::vector<std::uint8_t> Collect(std::size_t want, int timeoutMs = 10000) {
        std::vector<std::uint8_t> got;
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
