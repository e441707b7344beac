/*
 * Builds the HFCC list from site, broadcaster and schedule text. The constructor reads the two
 * code tables before the schedule, because each table is sorted once its file is read, and
 * schedule lines store the index FindCode returns for their codes. Each reader sets its flag
 * before parsing, so each file is read at most once. Once the schedule is loaded the tables no
 * longer change, so the stored indices stay valid.
 */
#include "ui/db/db_hfcc.h"

#include <sstream>
#include <string>

#include "ui/db/db_text.h"

using ui::Columns;

namespace {

constexpr std::size_t kSiteWidth = 51;       // through the second site field
constexpr std::size_t kBrcCodeWidth = 4;     // code and its separator
constexpr std::size_t kBrcNameLimit = 51;    // characters of a broadcaster name
constexpr std::size_t kScheduleWidth = 120;  // through the broadcaster code

// Lines are cut to the limit by ReadLimitedLine; the parser's result is ignored, so skipped lines
// leave no trace.
template <class Parse>
void ForEachLine(std::istream& in, std::size_t limit, Parse parse) {
    std::string line;
    while (ui::ReadLimitedLine(in, limit, line)) parse(line);
}

bool IsCommentOrBlank(std::string_view line) { return line.empty() || line[0] == ';'; }

}  // namespace

CDbHFCCFreqList::CDbHFCCFreqList() : CDbFreqList(kCapacity) {}

CDbHFCCFreqList::CDbHFCCFreqList(const ui::DbPaths& paths) : CDbFreqList(kCapacity), paths_(paths) {
    LoadSites();
    LoadBroadcasters();
    LoadSchedule();
}

int CDbHFCCFreqList::LoadSites() {
    std::optional<std::string> text = ReadListFile(ui::StationFile(paths_, "site.txt"));
    if (!text) return 0;
    std::istringstream in(std::move(*text));
    LoadSites(in);
    return 1;
}

int CDbHFCCFreqList::LoadBroadcasters() {
    std::optional<std::string> text = ReadListFile(ui::StationFile(paths_, "broadcas.txt"));
    if (!text) return 0;
    std::istringstream in(std::move(*text));
    LoadBroadcasters(in);
    return 1;
}

int CDbHFCCFreqList::LoadSchedule() {
    // Once the schedule is loaded this returns 1 without reading the file again.
    if (loaded_) return 1;
    std::optional<std::string> text = ReadListFile(ui::StationFile(paths_, "hfcc.txt"));
    if (!text) return 0;
    std::istringstream in(std::move(*text));
    LoadSchedule(in);
    return 1;
}

void CDbHFCCFreqList::LoadSites(std::istream& in) {
    // Stations hold key indices, so the tables never change once a schedule has been read.
    if (sitesRead_ || loaded_) return;
    sitesRead_ = true;
    ForEachLine(in, kKeyLineLimit, [this](const std::string& line) { ParseSiteLine(line); });
    // Sorting once after all lines are read, not after each Add, keeps keys with equal codes in
    // file order.
    sites_.Sort();
}

void CDbHFCCFreqList::LoadBroadcasters(std::istream& in) {
    if (broadcastersRead_ || loaded_) return;
    broadcastersRead_ = true;
    ForEachLine(in, kKeyLineLimit, [this](const std::string& line) { ParseBroadcasterLine(line); });
    broadcasters_.Sort();
}

void CDbHFCCFreqList::LoadSchedule(std::istream& in) {
    if (loaded_) return;
    loaded_ = true;
    ForEachLine(in, kScheduleLineLimit,
                [this](const std::string& line) { ParseScheduleLine(line); });
}

bool CDbHFCCFreqList::ParseSiteLine(std::string_view raw) {
    if (IsCommentOrBlank(raw)) return false;
    // Padding to 51 makes the second site field, columns 45 to 50, exist even on a short line.
    const std::string line = ui::PadLine(raw, kSiteWidth);
    auto site = std::make_unique<CDbSite>();
    site->name = ui::UpToDoubleBlank(Columns(line, 4, 33));
    site->field1 = Columns(line, 39, 43);
    site->field2 = Columns(line, 45, 50);
    // When the table already holds 1024 codes, Add fails and the record is freed with its
    // unique_ptr.
    if (!sites_.Add(site.get(), Columns(line, 0, 2))) return false;
    siteRecords_.push_back(std::move(site));
    return true;
}

bool CDbHFCCFreqList::ParseBroadcasterLine(std::string_view raw) {
    if (IsCommentOrBlank(raw)) return false;
    // Padding only to 4 keeps the code and the start of the name; the name takes columns 4 to 54,
    // at most 51 characters.
    const std::string line = ui::PadLine(raw, kBrcCodeWidth);
    auto brc = std::make_unique<CDbBrc>();
    brc->name = Columns(line, 4, 4 + kBrcNameLimit - 1);
    if (!broadcasters_.Add(brc.get(), Columns(line, 0, 2))) return false;
    brcRecords_.push_back(std::move(brc));
    return true;
}

bool CDbHFCCFreqList::ParseScheduleLine(std::string_view raw) {
    if (IsCommentOrBlank(raw)) return false;
    // Padding to 120 makes the broadcaster code at 117-119 exist, so a line may end before it.
    const std::string line = ui::PadLine(raw, kScheduleWidth);
    const auto kHz = ui::ReadNumber(Columns(line, 0, 4));
    if (!kHz) return false;
    // The entry is claimed before the other numbers are checked, so a frequency whose lines all
    // fail still holds an entry with an empty chain.
    CDbFreq* entry = EntryFor(*kHz);
    if (entry == nullptr) return false;
    const auto start = ui::ReadNumber(Columns(line, 6, 9));
    const auto end = ui::ReadNumber(Columns(line, 11, 14));
    const auto power = ui::ReadNumber(Columns(line, 51, 54));
    const auto azimuth = ui::ReadNumber(Columns(line, 56, 62));
    if (!start || !end || !power || !azimuth) return false;

    auto station = std::make_unique<CDbHFCCStation>();
    station->start = *start;
    station->end = *end;
    station->powerKw = *power;
    station->azimuth = *azimuth;
    const std::string_view days = Columns(line, 72, 78);
    // Clearing the whole array first leaves every byte past the seven copied as NUL.
    std::fill(std::begin(station->days), std::end(station->days), '\0');
    days.copy(station->days, 7);
    station->text = Columns(line, 102, 111);
    // Stores the key index, which is -1 when the code is not in the table.
    station->site = sites_.FindCode(Columns(line, 47, 49));
    station->broadcaster = broadcasters_.FindCode(Columns(line, 117, 119));
    AddStation(*entry, std::move(station));
    return true;
}
