#pragma once

// Writing a file whole or not at all: the bytes go to a new file beside it, "<name>." + 16
// hexadecimal digits + ".tmp", which is flushed to the disk and then renamed over it. The old
// file, or none where none was, survives any failure (a full disk, a kill before the rename);
// the new one is removed on every failure that returns. A kill between the two steps leaves
// the temporary, which RemoveStaleTemporaries (platform/stale_temporaries.h) sweeps with
// IsReplaceTemporaryOf.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ui {

// Whether `name` is a temporary of a replace of the file named fileName in the same folder.
bool IsReplaceTemporaryOf(std::string_view name, std::string_view fileName);

// Replaces `file` by the bytes. False on failure, with `why` naming the step, the file and the
// system's reason ("cannot write /home/u/bank.txt: No space left on device"). `name`, when
// given, is the name asked for, which led to `file` through its links: false as well when,
// once the new file is in place, that name no longer leads there (a link changed while the
// file was written), and `why` says so (platform/file_identity.h). Any thread.
bool ReplaceFile(const std::filesystem::path& file, const void* data, std::size_t size,
                 std::string& why, const std::filesystem::path& name = {});

}  // namespace ui
