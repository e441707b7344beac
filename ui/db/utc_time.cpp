/*
 * Turns seconds since the epoch into calendar fields, and gives the three-letter day and month
 * names, indexed as UtcTime numbers them.
 */
#include "ui/db/utc_time.h"

#include <cassert>

namespace ui {

UtcTime BreakDownUtc(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // C++ division truncates toward zero, so a negative time leaves a negative remainder.
    // Borrowing a day keeps rest in 0..86399, so -1 becomes day -1 at 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    UtcTime t{};
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    // days % 7 lies in -6..6, so adding 11 keeps the sum positive before the last modulo, and day
    // 0 maps to 4.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    const std::int64_t z = days + 719468;
    // Counts in 400-year eras of 146097 days, with years starting in March. The era is floored for
    // negative z.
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

const char* WeekdayName(int weekday) {
    static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    assert(weekday >= 0 && weekday < 7);
    return kNames[weekday];
}

const char* MonthName(int month) {
    static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    assert(month >= 1 && month <= 12);
    return kNames[month - 1];
}

}  // namespace ui
