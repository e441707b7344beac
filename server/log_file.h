#pragma once

// The server's log file, "tolvanesvrlog.txt" in the data folder. It is only ever appended to
// (O_APPEND, so two servers or two runs never overwrite each other's lines) and never
// truncated; each line ends in CR LF. Created with mode 0640: the log names peers' addresses,
// which other users of the machine have no business reading. Not thread-safe: the server
// log writes through it under its own lock.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/append_file.h"

namespace server {

class CServerLogFile {
public:
    CServerLogFile() = default;

    CServerLogFile(const CServerLogFile&) = delete;
    CServerLogFile& operator=(const CServerLogFile&) = delete;

    // Opens (creating the file and its folder when missing) for appending. Empty on success,
    // else the reason. A file already open is closed first.
    std::string Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // The line and CR LF in one write. Nothing while no file is open. False when the disk
    // refused the line.
    bool WriteLine(std::string_view line);

private:
    platform::AppendFile file_;
};

// "tolvanesvrlog.txt" in the data folder, $XDG_DATA_HOME/tolvane ($HOME/.local/share/tolvane
// when the variable is unset or not absolute); empty when no home folder is known.
std::filesystem::path DefaultServerLogPath();

}  // namespace server
