/*
 * Reads the schedule format into frequency entries. Load takes a file's text through ReadListFile,
 * splits it into limited lines and passes each to ParseLine. ParseLine attaches one station to the
 * entry that EntryFor picks. The user lists share this path, starting empty and loaded later by
 * name.
 */
#include "ui/db/db_sked.h"

#include <sstream>
#include <string>

#include "ui/db/db_text.h"

using ui::Columns;

namespace {

constexpr std::size_t kLineWidth = 84;  // blanks up to here make every field exist

}  // namespace

CDbSkedFreqList::CDbSkedFreqList() : CDbFreqList(kCapacity) {}

CDbSkedFreqList::CDbSkedFreqList(std::string_view marker, const ui::DbPaths& paths)
    : CDbFreqList(kCapacity), paths_(paths) {
    if (marker != kDontInit) Load(ui::StationFile(paths_, "sked.txt"));
}

int CDbSkedFreqList::Load(const std::filesystem::path& file) {
    // Once any file has been loaded, every later call returns 1 without reading, whatever file is
    // named.
    if (loaded_) return 1;
    std::optional<std::string> text = ReadListFile(file);
    if (!text) return 0;
    std::istringstream in(std::move(*text));
    Load(in);
    return 1;
}

void CDbSkedFreqList::Load(std::istream& in) {
    if (loaded_) return;
    // The flag is set before reading, so even an empty stream leaves the list loaded.
    loaded_ = true;
    std::string line;
    while (ui::ReadLimitedLine(in, kLineLimit, line)) ParseLine(line);
}

bool CDbSkedFreqList::ParseLine(std::string_view raw) {
    // Padding to 84 makes the remark at columns 75-81 exist on a short line.
    const std::string line = ui::PadLine(raw, kLineWidth);
    const auto kHz = ui::ReadNumber(Columns(line, 0, 12));
    if (!kHz) return false;
    CDbFreq* entry = EntryFor(*kHz);
    // Lines past the last free entry are dropped; the entry is taken before start and end are
    // checked.
    if (entry == nullptr) return false;
    const auto start = ui::ReadNumber(Columns(line, 14, 17));
    const auto end = ui::ReadNumber(Columns(line, 19, 22));
    if (!start || !end) return false;

    auto station = std::make_unique<CDbSkedStation>();
    station->start = *start;
    station->end = *end;
    station->country = ui::UpToBlank(Columns(line, 30, 32));
    station->name = ui::UpToDoubleBlank(Columns(line, 34, 57));
    station->language = ui::UpToBlank(Columns(line, 59, 61));
    station->target = ui::UpToBlank(Columns(line, 63, 66));
    station->remark = ui::UpToBlank(Columns(line, 75, 81));
    AddStation(*entry, std::move(station));
    return true;
}

CDbUserFreqList::CDbUserFreqList(const ui::DbPaths& paths) : CDbSkedFreqList(kDontInit, paths) {}

int CDbUserFreqList::LoadNamed(std::string_view settingName) {
    const auto file = ui::UserListFile(paths_, settingName);
    // An empty name, or a relative one with no data folder, returns 0 without adding a refusal.
    return file ? Load(*file) : 0;
}
