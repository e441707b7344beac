// Fuzz target: broadcas.txt as CDbHFCCFreqList::LoadBroadcasters reads it. Beyond "no
// crash": at most 1024 codes, each found again by its code, names of at most 51
// characters, and display lines of a schedule that names every broadcaster.
#include <cstdint>
#include <sstream>
#include <string>

#include "ui/db/db_hfcc.h"
#include "ui/db/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* target = "db_broadcaster_line";
    CDbHFCCFreqList list;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    list.LoadBroadcasters(in);
    const CDbKeyList& keys = *list.BroadcasterKeys();
    if (keys.Count() < 0 || keys.Count() > CDbKeyList::kCapacity) ui::fuzz::Fail(target, "count");
    std::string schedule;
    for (int i = 0; i < keys.Count(); ++i) {
        const CDbKey& key = keys.Key(i);
        const auto* brc = static_cast<const CDbBrc*>(key.record);
        if (brc == nullptr) ui::fuzz::Fail(target, "key without record");
        const std::string code(key.code, 3);
        if (keys.FindCode(code) < 0) ui::fuzz::Fail(target, "code not found again");
        if (brc->name.size() > 51) ui::fuzz::Fail(target, "name too long");
        std::string line(120, ' ');
        line.replace(0, 5, " 1000").replace(6, 4, "0000").replace(11, 4, "2400");
        line.replace(51, 4, "   1").replace(56, 1, "1").replace(117, 3, code);
        schedule += line + "\n";
    }
    std::istringstream lines(schedule);
    list.LoadSchedule(lines);
    ui::fuzz::CheckList(target, list);
    return 0;
}
