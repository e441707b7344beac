#pragma once

// The HFCC broadcast frequency list with its site and broadcaster code tables, read from
// site.txt, broadcas.txt and hfcc.txt.
//
// site.txt, one site a line (";" in column 0 marks a comment), columns 0-based:
//   0-2 code, 4-33 name (ending at its first double blank, one blank kept), 39-43 first
//   field, 45-50 second field.
// broadcas.txt: 0-2 code, 4 to the line end the name.
// hfcc.txt (";" in column 0 marks a comment): 0-4 kHz, 6-9 start HHMM, 11-14 end HHMM,
//   47-49 site code, 51-54 power in kW, 56-62 azimuth, 72-78 days, 102-111 a text field,
//   117-119 broadcaster code. kHz, times, power and azimuth must read as numbers.
// Short lines read as if padded with blanks; characters past the read limit are dropped.

#include <istream>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/db/db_freq_list.h"
#include "ui/db/db_keys.h"
#include "ui/db/db_paths.h"

class CDbHFCCFreqList : public CDbFreqList {
public:
    static constexpr int kCapacity = 4096;
    static constexpr std::size_t kKeyLineLimit = 131;
    static constexpr std::size_t kScheduleLineLimit = 255;

    // Reads the three files from the data folder, or from the share folder where the data
    // folder has none. A missing file leaves its part empty.
    explicit CDbHFCCFreqList(const ui::DbPaths& paths);
    // An empty list, for the readers below.
    CDbHFCCFreqList();

    // 1 read, 0 file missing or refused as Load of a schedule list refuses it. Each file is
    // read once; the code tables are sorted after reading, before any schedule line refers
    // to them.
    int LoadSites();
    int LoadBroadcasters();
    int LoadSchedule();

    // The same from a stream of the file's text.
    void LoadSites(std::istream& in);
    void LoadBroadcasters(std::istream& in);
    void LoadSchedule(std::istream& in);

    // One line of hfcc.txt (without its line feed); false when it is skipped.
    bool ParseScheduleLine(std::string_view line);

    const CDbKeyList* SiteKeys() const override { return &sites_; }
    const CDbKeyList* BroadcasterKeys() const override { return &broadcasters_; }

private:
    bool ParseSiteLine(std::string_view line);
    bool ParseBroadcasterLine(std::string_view line);

    ui::DbPaths paths_;
    CDbKeyList sites_;
    CDbKeyList broadcasters_;
    std::vector<std::unique_ptr<CDbSite>> siteRecords_;
    std::vector<std::unique_ptr<CDbBrc>> brcRecords_;
    bool sitesRead_ = false;
    bool broadcastersRead_ = false;
};
