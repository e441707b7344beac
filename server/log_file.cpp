#include "server/log_file.h"

#include <system_error>

#include "server/blacklist.h"

namespace server {

std::string CServerLogFile::Open(const std::filesystem::path& path) {
    Close();
    if (path.empty()) return "no data folder (HOME is not set)";
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    return file_.Open(path, 0640);
}

void CServerLogFile::Close() { file_.Close(); }

bool CServerLogFile::WriteLine(std::string_view line) {
    if (!file_.IsOpen()) return true;
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line);
    bytes.append("\r\n");
    return file_.Append(bytes.data(), bytes.size());
}

std::filesystem::path DefaultServerLogPath() {
    // The blacklist lives in the same data folder.
    const std::filesystem::path blacklist = DefaultBlacklistPath();
    if (blacklist.empty()) return {};
    return blacklist.parent_path() / "tolvanesvrlog.txt";
}

}  // namespace server
