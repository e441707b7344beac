// Fuzz target: sked.txt and the user lists as CDbSkedFreqList::Load reads them. Beyond "no
// crash": the list stays within its capacity, fields stay within their widths, and every
// station gives a display line.
#include <cstdint>
#include <sstream>
#include <string>

#include "ui/db/db_sked.h"
#include "ui/db/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* target = "db_sked_line";
    CDbSkedFreqList list;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    list.Load(in);
    for (int i = 1; i <= list.LastIndex(); ++i) {
        for (const CDbStation* s = list.Entry(i).stations; s != nullptr; s = s->next) {
            const auto& k = dynamic_cast<const CDbSkedStation&>(*s);
            if (k.country.size() > 3 || k.name.size() > 24 || k.language.size() > 3 ||
                k.target.size() > 4 || k.remark.size() > 7) {
                ui::fuzz::Fail(target, "field wider than its columns");
            }
        }
    }
    ui::fuzz::CheckList(target, list);
    return 0;
}
