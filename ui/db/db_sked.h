#pragma once

// The broadcast schedule list (sked.txt) and the two user lists, all in one format:
//   columns 0-12 kHz (its integer part; a line whose first field is not a number is
//   skipped, so any other first character marks a comment), 14-17 start HHMM, 19-22 end
//   HHMM, 30-32 country, 34-57 station name (ending at its first double blank, one blank
//   kept), 59-61 language, 63-66 target, 75-81 remark; the short fields end at their first
//   blank. Every entry is on air on every day. Short lines read as if padded with blanks;
//   characters past the read limit are dropped.

#include <filesystem>
#include <istream>
#include <string_view>

#include "ui/db/db_freq_list.h"
#include "ui/db/db_paths.h"

class CDbSkedFreqList : public CDbFreqList {
public:
    static constexpr int kCapacity = 8192;
    static constexpr std::size_t kLineLimit = 255;
    // Marker of a list that is loaded later, by name.
    static constexpr std::string_view kDontInit = "dontinit";

    // Reads sked.txt (data folder, else share folder) at once unless the marker is
    // kDontInit.
    CDbSkedFreqList(std::string_view marker, const ui::DbPaths& paths);
    // An empty list, loaded later.
    CDbSkedFreqList();

    // Reads the file once; 1, or 0 when it is missing, cannot be read or is refused (not a
    // regular file, or above kMaxFileBytes: TakeRefusals says which).
    int Load(const std::filesystem::path& file);
    // The same from a stream of the file's text.
    void Load(std::istream& in);

    // One line (without its line feed); false when it is skipped.
    bool ParseLine(std::string_view line);

protected:
    ui::DbPaths paths_;
};

// A user list in the schedule format, named by a setting (Userlist1FileName,
// Userlist2FileName) and loaded when the settings are applied.
class CDbUserFreqList : public CDbSkedFreqList {
public:
    explicit CDbUserFreqList(const ui::DbPaths& paths);

    // Loads the list a setting names: a relative name in the data folder, an absolute one
    // as it stands. 1, or 0 as Load.
    int LoadNamed(std::string_view settingName);
};
