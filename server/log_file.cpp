#include "server/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "server/blacklist.h"

namespace server {

CServerLogFile::~CServerLogFile() { Close(); }

std::string CServerLogFile::Open(const std::filesystem::path& path) {
    Close();
    if (path.empty()) return "no data folder (HOME is not set)";
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return std::strerror(errno);
    fd_ = fd;
    return {};
}

void CServerLogFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool CServerLogFile::WriteLine(std::string_view line) {
    if (fd_ < 0) return true;
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line);
    bytes.append("\r\n");
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::filesystem::path DefaultServerLogPath() {
    // The blacklist lives in the same data folder.
    const std::filesystem::path blacklist = DefaultBlacklistPath();
    if (blacklist.empty()) return {};
    return blacklist.parent_path() / "tolvanesvrlog.txt";
}

}  // namespace server
