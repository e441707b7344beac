// The server settings dialog: what it shows, what acts at once, and what OK and Cancel hand
// back to the window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/gui/dialog.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "server/ui/dlg_serv_settings.h"
#include "server/ui/main_wnd_view.h"
#include "server/ui/tests/fake_view_core.h"

namespace server::testing {
namespace {

using platform::gui::Dialog;
using platform::gui::kIdCancel;
using platform::gui::kIdOk;
namespace bench = platform::gui::bench;

// Mode 1 checks ADSL, and bind and directory off make their edits start disabled. passwordStored
// makes an empty password edit acceptable, and 106000000 Hz shows as "106.000000".
ServSettingsDialogValues Stored() {
    ServSettingsDialogValues v;
    v.mode = 1;
    v.nickname = "Alps";
    v.port = 8014;
    v.bindToAddress = false;
    v.bindAddress = "127.0.0.1";
    v.welcome = "Welcome";
    v.passwordStored = true;
    v.allowUnauthenticated = true;
    v.sessionTimeoutMin = 10;
    v.reconnectionMin = 5;
    v.listOnDirectory = false;
    v.domain = "rx.example.org";
    v.city = "Trento";
    v.longitude = "11.120000";
    v.latitude = "46.070000";
    v.loHz = 106000000;
    v.loAboveSignal = true;
    v.gainDb = -12.25;
    return v;
}

// Opens the server settings from the window with a stand-in user acting on the dialog.
struct ServSettingsSession {
    FakeViewCore core;
    CMainWndView view{core, {}};
    bench::FakeGui fake;
    ServSettingsSession() {
        // Set before the window opens the dialog, which copies these values in through
        // ServerSettings.
        core.server = Stored();
        EXPECT_EQ(view.Create(40, 30), 1);
    }
    // The user code runs while the dialog is open, and the run then answers Cancel; core.applied
    // records what reached the core.
    void Run(const std::function<void(Dialog&)>& user) {
        fake.runModal = [user](Dialog& d) {
            user(d);
            return kIdCancel;
        };
        view.OnServerSettings();
    }
};

// All checks are made while the dialog is open.
TEST(ServSettingsDialog, ShowsTheStoredValuesWithTheirFieldsEnabledByTheirSwitches) {
    ServSettingsSession s;
    s.Run([](Dialog& d) {
        EXPECT_EQ(d.Title(), " Tolvane Server Settings");
        EXPECT_FALSE(d.IsItemChecked(kServModeLan));
        EXPECT_TRUE(d.IsItemChecked(kServModeAdsl));
        EXPECT_EQ(d.ItemText(kServNickname), "Alps");
        EXPECT_EQ(d.ItemText(kServPort), "8014");
        EXPECT_EQ(d.ItemText(kServSessionTimeout), "10");
        EXPECT_EQ(d.ItemText(kServReconnection), "5");
        EXPECT_EQ(d.ItemText(kServLoFreq), "106.000000");
        EXPECT_TRUE(d.IsItemChecked(kServLoAbove));
        EXPECT_EQ(d.ItemText(kServGain), "-12.2");  // "%.1f" of -12.25 (binary -12.25 rounds to even)
        EXPECT_TRUE(d.IsItemChecked(kServIpFilter));
        // The password is not shown: the edit is empty, says one is stored and hides typing.
        EXPECT_EQ(d.ItemText(kServPassword), "");
        auto* pw = qobject_cast<QLineEdit*>(d.Item(kServPassword));
        ASSERT_NE(pw, nullptr);
        EXPECT_EQ(pw->placeholderText().toStdString(), CDlgServSettings::kPasswordStoredHint);
        EXPECT_EQ(pw->echoMode(), QLineEdit::Password);

        // Bind and directory start off, so their edits start disabled; clicking each box enables
        // them, and a second click on the directory box disables its edits again.
        EXPECT_FALSE(d.Item(kServBindAddress)->isEnabled());
        for (int id : {kServDomain, kServCity, kServLongitude, kServLatitude})
            EXPECT_FALSE(d.Item(id)->isEnabled()) << id;
        d.ClickItem(kServListOnDir);
        d.ClickItem(kServBindCheck);
        EXPECT_TRUE(d.Item(kServBindAddress)->isEnabled());
        for (int id : {kServDomain, kServCity, kServLongitude, kServLatitude})
            EXPECT_TRUE(d.Item(id)->isEnabled()) << id;
        d.ClickItem(kServListOnDir);
        EXPECT_FALSE(d.Item(kServCity)->isEnabled());
    });
}

// The filter box starts checked, so one click turns it off. The core records the switch at once
// and keeps it after Cancel, with nothing applied and no box shown.
TEST(ServSettingsDialog, IpFilterActsAtOnceAndStaysSoAfterCancel) {
    ServSettingsSession s;
    s.Run([&](Dialog& d) {
        d.ClickItem(kServIpFilter);  // off: the rules are dropped now
        EXPECT_EQ(s.core.filterSwitches, std::vector<bool>{false});
        d.ClickItem(kIdCancel);
    });
    EXPECT_EQ(s.core.filterSwitches, std::vector<bool>{false});
    EXPECT_TRUE(s.core.applied.empty());
    EXPECT_TRUE(s.fake.boxes.empty());
}

// The reload ticks the unchecked box again; with no note from the core, the message is the count
// alone.
TEST(ServSettingsDialog, ReloadChecksTheFilterAndReportsTheRuleCount) {
    ServSettingsSession s;
    s.core.rulesInFile = 12;
    s.Run([&](Dialog& d) {
        d.ClickItem(kServIpFilter);
        EXPECT_FALSE(d.IsItemChecked(kServIpFilter));
        d.ClickItem(kServReloadBlacklist);
        EXPECT_TRUE(d.IsItemChecked(kServIpFilter));
    });
    EXPECT_EQ(s.core.reloads, 1);
    ASSERT_EQ(s.fake.boxes.size(), 1u);
    EXPECT_EQ(s.fake.boxes[0].text, "12 rules imported.");
    EXPECT_TRUE(s.core.applied.empty());
}

// 4999 is one below the lowest accepted port. The focus is polled for up to 2000 ms, and the
// dialog must still be visible. After the fix, 5000 passes and reaches the core once.
TEST(ServSettingsDialog, RefusedOkShowsTheMessageFocusesTheFieldAndStaysOpen) {
    ServSettingsSession s;
    s.Run([&](Dialog& d) {
        bench::Activate(d.Widget());
        d.SetItemText(kServPort, "4999");
        d.ClickItem(kIdOk);
        ASSERT_EQ(s.fake.boxes.size(), 1u);
        EXPECT_EQ(s.fake.boxes[0].text, "Server port must be in the range [5000..65535]");
        EXPECT_EQ(s.fake.boxes[0].caption, "Invalid Server Port");
        EXPECT_TRUE(bench::PumpUntil([&] { return d.Item(kServPort)->hasFocus(); }, 2000));
        EXPECT_TRUE(d.Widget()->isVisible());
        d.SetItemText(kServPort, "5000");
        d.ClickItem(kIdOk);
    });
    ASSERT_EQ(s.core.applied.size(), 1u);
    EXPECT_EQ(s.core.applied[0].port, 5000);
}

// Edited fields come back parsed: 116.5 MHz as 116500000 Hz and longitude "12.5" as "12.500000".
// The LO box started checked, so one click clears it. Untouched fields such as latitude and
// session timeout keep their stored values.
TEST(ServSettingsDialog, OkHandsTheEditedValuesToTheCoreOnce) {
    ServSettingsSession s;
    s.Run([](Dialog& d) {
        d.ClickItem(kServModeGprs);
        d.SetItemText(kServNickname, "Dolomiti");
        d.SetItemText(kServPort, "9000");
        d.ClickItem(kServBindCheck);
        d.SetItemText(kServBindAddress, "10.1.2.3");
        d.SetItemText(kServPassword, "newsecret");
        d.SetItemText(kServLoFreq, "116.5");
        d.ClickItem(kServLoAbove);  // now RF > LO
        d.SetItemText(kServGain, "3.5");
        d.ClickItem(kServListOnDir);
        d.SetItemText(kServLongitude, "12.5");
        d.ClickItem(kIdOk);
    });
    ASSERT_EQ(s.core.applied.size(), 1u);
    const ServSettingsDialogValues& v = s.core.applied[0];
    EXPECT_EQ(v.mode, 2);
    EXPECT_EQ(v.nickname, "Dolomiti");
    EXPECT_EQ(v.port, 9000);
    EXPECT_TRUE(v.bindToAddress);
    EXPECT_EQ(v.bindAddress, "10.1.2.3");
    EXPECT_EQ(v.newPassword, "newsecret");
    EXPECT_EQ(v.loHz, 116500000);
    EXPECT_FALSE(v.loAboveSignal);
    EXPECT_EQ(v.gainDb, 3.5);
    EXPECT_TRUE(v.listOnDirectory);
    EXPECT_EQ(v.longitude, "12.500000");
    EXPECT_EQ(v.latitude, "46.070000");
    EXPECT_EQ(v.sessionTimeoutMin, 10);
    EXPECT_TRUE(s.fake.boxes.empty());
}

// With a password stored, the empty edit passes and newPassword reaches the core empty. Without
// one, OK is refused with an "Invalid Password" box and nothing is applied.
TEST(ServSettingsDialog, AnEmptyPasswordKeepsTheStoredOneOnlyWhenThereIsOne) {
    for (const bool stored : {true, false}) {
        ServSettingsSession s;
        s.core.server.passwordStored = stored;
        s.Run([](Dialog& d) { d.ClickItem(kIdOk); });
        EXPECT_EQ(s.core.applied.size(), stored ? 1u : 0u) << stored;
        if (stored) {
            EXPECT_EQ(s.core.applied[0].newPassword, "");
        } else {
            ASSERT_EQ(s.fake.boxes.size(), 1u);
            EXPECT_EQ(s.fake.boxes[0].caption, "Invalid Password");
        }
    }
}

// Typing and then Cancel hands nothing on: no apply, no filter switch and no reload.
TEST(ServSettingsDialog, CancelChangesNothing) {
    ServSettingsSession s;
    s.Run([](Dialog& d) {
        d.SetItemText(kServNickname, "Changed");
        d.ClickItem(kIdCancel);
    });
    EXPECT_TRUE(s.core.applied.empty());
    EXPECT_TRUE(s.core.filterSwitches.empty());
    EXPECT_EQ(s.core.reloads, 0);
}

}  // namespace
}  // namespace server::testing
