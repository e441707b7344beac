#include "ui/db/mem_export.h"

#include <cstdio>

#include "ui/db/db_text.h"
#include "ui/db/utc_time.h"

namespace ui {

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
    const std::string text = MemoryExportText(bank, now);
    bool ok = false;
    if (std::FILE* out = std::fopen(file.c_str(), "w")) {
        ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        ok = std::fclose(out) == 0 && ok;
    }
    if (!ok) {
        return {false, Format("Error exporting memory bank to %s", file.c_str()), "Export error"};
    }
    return {true, Format("Memory bank %d exported to\n\n%s", bank.BankIndex() + 1, file.c_str()),
            "Export completed successfully"};
}

}  // namespace ui
