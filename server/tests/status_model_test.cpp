/*
 * Checks the formatting helpers for the status window's labels, the about-box identity built from
 * an EEPROM block, and CStatusModel's change reports. The helpers are plain functions from a
 * number to text, with an empty string for any index outside their tables. The model is built on a
 * log ring and holds labels, log lines and the identity. It reports each real change to a single
 * listener as a bit mask. The last test runs the order that matters: set a listener, make changes,
 * clear the listener, change again.
 */
#include "server/status_model.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using server::CStatusModel;
using server::StatusLabel;

// The label has a fixed width. Below 1 MHz it shows Hz / 1000 with three decimals in kHz, and from
// 1 MHz up it shows six decimals in MHz. 999999 Hz stays in kHz as 999.999, while 1000000 switches
// units. Negative values stay in kHz, and -999 keeps its sign as -0.999 even though its whole part
// is zero.
TEST(StatusLabels, FrequencyShowsKilohertzBelowOneMegahertzAndMegahertzFromIt) {
    struct Case {
        std::int64_t hz;
        const char* text;
    };
    const Case kCases[] = {
        {999999, "    999.999 kHz"},
        {1000000, "   1.000000 MHz"},
        {0, "      0.000 kHz"},
        {7050500, "   7.050500 MHz"},
        {39999999, "  39.999999 MHz"},
        {-1500, "     -1.500 kHz"},
        {-999, "     -0.999 kHz"},
    };
    // The streamed Hz value names the case that failed.
    for (const Case& c : kCases) EXPECT_EQ(server::FormatFrequencyLabel(c.hz), c.text) << c.hz;
}

TEST(StatusLabels, NamesTheDemodulatorAndTheRateAndNothingOutsideTheirTables) {
    const char* kModes[] = {"AM", "SAM", "CW", "RTTY", "USB", "LSB", "FM", "DRM", "USR"};
    for (int m = 0; m < 9; ++m) EXPECT_EQ(server::FormatDemodulatorLabel(m), kModes[m]);
    const char* kRates[] = {"125 kS/s", "250 kS/s", "500 kS/s", "1 MS/s", "2 MS/s"};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(server::FormatSampleRateLabel(r), kRates[r]);
    // Indices on both sides are checked, including the first one past each table (9 and 5), and
    // each gives an empty string.
    for (const int bad : {-1, 9, 1000}) EXPECT_EQ(server::FormatDemodulatorLabel(bad), "");
    for (const int bad : {-1, 5}) EXPECT_EQ(server::FormatSampleRateLabel(bad), "");
}

// Both helpers take seconds since the epoch and format them in UTC, so the expected texts hold
// whatever the machine's local zone is; 0 checks the epoch itself, weekday included.
TEST(StatusLabels, DateAndTimeAreUtc) {
    // 2026-12-13 04:05:06 UTC, a Sunday; and the epoch, a Thursday.
    EXPECT_EQ(server::FormatDateLabel(1797134706), "Sun 13-Dec-2026");
    EXPECT_EQ(server::FormatTimeLabel(1797134706), "04:05:06");
    EXPECT_EQ(server::FormatDateLabel(0), "Thu 01-Jan-1970");
    EXPECT_EQ(server::FormatTimeLabel(0), "00:00:00");
}

// Bytes per second times 8 over 1024, rounded to nearest: 375000 gives 2929.69, shown as 2930; 128
// gives exactly 1; 63 gives 0.49, which rounds down to 0.
TEST(StatusLabels, DataRateIsBytesTimesEightOver1024Rounded) {
    EXPECT_EQ(server::FormatDataRateLabel(375000), "2930 kbps");
    EXPECT_EQ(server::FormatDataRateLabel(0), "0 kbps");
    EXPECT_EQ(server::FormatDataRateLabel(128), "1 kbps");
    EXPECT_EQ(server::FormatDataRateLabel(63), "0 kbps");
}

// The second argument decides whether the hardware version and serial are formed at all, and the
// last one is passed straight through to the processor flag. The same block with the second
// argument false leaves both texts empty.
TEST(AboutIdentity, FollowsTheEepromBlock) {
    CDspInput::EepromBlock e = {0x39, 0x30, 0, 0, 0x04, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const auto present = server::MakeAboutIdentity(e, true, false, 0x3000A, true);
    EXPECT_EQ(present.softwareVersion, "v2.0a");
    EXPECT_EQ(present.libraryVersion, "3.10");
    EXPECT_EQ(present.hardwareVersion, "2.4");
    EXPECT_EQ(present.serialNumber, "12345-6655-4433-2211");
    EXPECT_TRUE(present.intelProcessor);

    const auto absent = server::MakeAboutIdentity(e, false, false, 0x3000A, false);
    EXPECT_EQ(absent.hardwareVersion, "");
    EXPECT_EQ(absent.serialNumber, "");
    EXPECT_FALSE(absent.intelProcessor);

    // With bytes 4 and 5 at 0xFF, the hardware text names a pre-production unit and no serial is
    // formed; a library version of 0 reads as 0.0.
    e[4] = e[5] = 0xFF;
    const auto early = server::MakeAboutIdentity(e, true, true, 0, true);
    EXPECT_EQ(early.hardwareVersion, "Pre-production unit");
    EXPECT_EQ(early.serialNumber, "");
    EXPECT_EQ(early.libraryVersion, "0.0");
}

TEST(StatusModel, TellsItsListenerOfChangesOnlyAndStopsWhenCleared) {
    server::CLogRing ring;
    CStatusModel model(ring);
    // A new model already holds initial texts in its labels before anything is set.
    EXPECT_EQ(model.Label(StatusLabel::kFrequency), "Date");
    EXPECT_EQ(model.Label(StatusLabel::kDataRate), "VCom");

    std::atomic<unsigned> heard{0};
    std::atomic<int> calls{0};
    // The counters are atomics. The listener ORs every mask it receives, so the test can see each
    // kind of change that was reported.
    model.SetListener([&](unsigned changes) {
        heard |= changes;
        ++calls;
    });
    model.SetLabel(StatusLabel::kTime, "01:02:03");
    // Setting a label to the text it already holds reports nothing, which keeps calls at 1.
    model.SetLabel(StatusLabel::kTime, "01:02:03");  // unchanged: not told
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(heard.load(), CStatusModel::kLabelsChanged);
    EXPECT_EQ(model.Labels()[static_cast<int>(StatusLabel::kTime)], "01:02:03");

    // Adding to the ring alone reports nothing; NotifyLogChanged sends the log bit, and the
    // highlight flag given to Add shows on the model's log line.
    ring.Add("line", true);
    model.NotifyLogChanged();
    model.SetIdentity({});
    EXPECT_EQ(heard.load(), CStatusModel::kLabelsChanged | CStatusModel::kLogChanged |
                                CStatusModel::kIdentityChanged);
    ASSERT_EQ(model.LogLines().size(), 1u);
    EXPECT_TRUE(model.LogLines()[0].highlight);

    model.SetListener(nullptr);
    model.SetLabel(StatusLabel::kTime, "01:02:04");
    // Calls stays at 3: one for the label, one for the log and one for the identity. The label set
    // after the listener was cleared still changes the text but calls nobody.
    EXPECT_EQ(calls.load(), 3);
}

}  // namespace
