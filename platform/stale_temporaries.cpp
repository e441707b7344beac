/*
 * Recognises temporary file names by a fixed prefix, a run of ASCII letters or digits and a
 * suffix, and deletes matching regular files of this user from a folder once they are old enough.
 */
#include "platform/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace platform {

bool IsTemporaryName(std::string_view name, std::string_view prefix, std::size_t randomChars,
                     std::string_view suffix) {
    // Example: prefix "x.", 6 random characters and suffix ".tmp" need a name exactly 12
    // characters long.
    if (name.size() != prefix.size() + randomChars + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    for (const char c : name.substr(prefix.size(), randomChars)) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& isTemporary) {
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* listing = fdopendir(dirFd);
    if (listing == nullptr) {
        close(dirFd);
        return;
    }
    const time_t now = time(nullptr);
    while (const dirent* e = readdir(listing)) {
        // "." and ".." reach the predicate too; they are skipped only if it rejects them.
        if (!isTemporary(e->d_name)) continue;
        struct stat st {};
        // Not following links means a symlink with a matching name is seen as a link and skipped
        // by S_ISREG.
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        // Uses the modification time, so a temporary still being written keeps looking young.
        if (now - st.st_mtime < kStaleTemporarySeconds) continue;
        unlinkat(dirFd, e->d_name, 0);
    }
    closedir(listing);
}

}  // namespace platform
