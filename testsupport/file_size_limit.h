// This process's file-size limit ("ulimit -f") lowered for the life of an object: a write past
// it fails with EFBIG, as on a full disk, once the limit's signal is ignored (the programs
// ignore it at start-up, platform/process.h). It works whoever runs the test, root included,
// where a folder's permission bits would not stop a write.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace testsupport {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit lowered{bytes, saved_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace testsupport
