// The network settings dialog: what it shows, and the checks of OK with their boxes, focus
// and rewriting.
#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <string>

#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "ui/netdlg/dlg_cli_settings.h"

namespace {

using namespace ui::netdlg;
using platform::gui::Dialog;
using platform::gui::kIdCancel;
using platform::gui::kIdOk;
namespace bench = platform::gui::bench;

// Every test starts from these values. A case's edits are applied on top of them, so the unedited
// fields stay valid and only the field under test can fail.
CliSettingsValues Stored() {
    CliSettingsValues v;
    v.port = 8014;
    v.nickname = "Listener";
    v.country = "Trento/Italy";
    v.longitude = "11.120000";
    v.latitude = "46.070000";
    v.videoRate = 80;
    return v;
}

// One submission's result: the dialog's return code, each box the fake recorded, whether the
// expected field got the focus, and the dialog's values afterwards.
struct Outcome {
    int result = kIdCancel;
    std::vector<platform::gui::MessageBoxCall> boxes;
    bool focused = false;  // the refused field had the focus
    CliSettingsValues values;
};

// Opens the dialog on the stored values, types edits, presses OK; a refusal is followed by
// Cancel once the focus has been looked at.
Outcome Submit(const std::map<int, std::string>& edits, int focusId = 0) {
    // The fake records message boxes and runs runModal in place of a modal loop. The accepted
    // cases expect kIdOk even though the lambda returns kIdCancel, so OnOK's EndDialog decides the
    // result.
    bench::FakeGui fake;
    Outcome out;
    CDlgCliSettings dialog(Stored());
    fake.runModal = [&](Dialog& d) {
        // Activates the window first; a field in an inactive window would not report having the
        // focus.
        bench::Activate(d.Widget());
        // std::map applies the edits in id order, not the order the case lists them. That does not
        // matter, because every edit is made before OK.
        for (const auto& [id, text] : edits) d.SetItemText(id, text);
        d.ClickItem(kIdOk);
        // The focus may change only after events are handled, so the check pumps events until the
        // field has it or the limit of 2000 runs out.
        if (focusId != 0) out.focused = bench::PumpUntil([&] { return d.Item(focusId)->hasFocus(); }, 2000);
        return kIdCancel;
    };
    out.result = dialog.DoModal(nullptr);
    out.boxes = fake.boxes;
    // Read even after a refusal, so a test can check that the refusal handed nothing back.
    out.values = dialog.Values();
    return out;
}

// Checks what OnInitDialog shows: numbers as decimal text, strings unchanged, and the template's
// title.
TEST(CliSettingsDialog, ShowsTheStoredValues) {
    bench::FakeGui fake;
    CDlgCliSettings dialog(Stored());
    fake.runModal = [](Dialog& d) {
        EXPECT_EQ(d.ItemText(kCliPort), "8014");
        EXPECT_EQ(d.ItemText(kCliNickname), "Listener");
        EXPECT_EQ(d.ItemText(kCliCity), "Trento/Italy");
        EXPECT_EQ(d.ItemText(kCliLongitude), "11.120000");
        EXPECT_EQ(d.ItemText(kCliLatitude), "46.070000");
        EXPECT_EQ(d.ItemText(kCliVideoRate), "80");
        EXPECT_EQ(d.Template().title, "Network Settings");
        return kIdCancel;
    };
    EXPECT_EQ(dialog.DoModal(nullptr), kIdCancel);
}

// A null message means the edits must be accepted; caption and focus are then unused.
struct Case {
    const char* what;
    std::map<int, std::string> edits;
    const char* message;  // null: accepted
    const char* caption;
    int focus;
};

// Each integer bound is tried on both sides: port 4999/5000 and 65535/65536, nickname 3/4 and
// 15/16, city 31/32, rate 9/10 and 100/101. The coordinate cases cover a value just outside the
// range, plain text and NaN.
const Case kCases[] = {
    {"port 4999", {{kCliPort, "4999"}}, "Client port must be in the range [5000..65535]", "Invalid Client Port", kCliPort},
    {"port 5000", {{kCliPort, "5000"}}, nullptr, nullptr, 0},
    {"port 65535", {{kCliPort, "65535"}}, nullptr, nullptr, 0},
    {"port 65536", {{kCliPort, "65536"}}, "Client port must be in the range [5000..65535]", "Invalid Client Port", kCliPort},
    {"port empty", {{kCliPort, ""}}, "Client port must be in the range [5000..65535]", "Invalid Client Port", kCliPort},
    {"nickname 3", {{kCliNickname, "Abc"}}, "Nickname must be at least 4 and no more than 15 chars long",
     "Invalid Nickname", kCliNickname},
    {"nickname 4", {{kCliNickname, "Abcd"}}, nullptr, nullptr, 0},
    {"nickname 15", {{kCliNickname, "Abcdefghijklmno"}}, nullptr, nullptr, 0},
    {"nickname 16", {{kCliNickname, "Abcdefghijklmnop"}}, "Nickname must be at least 4 and no more than 15 chars long",
     "Invalid Nickname", kCliNickname},
    {"city 31", {{kCliCity, std::string(31, 'c')}}, nullptr, nullptr, 0},
    {"city 32", {{kCliCity, std::string(32, 'c')}}, "City/Country must be no more than 31 chars long",
     "Invalid City/Country", kCliCity},
    {"longitude 180.5", {{kCliLongitude, "180.5"}}, "Longitude must be in the range [-180..180]", "Invalid Longitude",
     kCliLongitude},
    {"longitude text", {{kCliLongitude, "east"}}, "Longitude must be in the range [-180..180]", "Invalid Longitude",
     kCliLongitude},
    {"latitude 90.000001", {{kCliLatitude, "90.000001"}}, "Latitude must be in the range [-90..90]",
     "Invalid Latitude", kCliLatitude},
    {"latitude -91", {{kCliLatitude, "-91"}}, "Latitude must be in the range [-90..90]", "Invalid Latitude",
     kCliLatitude},
    {"latitude nan", {{kCliLatitude, "nan"}}, "Latitude must be in the range [-90..90]", "Invalid Latitude",
     kCliLatitude},
    {"rate 9", {{kCliVideoRate, "9"}}, "Video rate must be in the range [10..100%]", "Invalid Video Rate", kCliVideoRate},
    {"rate 10", {{kCliVideoRate, "10"}}, nullptr, nullptr, 0},
    {"rate 100", {{kCliVideoRate, "100"}}, nullptr, nullptr, 0},
    {"rate 101", {{kCliVideoRate, "101"}}, "Video rate must be in the range [10..100%]", "Invalid Video Rate",
     kCliVideoRate},
    // The first failure in the order of the checks is the one reported.
    {"port before nickname", {{kCliPort, "1"}, {kCliNickname, "x"}}, "Client port must be in the range [5000..65535]",
     "Invalid Client Port", kCliPort},
    {"latitude before rate", {{kCliLatitude, "99"}, {kCliVideoRate, "1"}}, "Latitude must be in the range [-90..90]",
     "Invalid Latitude", kCliLatitude},
};

TEST(CliSettingsDialog, OkChecksEachFieldInOrderWithItsBoxAndFocus) {
    for (const Case& c : kCases) {
        // The focus is waited for only on refusals; accepted cases pass 0, so Submit skips the
        // wait.
        const Outcome out = Submit(c.edits, c.message != nullptr ? c.focus : 0);
        if (c.message == nullptr) {
            EXPECT_EQ(out.result, kIdOk) << c.what;
            EXPECT_TRUE(out.boxes.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(out.result, kIdCancel) << c.what;
        // ASSERT ends the whole test, not just this case, so boxes[0] is never read from an empty
        // list.
        ASSERT_EQ(out.boxes.size(), 1u) << c.what;
        EXPECT_EQ(out.boxes[0].text, c.message) << c.what;
        EXPECT_EQ(out.boxes[0].caption, c.caption) << c.what;
        // Each refusal's box offers only an OK button.
        EXPECT_EQ(out.boxes[0].buttons, platform::gui::BoxButtons::kOk) << c.what;
        EXPECT_TRUE(out.focused) << c.what;
    }
}

// Covers edge values in one submission: an empty city, a longitude with a leading space, and a
// whole-number latitude. " 12.5" becomes "12.500000" and "-45" becomes "-45.000000", so the
// coordinates are stored padded to six decimals.
TEST(CliSettingsDialog, OkStoresTheFieldsWithCoordinatesInSixDecimals) {
    const Outcome out = Submit({{kCliPort, "9000"},
                                {kCliNickname, "Abcd"},
                                {kCliCity, ""},
                                {kCliLongitude, " 12.5"},
                                {kCliLatitude, "-45"},
                                {kCliVideoRate, "55"}});
    ASSERT_EQ(out.result, kIdOk);
    EXPECT_EQ(out.values.port, 9000);
    EXPECT_EQ(out.values.nickname, "Abcd");
    EXPECT_EQ(out.values.country, "");
    EXPECT_EQ(out.values.longitude, "12.500000");
    EXPECT_EQ(out.values.latitude, "-45.000000");
    EXPECT_EQ(out.values.videoRate, 55);
}

// The longitude passes and is rewritten in its edit before latitude 100 is refused. The edit
// therefore shows "-7.250000", while the refused latitude keeps the text as typed.
TEST(CliSettingsDialog, AValidLongitudeIsRewrittenBeforeALaterFieldIsRefused) {
    bench::FakeGui fake;
    CDlgCliSettings dialog(Stored());
    fake.runModal = [](Dialog& d) {
        d.SetItemText(kCliLongitude, "-7.25");
        d.SetItemText(kCliLatitude, "100");
        d.ClickItem(kIdOk);
        EXPECT_EQ(d.ItemText(kCliLongitude), "-7.250000");
        EXPECT_EQ(d.ItemText(kCliLatitude), "100");
        return kIdCancel;
    };
    // The refusal keeps the dialog open, so the lambda's Cancel becomes DoModal's result.
    EXPECT_EQ(dialog.DoModal(nullptr), kIdCancel);
    // Nothing is handed back from a dialog that was not accepted.
    EXPECT_EQ(dialog.Values().longitude, "11.120000");
}

}  // namespace
