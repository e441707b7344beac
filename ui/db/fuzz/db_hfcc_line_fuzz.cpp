// Fuzz target: hfcc.txt as CDbHFCCFreqList::LoadSchedule reads it, with a few sites and
// broadcasters known. Beyond "no crash": the list stays within its capacity, key indices
// are -1 or name a key, and every station gives a display line.
#include <cstdint>
#include <sstream>
#include <string>

#include "ui/db/db_hfcc.h"
#include "ui/db/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* target = "db_hfcc_line";
    CDbHFCCFreqList list;
    std::istringstream sites(
        "ABC Berlin  Tegel                      52N31 013E17\n"
        "SNG Singapore                          01N25 103E43\n");
    std::istringstream brc("BBC A broadcaster\nXYZ Another one\n");
    list.LoadSites(sites);
    list.LoadBroadcasters(brc);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    list.LoadSchedule(in);
    for (int i = 1; i <= list.LastIndex(); ++i) {
        for (const CDbStation* s = list.Entry(i).stations; s != nullptr; s = s->next) {
            const auto& h = dynamic_cast<const CDbHFCCStation&>(*s);
            if (h.site < -1 || h.site >= list.SiteKeys()->Count() || h.broadcaster < -1 ||
                h.broadcaster >= list.BroadcasterKeys()->Count()) {
                ui::fuzz::Fail(target, "key index out of range");
            }
            if (h.text.size() > 10) ui::fuzz::Fail(target, "text wider than its columns");
        }
    }
    ui::fuzz::CheckList(target, list);
    return 0;
}
