#include "server/log_file.h"

#include <algorithm>
#include <system_error>

#include "platform/process.h"
#include "platform/regular_file.h"
#include "server/blacklist.h"

namespace server {

namespace {

// The file a name leads to through its chain of links, each relative target taken from its
// link's folder; the name itself when it is no link, or the chain cannot be read to its end.
std::filesystem::path LinkEnd(const std::filesystem::path& name) {
    constexpr int kMaxLinks = 40;  // the system's own bound on the links of one path
    std::filesystem::path end = name;
    for (int links = 0; links <= kMaxLinks; ++links) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(end, ec))) return end;
        const std::filesystem::path target = std::filesystem::read_symlink(end, ec);
        if (ec) return name;
        end = target.is_absolute() ? target : end.parent_path() / target;
    }
    return name;
}

}  // namespace

std::string CServerLogFile::Open(const std::filesystem::path& path) {
    Close();
    if (path.empty()) return "no data folder (HOME is not set)";
    path_ = path;
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    return file_.Open(path, 0640);
}

void CServerLogFile::Close() {
    file_.Close();
    path_.clear();
    torn_ = false;
}

std::string CServerLogFile::Reopen() {
    torn_ = false;
    const std::string error = file_.Open(path_, 0640);
    return error.empty() ? error : path_.string() + ": " + error;
}

std::filesystem::path CServerLogFile::PreviousPath(const std::filesystem::path& path) {
    std::filesystem::path previous = path;
    previous.replace_filename(path.stem().string() + ".old" + path.extension().string());
    return previous;
}

std::string CServerLogFile::Rotate() {
    if (file_.IsAt(path_)) {
        // The file the name leads to turns beside itself: a link under the log's name stays
        // and leads to the new file, and the rename never crosses file systems.
        const std::filesystem::path current = LinkEnd(path_);
        // The previous lines never go over a FIFO or a device that took the old file's name.
        const std::filesystem::path previous = PreviousPath(current);
        if (const std::string why = platform::NotARegularFile(previous); !why.empty())
            return "cannot start a new log file: " + why;
        std::error_code ec;
        std::filesystem::rename(current, previous, ec);
        if (ec) return "cannot start a new log file: " + ec.message();
    }
    return Reopen();
}

std::string CServerLogFile::WriteLine(std::string_view line) {
    if (path_.empty()) return {};
    if (!file_.IsOpen()) {
        if (std::string error = Reopen(); !error.empty()) return error;
    }
    // A line the disk took only in part is ended first, so that this one starts a line.
    const auto bytesOf = [line](bool endTorn) {
        std::string bytes;
        bytes.reserve(line.size() + 4);
        if (endTorn) bytes.append("\r\n");
        bytes.append(line);
        bytes.append("\r\n");
        return bytes;
    };
    std::string bytes = bytesOf(torn_);
    const std::uint64_t limit = std::min(rotateBytes_, platform::FileSizeLimit());
    // A line no file can take moves none: it would only push the previous file out.
    if (bytesOf(false).size() > limit) return "File too large";
    std::uint64_t size = file_.Size();
    // Another writer may have moved the file away: lines go to the one that has its name.
    if ((size > 0 && size + bytes.size() > limit) || !file_.IsAt(path_)) {
        if (std::string error = Rotate(); !error.empty()) return error;
        size = file_.Size();
        bytes = bytesOf(false);
    }
    if (size + bytes.size() > limit) return "File too large";
    std::string error;
    if (file_.Append(bytes.data(), bytes.size(), &error)) {
        torn_ = false;
        return {};
    }
    torn_ = file_.Size() > size;
    return error;
}

std::filesystem::path DefaultServerLogPath() {
    // The blacklist lives in the same data folder.
    const std::filesystem::path blacklist = DefaultBlacklistPath();
    if (blacklist.empty()) return {};
    return blacklist.parent_path() / "tolvanesvrlog.txt";
}

}  // namespace server
