/*
 * Tests the text command protocol between a client and a server. A client-side CCmdTable with
 * CCmdForAcqBoard and CCmdForTolvaneDsp senders writes each call as "object$id$arguments=" through
 * a recording link. A server-side table takes the same text, without the '=', and dispatches it to
 * handlers that drive recording fakes. Tables builds both sides in the same order, so the object
 * numbers in the texts agree. The tests cover each command's round trip, independence from the
 * locale, numbering by registration order, six-decimal and millisecond formatting, refusal of
 * malformed texts, argument limits, and a table that has no controller.
 */
#include "engine/net/cmd_table.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/net/cmd_args.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/receiver/tests/fake_dsp_input.h"

namespace {

using Calls = std::vector<std::string>;

// Keeps the commands the client's table sends.
class RecordingLink : public ICmdLink {
public:
    // Reports success for every send so the senders go on normally; the text is kept whole,
    // trailing '=' included.
    int SendCommand(std::string_view text) override {
        sent.emplace_back(text);
        return 1;
    }
    std::vector<std::string> sent;
};

// The client's table (senders only) and the server's (handlers on recording fakes), both
// built in the programs' order: board first.
struct Tables {
    // The client side: each sender has a null controller, so all it does is write text to the
    // link.
    RecordingLink link;
    // Registration order gives the numbers: the board added first is object 0 and the DSP object
    // 1, the leading number of every text below.
    CCmdTable client{&link};
    CCmdForAcqBoard clientBoard{&client, nullptr};
    CCmdForTolvaneDsp clientDsp{&client, nullptr};

    // The server side: the fake controller holds the settings and the fake input, so a handler's
    // effects appear in both logs and in the settings.
    CStatus settings;
    CFakeDspInput input;
    CFakeTolvaneDsp dsp{&settings, &input};
    // Built without a link; this table is only used to receive.
    CCmdTable server;
    CCmdForAcqBoard serverBoard{&server, &dsp};
    CCmdForTolvaneDsp serverDsp{&server, &dsp};

    // Dispatches a text and returns the result; the calls land in the fakes' logs.
    int Dispatch(std::string_view text) { return server.Dispatch(text); }
    // Input calls first, then controller calls, the order Command::calls is written in; any
    // interleaving between the two logs is not kept.
    Calls AllCalls() const {
        Calls c = input.log.Calls();
        const Calls d = dsp.log.Calls();
        c.insert(c.end(), d.begin(), d.end());
        return c;
    }
};

// Rounds through float so that expectations for single-precision handler arguments match exactly;
// for example 0.1 becomes 0.100000001490116119384765625.
double Single(double v) { return static_cast<float>(v); }

// One row of the round trip: the sender call, the exact text it must write, and the calls the
// server's handler must then make.
struct Command {
    const char* name;
    std::function<void(Tables&)> send;
    const char* text;
    Calls calls;  // on the input, then on the controller
};

std::vector<Command> AllCommands() {
    using T = Tables;
    // Board ids run 0..4 and DSP ids 0..43. The handlers may convert a value: SetAdcClock sends Hz
    // and the handler gets 80000123 * 0.001 kHz, and 0.2509 s goes out as 250 ms.
    // SetStreamDelayEnable 5 arrives as 1, and SetModeShift reaches SetOutputShift. Spectrum
    // commands are wrapped in lock and unlock.
    return {
        {"SetAttenuator",
         [](T& t) { t.clientBoard.SetAttenuator(3); },
         "0$0$3=",
         {CallText("SetAttenuator", 3)}},
        {"SetPreselector",
         [](T& t) { t.clientBoard.SetPreselector(1); },
         "0$1$1=",
         {CallText("SetPreselector", 1)}},
        {"ApplyFrequency",
         [](T& t) { t.clientBoard.ApplyFrequency(); },
         "0$2$=",
         {CallText("ApplyFrequency")}},
        {"SetAdcOptions",
         [](T& t) { t.clientBoard.SetAdcOptions(1, 0); },
         "0$3$1$0=",
         {CallText("SetAdcFlags", 1, 0)}},
        {"SetAdcClock",
         [](T& t) { t.clientBoard.SetAdcClock(80000123); },
         "0$4$80000123=",
         {CallText("SetAdcClock", 80000123 * 0.001)}},

        {"SetDemodulator",
         [](T& t) { t.clientDsp.SetDemodulator(8); },
         "1$0$8=",
         {CallText("SetDemodulator", 8)}},
        {"SetBandwidthIndex",
         [](T& t) { t.clientDsp.SetBandwidthIndex(3); },
         "1$1$3=",
         {CallText("SetBandwidthIndex", 3)}},
        {"SetNotchEnable",
         [](T& t) { t.clientDsp.SetNotchEnable(1); },
         "1$2$1=",
         {CallText("SetNotchEnable", 1)}},
        {"SetNotchFrequency",
         [](T& t) { t.clientDsp.SetNotchFrequency(-0.125); },
         "1$3$-0.125000=",
         {CallText("SetNotchFrequency", -0.125)}},
        {"SetNotchWidth",
         [](T& t) { t.clientDsp.SetNotchWidth(0.0015); },
         "1$4$0.001500=",
         {CallText("SetNotchWidth", 0.0015)}},
        {"SetAmRejectLevel",
         [](T& t) { t.clientDsp.SetAmRejectLevel(0.1); },
         "1$5$0.100000=",
         {CallText("SetAmRejectLevel", 0.1)}},
        {"SetAmRejectEnable",
         [](T& t) { t.clientDsp.SetAmRejectEnable(1); },
         "1$6$1=",
         {CallText("SetAmRejectEnable", 1)}},
        {"SetAfcEnable",
         [](T& t) { t.clientDsp.SetAfcEnable(0); },
         "1$7$0=",
         {CallText("SetAfcEnable", 0)}},
        {"SetAutoNotch",
         [](T& t) { t.clientDsp.SetAutoNotch(1); },
         "1$8$1=",
         {CallText("SetAutoNotch", 1)}},
        {"SetCwPeak", [](T& t) { t.clientDsp.SetCwPeak(1); }, "1$9$1=", {CallText("SetCwPeak", 1)}},
        {"SetAutoNotchGain",
         [](T& t) { t.clientDsp.SetAutoNotchGain(-2.5); },
         "1$10$-2.500000=",
         {CallText("SetAutoNotchGain", -2.5)}},
        {"SetCwPeakGain",
         [](T& t) { t.clientDsp.SetCwPeakGain(-2.25); },
         "1$11$-2.250000=",
         {CallText("SetCwPeakGain", -2.25)}},
        {"SetSpectrumSource",
         [](T& t) { t.clientDsp.SetSpectrumSource(1); },
         "1$12$1=",
         {CallText("SetSpectrumSource", 1)}},
        {"SetAgcThreshold",
         [](T& t) { t.clientDsp.SetAgcThreshold(0.000123); },
         "1$13$0.000123=",
         {CallText("SetAgcThreshold", Single(0.000123))}},
        {"SetMuteAbove",
         [](T& t) { t.clientDsp.SetMuteAbove(1, -73); },
         "1$14$1$-73=",
         {CallText("SetMuteAbove", 1, -73)}},
        {"SetSquelch",
         [](T& t) { t.clientDsp.SetSquelch(1, -110); },
         "1$15$1$-110=",
         {CallText("SetSquelch", 1, -110)}},
        {"SetAgcRiseTime",
         [](T& t) { t.clientDsp.SetAgcRiseTime(25); },
         "1$16$25=",
         {CallText("SetAgcRiseTime", 25)}},
        {"ResetAgc", [](T& t) { t.clientDsp.ResetAgc(); }, "1$17$=", {CallText("ResetAgc")}},
        {"SetAmPostAgc",
         [](T& t) { t.clientDsp.SetAmPostAgc(1); },
         "1$18$1=",
         {CallText("SetAmPostAgc", 1)}},
        {"SetAgcDrakeMode",
         [](T& t) { t.clientDsp.SetAgcDrakeMode(1); },
         "1$19$1=",
         {CallText("SetAgcDrakeMode", 1)}},
        {"SetNoiseBlanker",
         [](T& t) { t.clientDsp.SetNoiseBlanker(2, 1); },
         "1$20$2$1=",
         {CallText("SetNoiseBlanker", 2, 1)}},
        {"SetNoiseBlankerLevel",
         [](T& t) { t.clientDsp.SetNoiseBlankerLevel(-140); },
         "1$21$-140=",
         {CallText("SetNoiseBlankerLevel", -140)}},
        {"SetFrequencyOffset",
         [](T& t) { t.clientDsp.SetFrequencyOffset(-12345); },
         "1$22$-12345=",
         {CallText("SetFrequencyOffset", -12345)}},
        {"SetInputValue",
         [](T& t) { t.clientDsp.SetInputValue(7); },
         "1$23$7=",
         {CallText("SetInputValue", 7)}},
        {"SetTuneMode",
         [](T& t) { t.clientDsp.SetTuneMode(1); },
         "1$24$1=",
         {CallText("SetTuneMode", 1)}},
        // The fake runs the base SetFrequency, which clamps through the input.
        {"SetFrequency",
         [](T& t) { t.clientDsp.SetFrequency(7100000); },
         "1$25$7100000=",
         {CallText("ClampFrequency", 7100000), CallText("SetFrequency", 7100000)}},
        {"ResetDemodulator",
         [](T& t) { t.clientDsp.ResetDemodulator(); },
         "1$26$=",
         {CallText("ResetDemodulator")}},
        {"SetMainFFTSize",
         [](T& t) { t.clientDsp.SetMainFFTSize(16384, 2, 1024); },
         "1$27$16384$2$1024=",
         {CallText("LockMainSpectrum"), CallText("SetMainFFTSize", 16384, 2, 1024),
          CallText("UnlockMainSpectrum")}},
        {"SetMainSpectrumInterval",
         [](T& t) { t.clientDsp.SetMainSpectrumInterval(0.2509); },
         "1$28$250=",
         {CallText("LockMainSpectrum"), CallText("SetMainSpectrumInterval", 250 * 0.001),
          CallText("UnlockMainSpectrum")}},
        {"SetMainSpectrumRatio",
         [](T& t) { t.clientDsp.SetMainSpectrumRatio(0.25); },
         "1$29$0.250000=",
         {CallText("LockMainSpectrum"), CallText("SetMainSpectrumRatio", 0.25),
          CallText("UnlockMainSpectrum")}},
        {"SetSecFFTSize",
         [](T& t) { t.clientDsp.SetSecFFTSize(2048, 4); },
         "1$30$2048$4=",
         {CallText("LockSecSpectrum"), CallText("SetSecFFTSize", 2048, 4),
          CallText("UnlockSecSpectrum")}},
        {"SetSecSpectrumInterval",
         [](T& t) { t.clientDsp.SetSecSpectrumInterval(0.1); },
         "1$31$100=",
         {CallText("LockSecSpectrum"), CallText("SetSecSpectrumInterval", 100 * 0.001),
          CallText("UnlockSecSpectrum")}},
        {"SetMainAveraging",
         [](T& t) { t.clientDsp.SetMainAveraging(50); },
         "1$32$50=",
         {CallText("SetMainAveraging", 50)}},
        {"SetSecAveraging",
         [](T& t) { t.clientDsp.SetSecAveraging(0); },
         "1$33$0=",
         {CallText("SetSecAveraging", 0)}},
        {"KeepAlive", [](T& t) { t.clientDsp.KeepAlive(); }, "1$34$=", {CallText("KeepAlive")}},
        {"SetPassband",
         [](T& t) { t.clientDsp.SetPassband(-0.1, 0.2); },
         "1$35$-0.100000$0.200000=",
         {CallText("SetPassband", Single(-0.1), Single(0.2))}},
        {"SetModeShift",
         [](T& t) { t.clientDsp.SetModeShift(1500, 1); },
         "1$36$1500$1=",
         {CallText("SetOutputShift", 1500, 1)}},
        {"SetSampleRate",
         [](T& t) { t.clientDsp.SetSampleRate(4); },
         "1$37$4=",
         {CallText("SetSampleRate", 4)}},
        {"SetAgcMode",
         [](T& t) { t.clientDsp.SetAgcMode(2); },
         "1$38$2=",
         {CallText("SetAgcMode", 2)}},
        {"SetSmeterMode",
         [](T& t) { t.clientDsp.SetSmeterMode(1); },
         "1$39$1=",
         {CallText("SetSmeterMode", 1)}},
        {"SetStreamDelayEnable",
         [](T& t) { t.clientDsp.SetStreamDelayEnable(5); },
         "1$40$5=",
         {CallText("SetStreamDelayEnable", 1)}},
        {"SetStreamDelayIndex",
         [](T& t) { t.clientDsp.SetStreamDelayIndex(5); },
         "1$41$5=",
         {CallText("SetStreamDelayIndex", 5)}},
        {"SetFmDeemphasis",
         [](T& t) { t.clientDsp.SetFmDeemphasis(75); },
         "1$42$75=",
         {CallText("SetFmDeemphasis", 75)}},
        {"SetMainSpectrumZoom",
         [](T& t) { t.clientDsp.SetMainSpectrumZoom(8); },
         "1$43$8=",
         {CallText("LockMainSpectrum"), CallText("SetMainSpectrumZoom", 8),
          CallText("UnlockMainSpectrum")}},
    };
}

// Every sender's text, then the same text through the server's table to the fakes.
void ExpectEveryCommandRoundTrips() {
    const auto commands = AllCommands();
    // 5 board rows plus 44 DSP rows; the count catches a command added to or dropped from the
    // table without a row here.
    ASSERT_EQ(commands.size(), 49u);
    for (const auto& c : commands) {
        // Fresh Tables for each command, so the link and the logs hold only this command's
        // effects.
        Tables t;
        c.send(t);
        ASSERT_EQ(t.link.sent.size(), 1u) << c.name;
        const std::string& text = t.link.sent[0];
        EXPECT_EQ(text, c.text) << c.name;
        // The sender ends each text with '='. It is cut off before Dispatch because the server's
        // Dispatch takes the bare text.
        ASSERT_EQ(text.back(), '=') << c.name;
        // 1 means the text was parsed, checked and applied.
        EXPECT_EQ(t.Dispatch(std::string_view(text).substr(0, text.size() - 1)), 1) << c.name;
        EXPECT_EQ(t.AllCalls(), c.calls) << c.name;
    }
}

TEST(CCmdTable, EverySenderWritesItsTextAndEveryCommandReachesTheSameOperation) {
    ExpectEveryCommandRoundTrips();
}

// A decimal comma, as a GUI toolkit may set for the whole program.
class CommaDecimal : public std::numpunct<char> {
protected:
    // Decimal comma with dot grouping: through a stream imbued with this facet, 1234.5 would print
    // as "1.234,5".
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(CCmdTable, RoundTripsUnchangedUnderACommaDecimalLocale) {
    // std::locale::global returns the locale it replaces, kept here for the restore at the end;
    // the new locale owns the facet.
    const std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // The C library's own numeric locale as well, where one with a comma is installed.
    const std::string cBefore = std::setlocale(LC_NUMERIC, nullptr);
    bool cComma = false;
    // The names are tried in turn and the first one installed is kept; if none is installed, only
    // the C++ global locale is changed.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "it_IT.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            cComma = true;
            break;
        }
    }
    if (cComma) {
        char buffer[16];
        // snprintf follows LC_NUMERIC, so 0.1 prints as "0,100000" here, while the round trip
        // below must still send "0.100000".
        std::snprintf(buffer, sizeof buffer, "%f", 0.1);
        EXPECT_STREQ(buffer, "0,100000") << "the C locale should now write a comma";
    }
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');

    // The same expectations as the plain test: the texts must be byte-identical, so neither
    // formatting nor parsing may follow either locale.
    ExpectEveryCommandRoundTrips();

    // The C locale and the C++ global locale are restored in the reverse order of their change.
    std::setlocale(LC_NUMERIC, cBefore.c_str());
    std::locale::global(before);
}

TEST(CCmdTable, NumbersObjectsByTheOrderTheyAreAddedIn) {
    RecordingLink link;
    CCmdTable table(&link);
    // The number follows registration, not the kind of object: the DSP added first is 0 here, so
    // its KeepAlive goes out as "0$34$=".
    CCmdForTolvaneDsp dsp(&table, nullptr);  // added first this time
    CCmdForAcqBoard board(&table, nullptr);
    EXPECT_EQ(dsp.Number(), 0);
    EXPECT_EQ(board.Number(), 1);
    dsp.KeepAlive();
    board.ApplyFrequency();
    EXPECT_EQ(link.sent, (std::vector<std::string>{"0$34$=", "1$2$="}));

    CCmdTable full;
    std::vector<std::unique_ptr<CCmdForAcqBoard>> objects;
    // kMaxObjects registrations get consecutive numbers from 0.
    for (int i = 0; i < CCmdTable::kMaxObjects; ++i) {
        objects.push_back(std::make_unique<CCmdForAcqBoard>(&full, nullptr));
        EXPECT_EQ(objects.back()->Number(), i);
    }
    // One past the limit gets number -1 and is not counted.
    CCmdForAcqBoard ninth(&full, nullptr);
    EXPECT_EQ(ninth.Number(), -1);
    EXPECT_EQ(full.Count(), CCmdTable::kMaxObjects);
}

TEST(CCmdTable, SendsRealsWithSixDecimals) {
    Tables t;
    // Six decimals, rounded: 0.0000004 gives "0.000000", -0.0000006 gives "-0.000001", and 1234.5
    // gives "1234.500000".
    t.clientDsp.SetNotchFrequency(0.0000004);
    t.clientDsp.SetNotchFrequency(1234.5);
    t.clientDsp.SetNotchFrequency(-0.0000006);
    EXPECT_EQ(t.link.sent,
              (std::vector<std::string>{"1$3$0.000000=", "1$3$1234.500000=", "1$3$-0.000001="}));
}

TEST(CCmdTable, SendsIntervalsAsWholeMillisecondsWithoutOverflow) {
    Tables t;
    // Seconds become whole milliseconds and the fraction is dropped: 0.0009 s is 0.9 ms and is
    // sent as 0. Values beyond int saturate, so 1e12 s goes out as 2147483647 and -1e12 s as
    // -2147483648.
    t.clientDsp.SetMainSpectrumInterval(0.0009);
    t.clientDsp.SetSecSpectrumInterval(1e12);
    t.clientDsp.SetMainSpectrumInterval(-1e12);
    EXPECT_EQ(t.link.sent,
              (std::vector<std::string>{"1$28$0=", "1$31$2147483647=", "1$28$-2147483648="}));
}

// A text as received, without '=', the result Dispatch must return, and the calls it must cause.
struct DispatchCase {
    const char* text;
    int result;
    Calls calls;
};

void ExpectDispatches(const DispatchCase* cases, std::size_t n) {
    // Fresh Tables for each case, so the calls of a refused text are checked against empty logs.
    for (std::size_t i = 0; i < n; ++i) {
        const auto& c = cases[i];
        Tables t;
        EXPECT_EQ(t.Dispatch(c.text), c.result) << c.text;
        EXPECT_EQ(t.AllCalls(), c.calls) << c.text;
    }
}

TEST(CCmdTable, HandlesTheReceivedTextsAsTheServerMust) {
    // An id past the object's range or an unknown object number, negative ones included, is
    // refused with no call. SetMainFFTSize with two arguments is accepted and its point count is
    // filled with 822. The '$' after the id is needed even for a command without arguments, and
    // handlers without arguments ignore what follows.
    const DispatchCase cases[] = {
        {"1$44$0", 0, {}},  // id beyond 43
        {"0$5$1", 0, {}},   // board id beyond 4
        {"2$0$1", 0, {}},   // no object 2
        {"-1$0$1", 0, {}},
        {"1$27$1024$1",
         1,
         {CallText("LockMainSpectrum"), CallText("SetMainFFTSize", 1024, 1, 822),
          CallText("UnlockMainSpectrum")}},
        {"1$14$1", 0, {}},  // second argument missing
        {"1$3$0.25", 1, {CallText("SetNotchFrequency", 0.25)}},
        {"1$35$0.1$0.2", 1, {CallText("SetPassband", Single(0.1), Single(0.2))}},
        {"1$34", 0, {}},  // no "$" after the id
        {"1$34$", 1, {CallText("KeepAlive")}},
        {"1$34$anything", 1, {CallText("KeepAlive")}},  // handlers without arguments ignore them
        {"0$0$2", 1, {CallText("SetAttenuator", 2)}},
    };
    ExpectDispatches(cases, std::size(cases));
    // A separate Tables, because the board handlers also store the attenuator index and the
    // preselector in the settings, checked after the two dispatches.
    Tables t;
    t.Dispatch("0$0$2");
    t.Dispatch("0$1$1");
    EXPECT_EQ(t.settings.AttenuatorIdx, 2);
    EXPECT_EQ(t.settings.Preselector, 1);
}

TEST(CCmdTable, RefusesGarbageEmptyAndOverLongArguments) {
    // Integers must be plain digits with an optional leading minus: no space, no plus, no
    // fraction, no trailing letters, nothing beyond int. Reals refuse a comma, nan, inf, overflow
    // to infinity, trailing text and, for a single-precision argument, 1e39. Any arguments missing
    // or extra are refused. A long run of leading zeros still parses, as does a real as small as
    // 1e-78.
    const DispatchCase cases[] = {
        {"", 0, {}},
        {"$", 0, {}},
        {"1$", 0, {}},
        {"1$$1", 0, {}},
        {"x$0$1", 0, {}},
        {"1x$0$1", 0, {}},
        {"1$0x$1", 0, {}},
        {"1$0$", 0, {}},
        {"1$0$12abc", 0, {}},
        {"1$0$ 1", 0, {}},
        {"1$0$+1", 0, {}},
        {"1$0$1.0", 0, {}},
        {"1$0$1$2", 0, {}},  // one argument too many
        {"1$14$1$2$3", 0, {}},
        {"1$14$$2", 0, {}},
        {"1$25$99999999999999999999", 0, {}},  // beyond int: refused, not undefined
        {"1$25$-2147483649", 0, {}},
        {"1$3$", 0, {}},
        {"1$3$0,5", 0, {}},  // a decimal comma is no number here
        {"1$3$nan", 0, {}},
        {"1$3$inf", 0, {}},
        {"1$3$1e999", 0, {}},
        {"1$3$0.5x", 0, {}},
        {"1$13$1e39", 0, {}},  // beyond single precision
        {"1$35$0.1$", 0, {}},
        {"1$35$0.1$0.2$0.3", 0, {}},
        {"1$27$1024$1$822$5", 0, {}},
        {"1$22$00000000000000000000000000000000000000000000000000000000000000000000000001",
         1,
         {CallText("SetFrequencyOffset", 1)}},
        {"1$3$0.000000000000000000000000000000000000000000000000000000000000000000000000000001",
         1,
         {CallText("SetNotchFrequency", 1e-78)}},
    };
    ExpectDispatches(cases, std::size(cases));
}

// Every argument of every command that has one, at both ends of its range and one step
// outside them (the ranges of the receiver program's controls and of the settings load).
TEST(CCmdTable, ChecksEveryArgumentAtBothEndsOfItsRangeAndOneStepOutside) {
    // The value under test goes between prefix and suffix; the suffix fills the other arguments
    // with valid values.
    struct Limit {
        const char* prefix;  // the command up to the value
        const char* suffix;  // what follows it
        std::vector<std::string> good, bad;
    };
    // On/off arguments accept only 0 and 1; -1 and 2 must be refused.
    const std::vector<std::string> onOff = {"0", "1"};
    const std::vector<std::string> notOnOff = {"-1", "2"};
    // SetAdcClock takes 72..88 MHz in Hz. FFT sizes must lie in range and non-powers such as 1023
    // and 3000 are refused; the point count may not exceed the size. Averaging accepts 0 or
    // 50..800. The passband edges stay within +-0.5 and the low edge strictly below the high one:
    // with high 0.5, a low of 0.5 is refused. Full-range int arguments have no bad values.
    const Limit limits[] = {
        {"0$0$", "", {"0", "3"}, {"-1", "4"}},
        {"0$1$", "", onOff, notOnOff},
        {"0$3$", "$0", onOff, notOnOff},
        {"0$3$0$", "", onOff, notOnOff},
        {"0$4$", "", {"72000000", "88000000"}, {"71999999", "88000001"}},
        {"1$0$", "", {"0", "8"}, {"-1", "9"}},
        {"1$1$", "", {"0", "6"}, {"-1", "7"}},
        {"1$2$", "", onOff, notOnOff},
        {"1$3$", "", {"-0.5", "0.5"}, {"-0.500001", "0.500001"}},
        {"1$4$", "", {"0.000001", "0.499"}, {"0", "0.499001"}},
        {"1$5$", "", {"-0.5", "0.5"}, {"-0.500001", "0.500001"}},
        {"1$6$", "", onOff, notOnOff},
        {"1$7$", "", onOff, notOnOff},
        {"1$8$", "", onOff, notOnOff},
        {"1$9$", "", onOff, notOnOff},
        {"1$10$", "", {"-3", "-0.2"}, {"-3.000001", "-0.199999"}},
        {"1$11$", "", {"-4", "-1"}, {"-4.000001", "-0.999999"}},
        {"1$12$", "", onOff, notOnOff},
        {"1$13$", "", {"0", "0.001000"}, {"-0.000001", "0.001001"}},
        {"1$14$", "$-73", onOff, notOnOff},
        {"1$14$1$", "", {"-150", "0"}, {"-151", "1"}},
        {"1$15$", "$-110", onOff, notOnOff},
        {"1$15$1$", "", {"-150", "0"}, {"-151", "1"}},
        {"1$16$", "", {"5", "100"}, {"4", "101"}},
        {"1$18$", "", onOff, notOnOff},
        {"1$19$", "", onOff, notOnOff},
        {"1$20$", "$1", {"0", "2"}, {"-1", "3"}},
        {"1$20$0$", "", onOff, notOnOff},
        {"1$21$", "", {"-200", "-50"}, {"-201", "-49"}},
        {"1$22$", "", {"-2000000", "2000000"}, {"-2000001", "2000001"}},
        {"1$23$", "", {"-2147483648", "2147483647"}, {}},
        {"1$24$", "", onOff, notOnOff},
        {"1$25$", "", {"-40000000", "1000000000"}, {"-40000001", "1000000001"}},
        {"1$27$", "$1$73", {"1024", "262144"}, {"512", "524288", "1023", "3000"}},
        {"1$27$4096$", "$73", {"1", "2", "4"}, {"0", "3", "8"}},
        {"1$27$4096$1$", "", {"73", "4094"}, {"72", "4095"}},
        {"1$27$1024$1$", "", {"1024"}, {"1025"}},  // no more points than the transform gives
        {"1$28$", "", {"1", "1000"}, {"0", "1001"}},
        {"1$29$", "", {"1", "0.000001"}, {"0", "1.000001", "-0.5"}},
        {"1$30$", "$1", {"256", "8192"}, {"128", "16384", "257"}},
        {"1$30$256$", "", {"1", "2", "4"}, {"0", "3", "8"}},
        {"1$31$", "", {"1", "1000"}, {"0", "1001"}},
        {"1$32$", "", {"0", "50", "800"}, {"-1", "1", "49", "801"}},
        {"1$33$", "", {"0", "50", "800"}, {"-1", "1", "49", "801"}},
        {"1$35$", "$0.5", {"-0.5", "0.499999"}, {"-0.500001", "0.5"}},
        {"1$35$-0.5$", "", {"-0.499999", "0.5"}, {"-0.5", "0.500001"}},
        {"1$36$", "$1", {"-15625", "15625"}, {"-15626", "15626"}},
        {"1$36$1500$", "", onOff, notOnOff},
        {"1$37$", "", {"0", "4"}, {"-1", "5"}},
        {"1$38$", "", {"0", "3"}, {"-1", "4"}},
        {"1$39$", "", onOff, notOnOff},
        {"1$40$", "", {"-2147483648", "2147483647"}, {}},
        {"1$41$", "", {"0", "5"}, {"-1", "6"}},
        {"1$42$", "", {"0", "300"}, {"-1", "301"}},
        {"1$43$", "", {"0", "8"}, {"-1", "9"}},
    };
    for (const auto& l : limits) {
        for (const auto& v : l.good) {
            Tables t;
            const std::string text = l.prefix + v + l.suffix;
            // An accepted value must also reach at least one handler call.
            EXPECT_EQ(t.Dispatch(text), 1) << text;
            EXPECT_FALSE(t.AllCalls().empty()) << text;
        }
        for (const auto& v : l.bad) {
            Tables t;
            const std::string text = l.prefix + v + l.suffix;
            EXPECT_EQ(t.Dispatch(text), 0) << text;
            // A refused value must cause no call and leave the settings at their defaults, so
            // checks run before anything is stored.
            EXPECT_EQ(t.AllCalls(), Calls{}) << text << ": applied although refused";
            EXPECT_EQ(t.settings.AttenuatorIdx, CStatus().AttenuatorIdx) << text;
            EXPECT_EQ(t.settings.Preselector, CStatus().Preselector) << text;
        }
    }
}

TEST(CCmdTable, AServersTableWithoutAControllerAppliesNothing) {
    // A table whose handlers have no controller refuses even valid texts. With no link, a sender
    // returns 0 as well.
    CCmdTable table;
    CCmdForAcqBoard board(&table, nullptr);
    CCmdForTolvaneDsp dsp(&table, nullptr);
    EXPECT_EQ(table.Dispatch("0$2$"), 0);
    EXPECT_EQ(table.Dispatch("1$34$"), 0);
    EXPECT_EQ(board.ApplyFrequency(), 0);  // and no link to send through
}

}  // namespace
