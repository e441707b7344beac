// Fuzz target: site.txt as CDbHFCCFreqList::LoadSites reads it. Beyond "no crash": at most
// 1024 codes, each found again by its code, fields within their widths, and display lines
// of a schedule that names every site.
#include <cstdint>
#include <sstream>
#include <string>

#include "ui/db/db_hfcc.h"
#include "ui/db/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* target = "db_site_line";
    CDbHFCCFreqList list;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    list.LoadSites(in);
    const CDbKeyList& keys = *list.SiteKeys();
    if (keys.Count() < 0 || keys.Count() > CDbKeyList::kCapacity) ui::fuzz::Fail(target, "count");
    std::string schedule;
    for (int i = 0; i < keys.Count(); ++i) {
        const CDbKey& key = keys.Key(i);
        const auto* site = static_cast<const CDbSite*>(key.record);
        if (site == nullptr) ui::fuzz::Fail(target, "key without record");
        const std::string code(key.code, 3);
        const int found = keys.FindCode(code);
        if (found < 0 || std::string(keys.Key(found).code, 3) != code) {
            ui::fuzz::Fail(target, "code not found again");
        }
        if (site->name.size() > 30 || site->field1.size() > 5 || site->field2.size() > 6) {
            ui::fuzz::Fail(target, "field wider than its columns");
        }
        std::string line(60, ' ');
        line.replace(0, 5, " 1000").replace(6, 4, "0000").replace(11, 4, "2400");
        line.replace(47, 3, code).replace(51, 4, "   1").replace(56, 1, "1");
        schedule += line + "\n";
    }
    std::istringstream lines(schedule);
    list.LoadSchedule(lines);
    ui::fuzz::CheckList(target, list);
    return 0;
}
