// Names of the files of one recording: "<base>_<number>.wav", the number with at least three
// digits. The path the user gives names the first file; its extension is dropped, and a
// trailing "_<digits>" of its name is the first file's number (0 without one), so that a
// series can be continued from any of its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct RecordingSeries {
    std::filesystem::path folder;  // where the files go; "." for a bare file name
    std::string baseName;          // file name without extension and part number
    int firstNumber = 0;
};

// Nothing when the path is empty or names no file (it ends in a separator, "." or "..").
std::optional<RecordingSeries> ParseRecordingPath(const std::filesystem::path& path);

// The full name of file `number` of the series.
std::filesystem::path RecordingPartName(const RecordingSeries& series, int number);
