// A folder of the test's own under the temporary folder, for files that another test, or
// another copy of the tests running on the same machine, must not meet: its name is made
// afresh (mkdtemp), never derived from the test's name, a seed or an address, which two
// processes can share.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// The folder exists for the life of the object and is removed with its contents afterwards.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "tolvane-scratch") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
