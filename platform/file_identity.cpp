#include "platform/file_identity.h"

#include <sys/stat.h>

namespace platform {

namespace {

FileIdentity IdentityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

std::string LeadsElsewhere(const std::filesystem::path& name, const std::filesystem::path& file,
                           const FileIdentity& written) {
    // stat follows every link of the name, as the next reader's open will. A name that leads
    // nowhere now (a link to nothing, a loop) leads elsewhere too.
    struct stat st {};
    if (stat(name.c_str(), &st) == 0 && IdentityOf(st) == written) return {};
    if (name == file) {
        return name.string() + " was replaced while it was written: it no longer holds what was "
                               "written";
    }
    return name.string() + " no longer leads to " + file.string() +
           ", which holds what was written: the link changed while it was written";
}

}  // namespace platform
