// A runtime folder of the test's own, for code that keeps its lock files, sockets and
// published paths in $XDG_RUNTIME_DIR.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace testsupport {

// $XDG_RUNTIME_DIR in a new folder for the life of the object; the folder is removed and the
// previous value restored afterwards.
class ScopedRuntimeFolder {
public:
    ScopedRuntimeFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-run-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~ScopedRuntimeFolder() {
        if (saved_) {
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> saved_;
};

}  // namespace testsupport
