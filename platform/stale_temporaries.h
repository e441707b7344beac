#pragma once

// Temporary files that a save writes beside the file it replaces, then renames over it. A save
// killed between the two steps leaves its temporary behind, and nothing else would remove it:
// the next save or load of the same file removes those old enough not to belong to a save
// still in progress, in this process or another.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// Age in seconds above which a temporary counts as left behind by a save that was killed;
// younger ones may belong to a save in progress (one takes milliseconds).
constexpr int64_t kStaleTemporarySeconds = 60;

// True when name is prefix, then exactly randomChars ASCII letters or digits, then suffix.
bool IsTemporaryName(std::string_view name, std::string_view prefix, std::size_t randomChars,
                     std::string_view suffix);

// Removes the entries of folder whose names isTemporary accepts and that are regular files
// (never followed through a link) of this user, last changed more than kStaleTemporarySeconds
// ago. Entries that cannot be read or removed are left as they are.
void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& isTemporary);

}  // namespace platform
