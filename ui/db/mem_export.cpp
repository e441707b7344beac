#include "ui/db/mem_export.h"

#include <string>
#include <string_view>
#include <system_error>

#include "platform/stale_temporaries.h"
#include "ui/db/db_text.h"
#include "ui/db/replace_file.h"
#include "ui/db/utc_time.h"

namespace ui {

namespace {
// Links followed at most, as many as the system follows in one path.
constexpr int kMaxLinks = 40;
}  // namespace

std::string UtcDateText(std::int64_t seconds) {
    const UtcTime t = BreakDownUtc(seconds);
    return Format("%s %02d-%s-%04d", WeekdayName(t.weekday), t.day, MonthName(t.month), t.year);
}

std::string UtcTimeText(std::int64_t seconds) {
    const UtcTime t = BreakDownUtc(seconds);
    return Format("%02d:%02d", t.hour, t.minute);
}

std::string MemoryExportText(const CDbUserMemFreqList& bank, std::int64_t now) {
    std::string text = Format("Tolvane user memory bank export - %s %s\n\n",
                              UtcDateText(now).c_str(), UtcTimeText(now).c_str());
    text += "Frequency  Mode  Date and time          Description\n";
    text += "  [kHz]\n";
    for (const MemoryRecord& r : bank.Records()) {
        if (!r.IsUsable()) continue;
        const std::string description(r.Description());
        text += Format("%9.3f  %s   %s %s  %s\n", r.frequency * 0.001,
                       ModeAbbreviation(r.demodulator), UtcDateText(r.modified).c_str(),
                       UtcTimeText(r.modified).c_str(), description.c_str());
    }
    return text;
}

ExportOutcome ExportMemoryBank(const CDbUserMemFreqList& bank, const std::filesystem::path& file,
                               std::int64_t now) {
    namespace fs = std::filesystem;
    const std::string text = MemoryExportText(bank, now);
    std::error_code error;
    std::string why;
    // A link is followed: its target is replaced (or made, for a link to nothing yet), the
    // link stays. Link by link, as the system would, so that a link to nothing is followed
    // too and a loop is told from a long chain.
    fs::path target = file;
    for (int links = 0; why.empty() && fs::is_symlink(fs::symlink_status(target, error)); ++links) {
        const fs::path next = fs::read_symlink(target, error);
        if (links == kMaxLinks) {
            why = file.string() + " leads through more than " + std::to_string(kMaxLinks) +
                  " links: a loop";
        } else if (error) {
            why = "cannot follow the link " + target.string() + ": " + error.message();
        } else {
            target = next.is_absolute() ? next : target.parent_path() / next;
        }
    }
    if (why.empty()) {
        // The name as the system reads it, "..", links and all: no tidying of the text, which
        // would take "missing/../new.txt" for "new.txt".
        const fs::file_status status = fs::status(target, error);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            // Never renamed over: a folder, a device or a FIFO the user named stays what it is.
            why = target.string() + " is not a regular file";
        } else {
            platform::RemoveStaleTemporaries(target.parent_path(), [&](std::string_view name) {
                return IsReplaceTemporaryOf(name, target.filename().string());
            });
            ReplaceFile(target, text.data(), text.size(), why, file);
        }
    }
    if (!why.empty()) {
        std::string failure = Format("Error exporting memory bank to %s", file.c_str());
        failure += "\n\n";
        failure += why;
        return {false, failure, "Export error"};
    }
    return {true, Format("Memory bank %d exported to\n\n%s", bank.BankIndex() + 1, file.c_str()),
            "Export completed successfully"};
}

}  // namespace ui
