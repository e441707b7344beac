/*
 * Drives the software settings dialog through the fake GUI bench against FakeSettingsOwner, which
 * logs every owner call as a "name value" string and owns a real control port. The RegSettings
 * fixture stores a distinct value per edit; Run then shows the dialog, lets a test act on it and
 * ends it with Close. The tests cover each edit's limits and failure boxes, the record time edits
 * during a recording, Restore then Close, the order of owner calls on Apply and the port's reopen
 * under a new number. They also cover two ways the port fails to open, the layout's geometry and
 * the template's control counts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/tests/config_home_fixture.h"
#include "ui/vcom/dlg_reg_settings.h"
#include "ui/vcom/tests/fake_vcom_owner.h"
#include "ui/vcom/tests/line_client.h"
#include "ui/vcom/vcom.h"

namespace {

using namespace ui::vcom;
using namespace ui::vcom::testing;
using platform::gui::Dialog;
using platform::gui::ShowCmd;
namespace bench = platform::gui::bench;

// Keeps the record inside the control port's fake owner, so the dialog and the port see the same
// CStatus.
class FakeSettingsOwner : public RegSettingsOwner {
public:
    // port is built from vcomOwner, which is declared first and so is constructed before it.
    FakeSettingsOwner() : port(vcomOwner) {}

    FakeVComOwner vcomOwner;
    VCom port;
    // Starts at 1, the index the first show is expected to select in the Waterfall Mode list.
    int waterfallMode = 1;
    std::vector<std::string> calls;

    CStatus& Status() override { return vcomOwner.status; }
    int GetWaterfallMode() override { return waterfallMode; }
    void SetWaterfallMode(int mode) override { waterfallMode = mode; Log("SetWaterfallMode", mode); }
    void SetFmDeemphasisTau(int us) override { Log("SetFmDeemphasisTau", us); }
    // Writes the switch into the record as the interface asks, so the next show selects it again.
    void EnableFmDeemphasis(int on) override {
        Status().FMDeEmphEnable = static_cast<std::uint8_t>(on);
        Log("EnableFmDeemphasis", on);
    }
    void SetSMeterUnits(int units) override { Log("SetSMeterUnits", units); }
    void ApplyDisplaySettings() override { calls.push_back("ApplyDisplaySettings"); }
    void SetDemodMode() override { Log("SetDemodMode", Status().DemIdx); }
    void SetAgcRiseTime(int ms) override { Log("SetAgcRiseTime", ms); }
    // Logged as a rounded integer in millionths: 7e-6 gives 7.5, which is logged as 7.
    void SetAgcThreshold(double t) override { Log("SetAgcThreshold(ppm)", static_cast<int>(t * 1e6 + 0.5)); }
    void SetAmPostAgc(int on) override { Log("SetAmPostAgc", on); }
    void SetLatency(int buffers) override { Log("SetLatency", buffers); }
    void SetWaterfallSpeed(int speed) override { Log("SetWaterfallSpeed", speed); }
    void EnableAudioDelay(int on) override { Log("EnableAudioDelay", on); }
    VCom& ControlPort() override { return port; }
    std::string_view ApplicationTitle() override { return "Tolvane V5"; }
    // Logs the strip text, "VCom On" or "VCom Off", which comes as the last call.
    void ShowPortState(std::string_view text) override { calls.push_back(std::string(text)); }

private:
    // Formats each call as "name value", for example "SetLatency 11".
    void Log(const char* name, int v) { calls.push_back(std::string(name) + " " + std::to_string(v)); }
};

// One edit of the dialog: the settings field it shows, its range, message and caption.
struct Field {
    int id;
    int CStatus::*field;
    int lo, hi;
    int previous;  // stored before the test, distinct per field where the range allows
    const char* message;
    const char* caption;
};

// In the order "Apply changes" checks them.
const Field kFields[] = {
    {kIdAgcRiseTime, &CStatus::AGCRiseTime_ms, 5, 100, 30, "AGC Rise Time must be within the range (5;100).",
     "AGC Rise Time"},
    {kIdAgcThreshold, &CStatus::AGCThreshold, 0, 1000, 7, "AGC Threshold must be within the range (0;1000).",
     "AGC Threshold"},
    {kIdAmHighPass, &CStatus::AMHighPass, 20, 500, 150,
     "AM High Pass Filter must be within the range (20;500).", "AM High Pass Filter"},
    {kIdAmPostAgc, &CStatus::AMPostAGC, 0, 1, 1, "AM Post AGC must be within the range (0;1).", "AM Post AGC"},
    {kIdAudioLatency, &CStatus::AudioLatency, 4, 20, 11, "Audio Latency must be within the range (4;20).",
     "Audio Latency"},
    {kIdCwPitch, &CStatus::CWPitch, 300, 3000, 700, "CW Note Pitch must be within the range (300;3000).",
     "CW Note Pitch"},
    {kIdFmDeEmphTau, &CStatus::FMDeEmphTau, 50, 300, 75, "Tau time (us) must be within the range (50;300).",
     "FM De-emphasis"},
    {kIdRecTime125k, &CStatus::RecTime0125K, 1, 80, 40,
     "Record Segment Length (125kS/s) must be within the range (1;80).", "Record Segment Length (125kS/s)"},
    {kIdRecTime250k, &CStatus::RecTime0250K, 1, 40, 20,
     "Record Segment Length (250kS/s) must be within the range (1;40).", "Record Segment Length (250kS/s)"},
    {kIdRecTime500k, &CStatus::RecTime0500K, 1, 20, 12,
     "Record Segment Length (500kS/s) must be within the range (1;20).", "Record Segment Length (500kS/s)"},
    {kIdRecTime1m, &CStatus::RecTime1000K, 1, 10, 6,
     "Record Segment Length (1MS/s) must be within the range (1;10).", "Record Segment Length (1MS/s)"},
    {kIdRecTime2m, &CStatus::RecTime2000K, 1, 8, 3,
     "Record Segment Length (2MS/s) must be within the range (1;8).", "Record Segment Length (2MS/s)"},
    {kIdMouseWheelReverse, &CStatus::MouseWheelReverse, 0, 1, 1,
     "Mouse Wheel Reverse must be within the range (0;1).", "Mouse Wheel Reverse"},
    {kIdRttyPitch, &CStatus::RTTYPitch, 300, 3000, 1500, "RTTY Note Pitch must be within the range (300;3000).",
     "RTTY Note Pitch"},
    {kIdVbFilterTaps, &CStatus::VBFilterTaps, 32, 512, 256, "VBF Taps must be within the range (32;512).",
     "VBF Taps"},
    {kIdVComPort, &CStatus::VComPort, 1, 256, 20, "Virtual COM Port must be within the range (1;256).",
     "Virtual COM Port"},
};

class RegSettings : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Field& f : kFields) owner_.Status().*f.field = f.previous;
        // Overrides the 20 in kFields so that the port name stays at number 10 across tests;
        // Previous mirrors this.
        owner_.Status().VComPort = 10;
    }

    // Runs the dialog: shown, then act, then ended by "Close".
    int Run(const std::function<void(Dialog&)>& act) {
        // act is captured by reference; RunSoftwareSettings runs this body before Run returns, so
        // act is still alive.
        fake_.runModal = [&](Dialog& d) {
            d.Show(ShowCmd::kShow);
            act(d);
            // Close ends the run, and the tests expect Run to return kIdCancel.
            d.ClickItem(platform::gui::kIdCancel);
            return -1;
        };
        return RunSoftwareSettings(owner_, nullptr);
    }

    // The value the record held before the test acted.
    int Previous(const Field& f) const { return f.id == kIdVComPort ? 10 : f.previous; }

    // Declared before owner_, so these are destroyed after owner_ and its port.
    platform::testing::ScopedConfigHome config_;
    ScopedRuntimeFolder runtime_;
    bench::FakeGui fake_;
    FakeSettingsOwner owner_;
};

// One input applied to every edit: text builds it, stored gives the field's expected value from
// its previous one, and message says whether each edit shows a box.
struct ValueCase {
    const char* what;
    std::function<std::string(const Field&)> text;
    std::function<int(const Field&, int previous)> stored;
    bool message;
};

TEST_F(RegSettings, EveryFieldAtItsBoundsOnePastAndEmpty) {
    // Example for AGC Rise Time (5..100, previous 30): "4" gives a box, the edit back at "30" and
    // 5 stored, while "" and "x" give a box and keep 30. The twenty-digit text lies beyond long
    // long and is still expected to store hi with a box.
    const ValueCase cases[] = {
        {"lower bound", [](const Field& f) { return std::to_string(f.lo); }, [](const Field& f, int) { return f.lo; }, false},
        {"upper bound", [](const Field& f) { return std::to_string(f.hi); }, [](const Field& f, int) { return f.hi; }, false},
        {"one below", [](const Field& f) { return std::to_string(f.lo - 1); }, [](const Field& f, int) { return f.lo; }, true},
        {"one above", [](const Field& f) { return std::to_string(f.hi + 1); }, [](const Field& f, int) { return f.hi; }, true},
        {"empty", [](const Field&) { return std::string(); }, [](const Field&, int previous) { return previous; }, true},
        {"no number", [](const Field&) { return std::string("x"); }, [](const Field&, int previous) { return previous; }, true},
        {"far above", [](const Field&) { return std::string("99999999999999999999"); },
         [](const Field& f, int) { return f.hi; }, true},
    };
    for (const ValueCase& c : cases) {
        // Restores the previous values, which the last case changed, and drops that case's boxes.
        SetUp();
        fake_.boxes.clear();
        std::vector<std::string> shown;
        EXPECT_EQ(Run([&](Dialog& d) {
                      // Each show must start from the stored values.
                      for (const Field& f : kFields) EXPECT_EQ(d.ItemText(f.id), std::to_string(Previous(f))) << f.caption;
                      for (const Field& f : kFields) d.SetItemText(f.id, c.text(f));
                      d.ClickItem(kIdApplyChanges);
                      // Edit texts after Apply: the typed text on success, or the previous value
                      // after a box.
                      for (const Field& f : kFields) shown.push_back(d.ItemText(f.id));
                  }),
                  platform::gui::kIdCancel);
        // Every field is processed, each failure with its own box, in the order checked.
        ASSERT_EQ(fake_.boxes.size(), c.message ? std::size(kFields) : 0u) << c.what;
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const Field& f = kFields[i];
            EXPECT_EQ(owner_.Status().*f.field, c.stored(f, Previous(f))) << c.what << " " << f.caption;
            EXPECT_EQ(shown[i], c.message ? std::to_string(Previous(f)) : c.text(f)) << c.what << " " << f.caption;
            if (c.message) {
                // Boxes are matched by index, so their order must follow kFields, which follows
                // the dialog's checking order.
                EXPECT_EQ(fake_.boxes[i].text, f.message) << c.what;
                EXPECT_EQ(fake_.boxes[i].caption, f.caption) << c.what;
            }
        }
    }
}

TEST_F(RegSettings, RecordTimesAreDisabledDuringARecording) {
    owner_.Status().Recording = 1;
    Run([&](Dialog& d) {
        for (int id : {kIdRecTime125k, kIdRecTime250k, kIdRecTime500k, kIdRecTime1m, kIdRecTime2m}) {
            EXPECT_FALSE(d.Item(id)->isEnabled()) << id;
        }
        EXPECT_TRUE(d.Item(kIdAgcRiseTime)->isEnabled());
        d.SetItemText(kIdAgcRiseTime, "50");
        d.ClickItem(kIdApplyChanges);
    });
    EXPECT_EQ(owner_.Status().AGCRiseTime_ms, 50);
    // The disabled edit is still applied, but it shows the stored 6, so the value does not change.
    EXPECT_EQ(owner_.Status().RecTime1000K, 6);
    owner_.Status().Recording = 0;
    // Once the recording ends, the next show enables the record time edits again.
    Run([&](Dialog& d) { EXPECT_TRUE(d.Item(kIdRecTime1m)->isEnabled()); });
}

// "Restore default values" fills only the controls; after Close the record is unchanged, no owner
// call is made and the port stays closed.
TEST_F(RegSettings, RestoreThenCloseChangesNothing) {
    const CStatus before = owner_.Status();
    Run([&](Dialog& d) {
        d.ClickItem(kIdRestoreDefaults);
        EXPECT_EQ(d.ItemText(kIdAudioLatency), "9");
        EXPECT_EQ(d.ItemText(kIdRttyPitch), "1360");
        EXPECT_EQ(d.ItemText(kIdVComPort), "10");
        EXPECT_EQ(d.ListSelection(kIdMkrLogInterval), 3);
        EXPECT_EQ(d.ListSelection(kIdWfAgc), 2);
    });
    for (const Field& f : kFields) EXPECT_EQ(owner_.Status().*f.field, before.*f.field) << f.caption;
    EXPECT_EQ(owner_.Status().MkrLogInterval, before.MkrLogInterval);
    EXPECT_TRUE(owner_.calls.empty());
    EXPECT_FALSE(owner_.port.IsOpen());
}

TEST_F(RegSettings, ApplyStoresTheListsAndReappliesEverythingThenReopensThePort) {
    CStatus& s = owner_.Status();
    s.DemIdx = 3;
    s.WFVel = 77;
    s.StrDelayEn = 1;
    // Opening the port at number 10 first makes Apply close it before opening number 12.
    ASSERT_TRUE(owner_.port.Open(VComPortName(10, "Tolvane V5")));
    Run([&](Dialog& d) {
        EXPECT_EQ(d.ListSelection(kIdWfMode), 1);
        d.ListSelect(kIdLevelBarPos, 2);
        d.ListSelect(kIdMkrUnits, 1);
        d.ListSelect(kIdMkrLogInterval, 5);
        d.ListSelect(kIdWfAgc, 0);
        d.ListSelect(kIdWfMode, 0);
        d.ListSelect(kIdStrDelay, 4);
        d.ListSelect(kIdFmDeEmphEnable, 1);
        d.SetItemText(kIdVComPort, "12");
        d.ClickItem(kIdApplyChanges);
    });
    EXPECT_EQ(s.LevelBarPos, 2);
    EXPECT_EQ(s.MkrUnits, 1);
    EXPECT_EQ(s.MkrLogInterval, 5);
    EXPECT_EQ(s.WFAgc, 0);
    EXPECT_EQ(s.StrDelayIdx, 4);
    EXPECT_EQ(s.FMDeEmphEnable, 1);
    // The waterfall mode comes first, from the list loop; the other calls follow OnApplyChanges in
    // order, with the strip text last. The values are the ones stored in SetUp, such as latency 11
    // and rise time 30.
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{
                                "SetWaterfallMode 0", "SetFmDeemphasisTau 75", "EnableFmDeemphasis 1",
                                "SetSMeterUnits 1", "ApplyDisplaySettings", "SetDemodMode 3", "SetAgcRiseTime 30",
                                "SetAgcThreshold(ppm) 7", "SetAmPostAgc 1", "SetLatency 11",
                                "SetWaterfallSpeed 77", "EnableAudioDelay 1", "VCom On"}));
    // Reopening under number 12 leaves no link for 10 and one link for 12.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(runtime_.Path() / "tolvane-vcom10")));
    EXPECT_TRUE(std::filesystem::is_symlink(runtime_.Path() / "tolvane-vcom12"));
    // One reader after the close and reopen, not two.
    EXPECT_EQ(VCom::LiveReaders(), 1);

    // The next show starts from what was stored.
    Run([&](Dialog& d) {
        EXPECT_EQ(d.ItemText(kIdVComPort), "12");
        EXPECT_EQ(d.ListSelection(kIdFmDeEmphEnable), 1);
        EXPECT_EQ(d.ListSelection(kIdWfMode), 0);
    });
    // Closed here so that no reader outlives the test.
    owner_.port.Close();
}

TEST_F(RegSettings, APortThatCannotOpenShowsOffWithoutAMessage) {
    // Without a runtime directory the port cannot open: the strip shows off and no box appears.
    unsetenv("XDG_RUNTIME_DIR");
    Run([&](Dialog& d) { d.ClickItem(kIdApplyChanges); });
    EXPECT_EQ(owner_.calls.back(), "VCom Off");
    EXPECT_TRUE(fake_.boxes.empty());
    EXPECT_FALSE(owner_.port.IsOpen());
}

// A name the port cannot take, here a FIFO under the link's name, turns the port off with a
// box that says why; the FIFO stays.
TEST_F(RegSettings, APortWhoseNameIsTakenShowsOffAndSaysWhy) {
    const std::filesystem::path link = runtime_.Path() / "tolvane-vcom10";
    // Creates the FIFO where the port's link for number 10 would go.
    ASSERT_EQ(mkfifo(link.c_str(), 0600), 0);
    Run([&](Dialog& d) { d.ClickItem(kIdApplyChanges); });
    EXPECT_EQ(owner_.calls.back(), "VCom Off");
    EXPECT_FALSE(owner_.port.IsOpen());
    ASSERT_EQ(fake_.boxes.size(), 1u);
    EXPECT_EQ(fake_.boxes[0].text, std::string(VCom::kOpenFailedText) + link.string() +
                                       " is taken by a FIFO, which is left as it is");
    EXPECT_EQ(fake_.boxes[0].caption, "Vcom");
    EXPECT_TRUE(std::filesystem::is_fifo(link));
}

// Checks every direct child of the dialog: wide enough for its text, inside the dialog and
// overlapping no other child.
TEST_F(RegSettings, EveryTextIsShownWholeAndNoControlsOverlap) {
    int checked = 0;
    Run([&](Dialog& d) {
        QWidget* dialog = d.Widget();
        const QList<QWidget*> children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* c : children) {
            const QRect g = c->geometry();
            std::string text;
            int need = 0;
            if (auto* l = qobject_cast<QLabel*>(c)) {
                text = l->text().toStdString();
                need = l->sizeHint().width();
            } else if (auto* b = qobject_cast<QComboBox*>(c)) {
                // The last entry is used only to name the combo in failure output.
                text = b->itemText(b->count() - 1).toStdString();
                need = b->sizeHint().width();  // its longest entry beside the arrow
            } else if (auto* p = qobject_cast<QPushButton*>(c)) {
                text = p->text().toStdString();
                // Buttons are measured by their text advance alone, without margins.
                need = p->fontMetrics().horizontalAdvance(p->text());
            }
            EXPECT_GE(g.width(), need) << text;
            EXPECT_TRUE(dialog->rect().contains(g)) << text;
            for (QWidget* o : children) {
                if (o == c) continue;
                EXPECT_FALSE(g.intersects(o->geometry())) << text;
            }
            ++checked;
        }
    });
    EXPECT_EQ(checked, 3 * 23 + 4);  // label, control and range of each field, the note and three buttons
}

// Expects sixteen edits, all digits-only, and seven drop lists, with the entries of two lists
// checked exactly.
TEST(RegSettingsTemplate, HasEveryControlWithItsListEntries) {
    const platform::gui::DialogTemplate t = RegSettingsTemplate();
    EXPECT_EQ(t.title, " Software Settings");
    int edits = 0;
    int lists = 0;
    for (const auto& c : t.controls) {
        if (c.kind == platform::gui::DlgKind::kEdit) {
            ++edits;
            EXPECT_TRUE(c.flags & platform::gui::kDlgDigitsOnly) << c.id;
        }
        if (c.kind == platform::gui::DlgKind::kDropList) ++lists;
        if (c.id == kIdMkrLogInterval) {
            EXPECT_EQ(c.items, (std::vector<std::string>{"0.1", "0.2", "0.5", "1.0", "2.0", "5.0"}));
        }
        if (c.id == kIdWfMode) {
            EXPECT_EQ(c.items, (std::vector<std::string>{"Legacy", "v2.1h"}));
        }
    }
    EXPECT_EQ(edits, 16);
    EXPECT_EQ(lists, 7);
}

}  // namespace
