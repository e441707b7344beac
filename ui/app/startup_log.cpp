#include "ui/app/startup_log.h"

namespace ui::app {

std::FILE* WriteStartupLog(const std::filesystem::path& folder, std::time_t now) {
    if (folder.empty()) return nullptr;
    std::FILE* file = std::fopen((folder / kStartupLogName).c_str(), "wb");
    if (file == nullptr) return nullptr;
    std::tm local{};
    localtime_r(&now, &local);
    char line[16];
    std::strftime(line, sizeof line, "%m/%d/%y\r\n", &local);
    WriteText(line, file);
    return file;
}

void WriteText(std::string_view text, std::FILE* file) {
    if (file != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

void CloseLog(std::FILE* file) {
    if (file != nullptr) std::fclose(file);
}

void AppendStartupLog(const std::filesystem::path& folder, std::string_view line) {
    if (folder.empty()) return;
    std::FILE* file = std::fopen((folder / kStartupLogName).c_str(), "ab");
    WriteText(line, file);
    WriteText("\r\n", file);
    CloseLog(file);
}

}  // namespace ui::app
