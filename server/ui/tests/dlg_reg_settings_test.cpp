// The server's software settings dialog: the receiver program's fields less the stream delay
// and FM de-emphasis, the AM high-pass range of the server, and what "Apply changes" hands on.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/dialog.h"
#include "platform/gui/testbench/fake_gui.h"
#include "server/ui/dlg_reg_settings.h"
#include "server/ui/main_wnd_view.h"
#include "server/ui/tests/fake_view_core.h"

namespace server::testing {
namespace {

using platform::gui::Dialog;
using platform::gui::kIdCancel;
namespace bench = platform::gui::bench;

// Builds a window over the core. Run executes the user code while the dialog is open and then
// answers Cancel, so anything in softwareApplied came from "Apply changes".
struct Session {
    FakeViewCore core;
    CMainWndView view{core, {}};
    bench::FakeGui fake;
    Session() { EXPECT_EQ(view.Create(40, 30), 1); }
    void Run(const std::function<void(Dialog&)>& user) {
        fake.runModal = [user](Dialog& d) {
            user(d);
            return kIdCancel;
        };
        view.OnSoftwareSettings();
    }
};

TEST(ServerSoftwareSettings, HasNoStreamDelayOrDeEmphasisFields) {
    Session s;
    s.Run([](Dialog& d) {
        EXPECT_EQ(d.Title(), " Software Settings");
        // These ids must have no control in this dialog. The AM high-pass edit and the waterfall
        // mode list start at their default values.
        for (int id : {1051, 1052, 1055}) EXPECT_EQ(d.Item(id), nullptr) << id;
        EXPECT_EQ(d.ItemText(kRegAmHighPass), "100");
        EXPECT_EQ(d.ListSelection(kRegWfMode), 1);
    });
}

TEST(ServerSoftwareSettings, LimitsEachEditAndReportsItsRange) {
    using V = SoftwareSettingsValues;
    // Each row types one value into one edit and clicks Apply; stored is what the core receives.
    // "4" and "501" reach the core as 5 and 500 with a box naming the range, while 5 and 500 pass
    // without one. An empty CW pitch hands on 600 and shows a box.
    const struct {
        int id;
        int V::*field;
        const char* typed;
        int stored;           // the value handed on
        const char* message;  // empty: none
    } rows[] = {
        {kRegAmHighPass, &V::AMHighPass, "5", 5, ""},
        {kRegAmHighPass, &V::AMHighPass, "500", 500, ""},
        {kRegAmHighPass, &V::AMHighPass, "4", 5, "AM High Pass Filter must be within the range (5;500)."},
        {kRegAmHighPass, &V::AMHighPass, "501", 500, "AM High Pass Filter must be within the range (5;500)."},
        {kRegAgcRiseTime, &V::AGCRiseTime_ms, "101", 100, "AGC Rise Time must be within the range (5;100)."},
        {kRegAgcThreshold, &V::AGCThreshold, "1000", 1000, ""},
        {kRegVComPort, &V::VComPort, "256", 256, ""},
        {kRegCwPitch, &V::CWPitch, "", 600, "CW Note Pitch must be within the range (300;3000)."},
    };
    for (const auto& r : rows) {
        Session s;
        s.Run([&](Dialog& d) {
            d.SetItemText(r.id, r.typed);
            d.ClickItem(kRegApplyChanges);
            // A refused value shows the one stored before again.
            if (*r.message) {
                EXPECT_EQ(d.ItemText(r.id), std::to_string(V{}.*r.field)) << r.typed;
            }
        });
        // Exactly one Apply reaches the core per row.
        ASSERT_EQ(s.core.softwareApplied.size(), 1u) << r.typed;
        EXPECT_EQ(s.core.softwareApplied[0].*r.field, r.stored) << r.typed;
        if (*r.message) {
            ASSERT_EQ(s.fake.boxes.size(), 1u) << r.typed;
            EXPECT_EQ(s.fake.boxes[0].text, r.message);
        } else {
            EXPECT_TRUE(s.fake.boxes.empty()) << r.typed;
        }
    }
}

// Apply hands on the rise time shown from the core (50) and the chosen lists (units 1, waterfall
// AGC 0). Restore defaults then sets the controls to 25 and 0 without applying, so softwareApplied
// still holds the one earlier entry.
TEST(ServerSoftwareSettings, ApplyHandsOnTheListsAndRestoreOnlyRefillsTheControls) {
    Session s;
    s.core.software.AGCRiseTime_ms = 50;
    s.Run([](Dialog& d) {
        EXPECT_EQ(d.ItemText(kRegAgcRiseTime), "50");
        d.ListSelect(kRegMkrUnits, 1);
        d.ListSelect(kRegWfAgc, 0);
        d.ClickItem(kRegApplyChanges);
        d.ClickItem(kRegRestoreDefaults);
        EXPECT_EQ(d.ItemText(kRegAgcRiseTime), "25");
        EXPECT_EQ(d.ListSelection(kRegMkrUnits), 0);
    });
    ASSERT_EQ(s.core.softwareApplied.size(), 1u);
    SoftwareSettingsValues expected;
    expected.AGCRiseTime_ms = 50;
    expected.MkrUnits = 1;
    expected.WFAgc = 0;
    EXPECT_EQ(s.core.softwareApplied[0], expected);
}

}  // namespace
}  // namespace server::testing
