#include "ui/app/startup_log.h"

#include "platform/regular_file.h"

namespace ui::app {

std::FILE* WriteStartupLog(const std::filesystem::path& folder, std::string& refused,
                           std::time_t now) {
    refused.clear();
    if (folder.empty()) return nullptr;
    const std::filesystem::path path = folder / kStartupLogName;
    const platform::RegularFileStream log =
        platform::OpenRegularFileToWrite(path, platform::WriteStart::kEmpty);
    if (log.file == nullptr) {
        refused = path.string() +
                  (log.notRegular ? " is " + log.why : " cannot be written (" + log.why + ")");
        return nullptr;
    }
    std::tm local{};
    localtime_r(&now, &local);
    char line[16];
    std::strftime(line, sizeof line, "%m/%d/%y\r\n", &local);
    WriteText(line, log.file);
    return log.file;
}

void WriteText(std::string_view text, std::FILE* file) {
    if (file != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

void CloseLog(std::FILE* file) {
    if (file != nullptr) std::fclose(file);
}

void AppendStartupLog(const std::filesystem::path& folder, std::string_view line) {
    if (folder.empty()) return;
    std::FILE* file =
        platform::OpenRegularFileToWrite(folder / kStartupLogName, platform::WriteStart::kAppend)
            .file;
    WriteText(line, file);
    WriteText("\r\n", file);
    CloseLog(file);
}

}  // namespace ui::app
