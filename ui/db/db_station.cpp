/*
 * Decides when a frequency-list station is on the air and builds its one-line display text.
 * IsOnAir uses only the start, end and days fields that both station kinds share. The HFCC line
 * looks up its site and broadcaster indices in the key lists of the list that holds it. The sked
 * line uses only its own strings.
 */
#include "ui/db/db_station.h"

#include "ui/db/db_freq_list.h"
#include "ui/db/db_keys.h"
#include "ui/db/db_text.h"

bool CDbStation::IsOnAir(int hhmm, char weekday) const {
    // A window whose end is before its start wraps past midnight: 2200 to 0200 covers both 2330
    // and 0130. Equal start and end match no time at all.
    const bool inTime =
        start <= end ? (start <= hhmm && hhmm < end) : (hhmm >= start || hhmm < end);
    if (!inTime) return false;
    int i = 0;
    for (; i < 7 && days[i] != ' ' && days[i] != '\0'; ++i) {
        if (days[i] == weekday) return true;
    }
    // Reaching 7 means no blank cut the field short, so seven filled characters count as every
    // day; "135" followed by blanks, asked for '2', stops at index 3 and returns false.
    return i == 7;
}

std::string CDbHFCCStation::GetText(const CDbFreqList& list) const {
    const CDbKeyList* sites = list.SiteKeys();
    const CDbKeyList* broadcasters = list.BroadcasterKeys();
    const CDbSite* siteRecord = nullptr;
    const CDbBrc* brcRecord = nullptr;
    // Missing key lists, an index past a list's count, or a key without a record gives the dashed
    // line. An index of -1 skips its lookup and prints a blank in its place.
    bool readable = sites != nullptr && broadcasters != nullptr;
    if (readable && site >= 0) {
        readable = site < sites->Count();
        if (readable) siteRecord = static_cast<const CDbSite*>(sites->Key(site).record);
        readable = readable && siteRecord != nullptr;
    }
    if (readable && broadcaster >= 0) {
        readable = broadcaster < broadcasters->Count();
        if (readable) {
            brcRecord = static_cast<const CDbBrc*>(broadcasters->Key(broadcaster).record);
        }
        readable = readable && brcRecord != nullptr;
    }
    if (!readable) return ui::Format("%04d %04d %3d kW -------------", start, end, powerKw);
    const char* unknown = " ";
    return ui::Format("%04d %04d %s - %s %s %s %3d kW", start, end,
                      brcRecord ? brcRecord->name.c_str() : unknown,
                      siteRecord ? siteRecord->name.c_str() : unknown,
                      siteRecord ? siteRecord->field1.c_str() : unknown,
                      siteRecord ? siteRecord->field2.c_str() : unknown, powerKw);
}

std::string CDbSkedStation::GetText(const CDbFreqList&) const {
    return ui::Format("%04d %04d %s - %s (%s)   %s", start, end, name.c_str(), country.c_str(),
                      language.c_str(), remark.c_str());
}
