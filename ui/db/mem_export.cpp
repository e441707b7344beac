#include "ui/db/mem_export.h"

#include <cstdio>

#include "ui/db/db_text.h"

namespace ui {

namespace {

struct UtcTime {
    int year, month, day, weekday, hour, minute, second;  // month 1..12, weekday 0 Sunday
};

// Proleptic Gregorian calendar from days since 1970-01-01, valid for any 64-bit time.
UtcTime BreakDown(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    UtcTime t{};
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string UtcDateText(std::int64_t seconds) {
    const UtcTime t = BreakDown(seconds);
    return Format("%s %02d-%s-%04d", kWeekdays[t.weekday], t.day, kMonths[t.month - 1], t.year);
}

std::string UtcTimeText(std::int64_t seconds) {
    const UtcTime t = BreakDown(seconds);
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
