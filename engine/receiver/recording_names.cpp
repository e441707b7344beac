#include "engine/receiver/recording_names.h"

#include <cstdio>

namespace {

// Part numbers are read up to this many digits, so they stay well inside an int.
constexpr std::size_t kMaxNumberDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<RecordingSeries> ParseRecordingPath(const std::filesystem::path& path) {
    const std::filesystem::path fileName = path.filename();
    if (fileName.empty() || fileName == "." || fileName == "..") return std::nullopt;
    RecordingSeries series;
    series.folder = path.parent_path();
    if (series.folder.empty()) series.folder = ".";
    // stem() cuts at the last dot of the file name only: dots in folder names stay.
    std::string name = fileName.stem().string();
    const std::size_t underscore = name.find_last_of('_');
    if (underscore != std::string::npos) {
        const std::size_t digits = name.size() - underscore - 1;
        bool allDigits = digits > 0 && digits <= kMaxNumberDigits;
        for (std::size_t i = underscore + 1; allDigits && i < name.size(); ++i) {
            allDigits = IsDigit(name[i]);
        }
        if (allDigits) {
            series.firstNumber = std::stoi(name.substr(underscore + 1));
            name.resize(underscore);
        }
    }
    series.baseName = name;
    return series;
}

std::filesystem::path RecordingPartName(const RecordingSeries& series, int number) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%03d.wav", number);
    return series.folder / (series.baseName + suffix);
}
