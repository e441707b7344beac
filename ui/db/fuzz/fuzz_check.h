#pragma once

// Shared checks of the database fuzz targets: a failed check aborts, as libFuzzer expects.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/db/db_freq_list.h"

namespace ui::fuzz {

[[noreturn]] inline void Fail(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

// Every entry in use lies inside the list, entries of a list read in ascending order are
// found by the lookup, and every station gives a display line and an on-air answer.
inline void CheckList(const char* target, const CDbFreqList& list) {
    if (list.LastIndex() < 0 || list.LastIndex() >= list.Capacity()) Fail(target, "last index");
    bool ascending = true;
    for (int i = 2; i <= list.LastIndex(); ++i) {
        ascending = ascending && list.Entry(i - 1).kHz < list.Entry(i).kHz;
    }
    for (int i = 1; i <= list.LastIndex(); ++i) {
        const CDbFreq& entry = list.Entry(i);
        if (ascending && list.FindFrequency(entry.kHz) != &entry) Fail(target, "lookup");
        for (const CDbStation* s = entry.stations; s != nullptr; s = s->next) {
            if (s->GetText(list).empty()) Fail(target, "empty display line");
            (void)s->IsOnAir(30, '1');
            (void)s->IsOnAir(2330, '7');
        }
    }
}

}  // namespace ui::fuzz
