#pragma once
// The start-up log "tolvanelf.log" in the user's data folder: created anew at each start,
// holding one line, the local date as "MM/DD/YY" and CR LF; a start that fails for a reason
// the user must act on adds that reason as a second line. Only a regular file is written:
// a FIFO, a folder or a device under the name is left as it is and never waited on. A line
// the disk refuses (a full disk, the file-size limit) is said, with the system's reason.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace ui::app {

constexpr const char* kStartupLogName = "tolvanelf.log";

// Creates the log in folder and writes the date line of now, flushed to the system; the open
// file, or null when it cannot be created or the line cannot be written (start-up goes on
// without it). `refused` then says why, naming it ("/.../tolvanelf.log is not a regular file
// (a FIFO)", "/.../tolvanelf.log cannot be written (No space left on device)"); it is left
// empty when the log was written or no folder is known.
std::FILE* WriteStartupLog(const std::filesystem::path& folder, std::string& refused,
                           std::time_t now = std::time(nullptr));
// Writes the characters of text (no terminator); false when the system did not take them all.
// Nothing for a null file.
bool WriteText(std::string_view text, std::FILE* file);
// Closes the file; nothing for null.
void CloseLog(std::FILE* file);
// Adds one line (CR LF appended) to the log in folder. Empty when it was written or no folder
// is known, else why not, naming the log as WriteStartupLog does.
std::string AppendStartupLog(const std::filesystem::path& folder, std::string_view line);

}  // namespace ui::app
