#pragma once

// The text report of a memory bank and the file it is written to.

#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/db/user_mem.h"

namespace ui {

// "Sun 03-Jan-2027" and "14:05" of a UTC time (seconds since 1970).
std::string UtcDateText(std::int64_t seconds);
std::string UtcTimeText(std::int64_t seconds);

// The export of a bank: a header with the time of the export, then one line per usable
// record in bank order: kHz, mode, time of the last change, description.
std::string MemoryExportText(const CDbUserMemFreqList& bank, std::int64_t now);

// What the export reports to the user.
struct ExportOutcome {
    bool ok = false;
    std::string text;
    std::string caption;
};

// Writes the bank's export to `file`, whole or not at all: beside it first, then renamed over
// it (ui/db/replace_file.h), so a full disk leaves no part of an export and an older export
// stays as it was. Success reads "Memory bank <n> exported to ..." ("Export completed
// successfully"); a failure "Error exporting memory bank to ...", a blank line and the step,
// file and system's reason ("Export error"). A name that is a folder, device or FIFO is
// refused, never replaced. A link is followed, to nothing yet too: the file it leads to is
// written, and the link stays; a loop of links is refused.
ExportOutcome ExportMemoryBank(const CDbUserMemFreqList& bank, const std::filesystem::path& file,
                               std::int64_t now);

}  // namespace ui
