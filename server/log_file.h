#pragma once

// The server's log file, "tolvanesvrlog.txt" in the data folder. It is only ever appended to
// (O_APPEND, so two servers or two runs never overwrite each other's lines); each line ends in
// CR LF. Created with mode 0640: the log names peers' addresses, which other users of the
// machine have no business reading. Not thread-safe: the server log writes through it under
// its own lock.
//
// The disk it takes is bounded: a line that would take the file past its rotation size (or
// past the process's file-size limit, "ulimit -f", where that is lower) first moves the file
// to "tolvanesvrlog.old.txt", replacing the one there (a link there too), and starts a new
// one; so the two hold at most twice the rotation size. A log whose name is a link turns
// beside the file the link leads to ("x.log" to "x.old.log" there), and the link stays. A
// line is written whole or not at all: one that no file can take, or that the disk refuses,
// is reported to the caller, and a line the disk took in part is ended before the next one.
//
// Only a regular file is written, and no open ever waits: a FIFO, a folder or a device under
// either name is refused (a FIFO put in the file's place while the server runs included), and
// every line tries the name again until it can be opened, so that the log goes on in the file
// once the name is free.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/append_file.h"

namespace server {

class CServerLogFile {
public:
    // Bytes a log file holds at most before the next line starts a new one.
    static constexpr std::uint64_t kRotateBytes = std::uint64_t{4} << 20;

    explicit CServerLogFile(std::uint64_t rotateBytes = kRotateBytes) : rotateBytes_(rotateBytes) {}

    CServerLogFile(const CServerLogFile&) = delete;
    CServerLogFile& operator=(const CServerLogFile&) = delete;

    // Opens (creating the file and its folder when missing) for appending. Empty on success,
    // else the reason ("not a regular file (a FIFO)"); the path is kept all the same, and
    // each line tries it again. A file already open is closed first.
    std::string Open(const std::filesystem::path& path);
    // Closes the file; no line tries it again.
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    // True from an Open, whether or not it opened the file, until Close.
    bool Chosen() const { return !path_.empty(); }

    // The line and CR LF in one write, after a rotation when the file could not take them,
    // or after opening the chosen file when it is not open. Empty when written (or none was
    // chosen), else why not.
    std::string WriteLine(std::string_view line);

    // Where a log file's previous lines go: "x.old.txt" for "x.txt".
    static std::filesystem::path PreviousPath(const std::filesystem::path& path);

private:
    // Moves the file path_ leads to to its PreviousPath and opens a new one at path_; when
    // another writer has moved it already, only opens the one now at path_. Empty, or why not.
    std::string Rotate();
    // Opens the file at path_. Empty, or why not, naming it.
    std::string Reopen();

    const std::uint64_t rotateBytes_;
    platform::AppendFile file_;
    std::filesystem::path path_;
    bool torn_ = false;  // the last write ended part-way through its line
};

// "tolvanesvrlog.txt" in the data folder, $XDG_DATA_HOME/tolvane ($HOME/.local/share/tolvane
// when the variable is unset or not absolute); empty when no home folder is known.
std::filesystem::path DefaultServerLogPath();

}  // namespace server
