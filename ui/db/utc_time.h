#pragma once

// Calendar fields of a UTC time, for the panel's on-air clock, the memory dialog and the
// bank export.

#include <cstdint>
#include <string>

namespace ui {

struct UtcTime {
    int year, month, day;  // month 1..12
    int weekday;           // 0 Sunday .. 6 Saturday
    int hour, minute, second;
};

// Proleptic Gregorian calendar from seconds since 1970-01-01 UTC, valid for any 64-bit time.
UtcTime BreakDownUtc(std::int64_t seconds);

// "Sun" .. "Sat" and "Jan" .. "Dec".
const char* WeekdayName(int weekday);
const char* MonthName(int month);

}  // namespace ui
