#pragma once

// Which file a name leads to, as the system tells files apart: by device and inode. A save
// that writes a new file beside the old one and renames it into place follows the name's
// links first and renames over the file they end at; a link pointed elsewhere, or replaced by
// a file, between that and the rename leaves the new file where the link used to lead and the
// name leading to something else. The save looks again once the rename is done, and only a
// name that still leads to the file it wrote counts as saved.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file open as fd; nothing when the system cannot say.
std::optional<FileIdentity> IdentityOf(int fd);

// After a save renamed the file `written` to `file`: why `name`, the name it was asked to save
// under (`file` itself, or a link that led there), no longer leads to that file, naming both
// ("<name> no longer leads to <file>, which holds what was written: the link changed while it
// was written"). Empty when it does.
std::string LeadsElsewhere(const std::filesystem::path& name, const std::filesystem::path& file,
                           const FileIdentity& written);

}  // namespace platform
