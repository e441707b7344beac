#pragma once
// What the list tests share: a recording main window, a shown host window, a bank in a
// scratch data folder with a fixed clock, a schedule list read from text, and a memory
// dialog answered by the test.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "platform/gui/dialog.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "ui/db/db_sked.h"
#include "ui/db/memory_owner.h"
#include "ui/db/tests/db_test_support.h"
#include "ui/db/user_mem.h"
#include "ui/lists/main_wnd_lists.h"
#include "ui/lists/mem_list_panel.h"
#include "ui/lists/user_memory_dlg.h"

namespace ui::lists::testing {

namespace gui = platform::gui;
namespace bench = platform::gui::bench;

constexpr std::int64_t kNow = 1800000000;  // Fri 15-Jan-2027 08:00:00 UTC

// Refuses frequencies above 40 MHz, as the receiver without a down-converter does.
class FakeMainWnd : public MemoryBankOwner, public ListPanelOwner {
public:
    std::vector<std::string> calls;

    bool TuneTo(double kHz) override {
        calls.push_back("TuneTo " + std::to_string(static_cast<long long>(kHz * 1000)));
        return kHz <= 40000.0;
    }
    void SetDemodMode(int demodulator) override {
        calls.push_back("SetDemodMode " + std::to_string(demodulator));
    }
    void RefreshDisplays() override { calls.push_back("RefreshDisplays"); }
    void MessageBeep() override { calls.push_back("MessageBeep"); }
    void ShowListButtons(int index) override {
        calls.push_back("ListButtons " + std::to_string(index));
    }
    void ShowAllButton(int checked) override {
        calls.push_back("AllButton " + std::to_string(checked));
    }
};

class Host : public gui::Wnd {
public:
    Host() {
        Create(nullptr, gui::Rect{100, 100, 600, 300}, 0, "host", gui::WndStyle::kTopLevel);
        Show(gui::ShowCmd::kShow);
        bench::Activate(*this);
    }
};

inline MemoryRecord UsedRecord(std::uint32_t hz, int demod, int bw, const char* text) {
    MemoryRecord r;
    r.used = 1;
    r.frequency = hz;
    r.demodulator = demod;
    r.bandwidthIndex = bw;
    r.filterBw = 2400;
    r.filterFc = 1500;
    r.modified = static_cast<std::int32_t>(kNow - 86400);
    r.formatMarker = 1;
    r.SetDescription(text);
    return r;
}

// A schedule line: kHz, start, end, country, name, language, remark.
inline std::string SkedLine(const char* khz, const char* start, const char* end, const char* name) {
    return ui::testing::Line({{0, khz},
                              {14, start},
                              {19, end},
                              {30, "GBR"},
                              {34, name},
                              {59, "E"},
                              {63, "Eu"},
                              {75, "rem"}});
}

inline std::unique_ptr<CDbSkedFreqList> SkedList(const std::vector<std::string>& lines) {
    auto list = std::make_unique<CDbSkedFreqList>();
    std::istringstream in;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    in.str(text);
    list->Load(in);
    return list;
}

// The memory dialog's run in place of its modal loop: types a description (when given) and
// saves, or cancels.
inline std::function<int(gui::Dialog&)> AnswerMemoryDialog(std::string* seenTitle,
                                                           const char* typed, bool save) {
    return [=](gui::Dialog& d) {
        if (seenTitle != nullptr) *seenTitle = d.Title();
        if (typed != nullptr) d.SetItemText(CDlgUserMemory::kIdDescription, typed);
        d.ClickItem(save ? gui::kIdOk : gui::kIdCancel);
        return gui::kIdCancel;
    };
}

// A panel in bank view over bank 1 of a scratch data folder, with the fixed clock.
class PanelTest : public ::testing::Test {
protected:
    PanelTest() : bank_(ui::DbPaths{folder_.Path() / "data", {}}) {
        bank_.SetClock([] { return kNow; });
        settings_.CenterFreq = 7100000;
        settings_.FreqOffset = 50000;
        settings_.DemIdx = 5;  // LSB, group 3
        settings_.DemBwIdx[3] = 4;
        settings_.FltBw[3][4] = 2700;
        settings_.FltFc[3][4] = -1450;
        panel_.SetClock([this] { return wallClock_; });
        panel_.AttachBank(&bank_, &settings_, &owner_);
    }

    void CreatePanel() {
        ASSERT_EQ(panel_.Create(10, 10, "List", &host_), 1);
        bank_.LoadBank();
        panel_.SetList(&bank_);
    }

    std::filesystem::path BankFile(int number) const {
        return folder_.Path() / "data" / ("membank" + std::to_string(number) + ".dat");
    }
    // The bank's file as the records it holds.
    std::vector<MemoryRecord> FileRecords(int number) const {
        const std::string bytes = ui::testing::ReadFile(BankFile(number));
        std::vector<MemoryRecord> records;
        for (std::size_t at = 0; at + MemoryRecord::kBytes <= bytes.size();
             at += MemoryRecord::kBytes) {
            records.push_back(
                MemoryRecord::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
        }
        return records;
    }
    void WriteBank(int number, const std::vector<std::pair<int, MemoryRecord>>& records) {
        std::string bytes(CDbUserMemFreqList::kFileBytes, '\0');
        for (const auto& [index, r] : records) {
            r.Encode(reinterpret_cast<std::uint8_t*>(bytes.data() + index * MemoryRecord::kBytes));
        }
        ui::testing::WriteFile(BankFile(number), bytes);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& l : panel_.DrawnLines()) texts.push_back(l.text);
        return texts;
    }
    gui::Point LinePoint(int visibleLine) const {
        return {40, visibleLine * CBitmapMemList::kLinePitch + 6};
    }

    ui::testing::ScratchFolder folder_;
    CDbUserMemFreqList bank_;
    CStatus settings_;
    FakeMainWnd owner_;
    Host host_;
    std::int64_t wallClock_ = kNow;
    CBitmapMemList panel_;
};

}  // namespace ui::lists::testing
