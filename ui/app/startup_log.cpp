#include "ui/app/startup_log.h"

#include <cerrno>
#include <cstring>

#include "platform/regular_file.h"

namespace ui::app {

namespace {

// Opens the log in folder, writes the text and flushes it, so that a disk that refuses it
// says so here rather than at a close no one reads. The open file, or null with `refused`
// set (the file closed).
std::FILE* PutStartupLog(const std::filesystem::path& folder, platform::WriteStart start,
                         std::string_view text, std::string& refused) {
    const std::filesystem::path path = folder / kStartupLogName;
    const platform::RegularFileStream log = platform::OpenRegularFileToWrite(path, start);
    if (log.file == nullptr) {
        refused = path.string() +
                  (log.notRegular ? " is " + log.why : " cannot be written (" + log.why + ")");
        return nullptr;
    }
    errno = 0;
    if (!WriteText(text, log.file) || std::fflush(log.file) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::fclose(log.file);
        refused = path.string() + " cannot be written (" + std::strerror(error) + ")";
        return nullptr;
    }
    return log.file;
}

}  // namespace

std::FILE* WriteStartupLog(const std::filesystem::path& folder, std::string& refused,
                           std::time_t now) {
    refused.clear();
    if (folder.empty()) return nullptr;
    std::tm local{};
    localtime_r(&now, &local);
    char line[16];
    std::strftime(line, sizeof line, "%m/%d/%y\r\n", &local);
    return PutStartupLog(folder, platform::WriteStart::kEmpty, line, refused);
}

bool WriteText(std::string_view text, std::FILE* file) {
    if (file == nullptr || text.empty()) return true;
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

void CloseLog(std::FILE* file) {
    if (file != nullptr) std::fclose(file);
}

std::string AppendStartupLog(const std::filesystem::path& folder, std::string_view line) {
    std::string refused;
    if (folder.empty()) return refused;
    std::string text(line);
    text += "\r\n";
    CloseLog(PutStartupLog(folder, platform::WriteStart::kAppend, text, refused));
    return refused;
}

}  // namespace ui::app
