// The receiver program's own network source against the server program on loopback: the
// program started from its settings on the simulated receiver, the network source and the
// server's address chosen through its controls and dialogs, and tolvanesvr of this build tree
// as a child process on a simulated receiver of its own. A refused session says why and leaves
// no spectrum standing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/control/cipher_exponents.h"
#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "testsupport/reference_fft.h"
#include "testsupport/server_process.h"
#include "testsupport/time_scale.h"
#include "ui/app/tests/app_fixture.h"
#include "ui/controls/about_dlg.h"
#include "ui/display/display.h"
#include "ui/display/display2.h"
#include "ui/display/marker_list.h"
#include "ui/display/markers_log.h"
#include "ui/display/pointer_probe.h"
#include "ui/display/spectrum_trace.h"
#include "ui/netdlg/dlg_cli_settings.h"
#include "ui/netdlg/dlg_server_address.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using testsupport::ServerProcess;
using testsupport::ServerSettings;

constexpr int kReceiverSource = 210;
constexpr int kNetSource = 212;
constexpr int kAbout = 148;
// Items of the software settings dialog: the FM de-emphasis list (Off, On) and "Apply changes".
constexpr int kFmDeemphasisList = 1055;
constexpr int kApplyChanges = 1037;
constexpr int kAddr = 213;
// A pair of this test's own, inverse modulo 2^48 - 1 like every valid pair.
constexpr cipher::ExponentPair kOwnPair{0x1D2C3B4A5967, 0xB545F80E5118};
static_assert(cipher::IsExponentPair(kOwnPair.e, kOwnPair.d));
// The simulated scene's upper-sideband carrier, whose line lies 1 kHz above it.
constexpr int kSceneCarrierHz = 14010000;

std::string CipherLines(cipher::ExponentPair pair) {
    return "CipherExponentE=" + cipher::FormatExponent(pair.e) +
           "\nCipherExponentD=" + cipher::FormatExponent(pair.d) + "\n";
}

// The limit of a wait for what the program shows, grown by the tests' time factor.
int WaitMs() { return static_cast<int>(testsupport::Scaled(std::chrono::seconds(20)).count()); }

// How much weaker the upper audio band (6..10 kHz) of what the program plays is than the lower
// one (0.3..1.5 kHz), dB: Hann-windowed periodograms of 8192 samples, averaged over eight
// stretches without a gap from half a second after now on. De-emphasis takes the upper band
// down against the lower (8.2 dB more at 8 kHz than at 1 kHz with 50 us).
double UpperBandDropDb(const AudioCapture& audio) {
    constexpr int kOrder = 13;
    constexpr std::size_t kCount = std::size_t{1} << kOrder;
    constexpr double kRate = CapturingSink::kRateHz;
    const auto band = [](double lowHz, double highHz) {
        return std::pair{static_cast<std::size_t>(lowHz / kRate * kCount),
                         static_cast<std::size_t>(highHz / kRate * kCount)};
    };
    const auto lower = band(300.0, 1500.0);
    const auto upper = band(6000.0, 10000.0);
    double lowerPower = 0.0, upperPower = 0.0;
    std::size_t first = audio.Size() + CapturingSink::kRateHz / 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WaitMs() / 1000);
    for (int taken = 0; taken < 8 && std::chrono::steady_clock::now() < deadline;) {
        if (!bench::PumpUntil([&] { return audio.Size() >= first + kCount; }, WaitMs())) break;
        const std::vector<double> x = audio.Samples(first, kCount);
        if (const std::size_t after = AfterLastGap(x); after != 0) {
            first += after;
            continue;
        }
        std::vector<Vsp64fc> w(kCount);
        for (std::size_t n = 0; n < kCount; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kCount);
            w[n] = {x[n] * hann, 0.0};
        }
        const auto spectrum = fftref::referenceFft(w.data(), kOrder);
        const auto power = [&](std::pair<std::size_t, std::size_t> b) {
            double p = 0.0;
            for (std::size_t k = b.first; k < b.second; ++k)
                p += static_cast<double>(spectrum[k].re * spectrum[k].re +
                                         spectrum[k].im * spectrum[k].im);
            return p / static_cast<double>(b.second - b.first);
        };
        lowerPower += power(lower);
        upperPower += power(upper);
        first += kCount;
        ++taken;
    }
    return 10.0 * std::log10(lowerPower / upperPower);
}

struct NetworkProgramTest : ProgramTest {
    const int udpPort = FreeUdpPort();

    ServerProcess MakeServer(const char* address, std::string moreSettings) {
        ServerSettings settings;
        settings.address = address;
        settings.moreSettings = std::move(moreSettings);
        return ServerProcess(std::move(settings), TOLVANE_SERVER_PROGRAM);
    }

    // "Addr", then the server's address and port typed into its dialog and OK. The first
    // time the network settings dialog asks for a nickname first, as it asks a user.
    void ConnectTo(CMainWnd& w, const ServerProcess& server) {
        gui.runModal = [&](platform::gui::Dialog& d) {
            if (dynamic_cast<ui::netdlg::CDlgCliSettings*>(&d) != nullptr) {
                d.SetItemText(ui::netdlg::kCliNickname, "Listener");
                d.SetItemText(ui::netdlg::kCliPort, std::to_string(udpPort));
            } else if (dynamic_cast<ui::netdlg::CDlgServerAddress*>(&d) != nullptr) {
                d.SetItemText(ui::netdlg::kAddrHost, server.Address());
                d.SetItemText(ui::netdlg::kAddrPort, std::to_string(server.Port()));
                d.SetItemText(ui::netdlg::kAddrPassword, "");
            } else {
                return platform::gui::kIdCancel;
            }
            d.ClickItem(platform::gui::kIdOk);
            return platform::gui::kIdOk;
        };
        Click(w, kAddr);
        gui.runModal = nullptr;
    }

    static bool Streaming(CMainWnd& w) {
        CDspInput* input = w.ActiveDsp() != nullptr ? w.ActiveDsp()->GetInput() : nullptr;
        return input != nullptr && input->IsRunning() == 1;
    }

    static std::vector<std::string> NetLines(CMainWnd& w) {
        bench::Pump();
        std::vector<std::string> lines;
        for (const auto& l : w.NetMessages()->Panel().DrawnLines()) lines.push_back(l.text);
        return lines;
    }
    static bool Said(CMainWnd& w, const std::string& text) {
        const auto lines = NetLines(w);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Both displays' last frames show a live trace (drawn in its own pale colour).
    static bool TracesShown(CMainWnd& w) {
        return ShowsTrace(w.MainDisplay().Plot()) && ShowsTrace(w.SecDisplay().Plot());
    }
    static bool TracesHoldNoData(CMainWnd& w) {
        return HoldsNoData(w.MainDisplay().Plot(), w.MainDisplay().Trace(0)) &&
               HoldsNoData(w.SecDisplay().Plot(), w.SecDisplay().Trace(0));
    }
    static bool HoldsNoData(PlotWndBase& plot, const SpectrumTrace& t) {
        std::lock_guard hold(plot.PlotLock());
        return std::all_of(t.points.begin(), t.points.end(),
                           [](const platform::gui::Point& p) { return p.y == SpectrumTrace::kNoRow; });
    }
};

// The pair in the program's settings file is the one its network source enciphers with, read
// at every connect: a server with that pair admits it and one with the default pair drops it
// at the hello, until the user edits the file, while the program runs, to hold the default
// pair, which then holds from the next connect. A pair that is no pair is refused at connect
// with the value at fault, and the exit leaves it in the file as the user wrote it.
TEST_F(NetworkProgramTest, TheNetworkSourceUsesTheCipherPairOfTheSettingsAtEveryConnect) {
    ServerProcess own = MakeServer("127.0.0.41", CipherLines(kOwnPair));
    // The program drops the connection with the wrong pair right after the hello, which the
    // server takes for an unfinished hand-shake; its penalty would refuse the reconnect with
    // the right pair for 2 s.
    ServerProcess plain = MakeServer("127.0.0.42", "ServerHandshakePenalty=0\n");
    ASSERT_TRUE(own.Start()) << own.Failure();
    ASSERT_TRUE(plain.Start()) << plain.Failure();
    std::filesystem::create_directories(home.SettingsFile().parent_path());
    const auto writeSettings = [&](const std::string& pairLines) {
        std::ofstream ini(home.SettingsFile());
        ini << "[" << CStatus::kSection << "]\n"
            << "ClientNickname=Listener\nClientPort=" << udpPort << "\n"
            << pairLines;
    };
    writeSettings(CipherLines(kOwnPair));
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    Click(w, kNetSource);
    ASSERT_EQ(w.Settings().InputSource, CMainWnd::kSourceNetwork);

    ConnectTo(w, own);
    EXPECT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << own.LogText();
    EXPECT_TRUE(own.WaitLog("Unauthenticated session accepted"));

    ConnectTo(w, plain);
    EXPECT_FALSE(Streaming(w));
    EXPECT_TRUE(plain.WaitLog("] dropped")) << plain.LogText();
    EXPECT_EQ(plain.CountLog("session accepted"), 0);
    EXPECT_TRUE(own.WaitLog("] dropped"));  // leaving it ended its session

    writeSettings(CipherLines(cipher::kDefaultExponents));
    ConnectTo(w, plain);
    EXPECT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << plain.LogText();
    EXPECT_TRUE(plain.WaitLog("Unauthenticated session accepted"));

    writeSettings("CipherExponentE=-1\nCipherExponentD=" +
                  cipher::FormatExponent(cipher::kDefaultExponents.d) + "\n");
    const int accepted = plain.CountLog("] accepted");
    ConnectTo(w, plain);
    EXPECT_FALSE(Streaming(w));
    EXPECT_TRUE(Said(w, std::string(cipher::kBadPairText)))
        << ::testing::PrintToString(NetLines(w));
    EXPECT_TRUE(Said(w, "CipherExponentE \"-1\" is not 1 to 12 hexadecimal digits"))
        << ::testing::PrintToString(NetLines(w));
    EXPECT_EQ(plain.CountLog("] accepted"), accepted);

    Click(w, 144);  // exit
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    const std::string saved = ReadAll(home.SettingsFile());
    EXPECT_NE(saved.find("\nCipherExponentE=-1\n"), std::string::npos) << saved;
}

// A server whose cipher pair differs from the program's: its hello reads as forged. The
// program says so, names the likely cause, and the spectra of the session it left for that
// server do not stay on the displays as if they were live.
TEST_F(NetworkProgramTest, ASessionRefusedForItsCipherPairSaysWhyAndLeavesNoFrozenSpectrum) {
    ServerProcess matching = MakeServer("127.0.0.180", "");
    ServerProcess other = MakeServer("127.0.0.181", CipherLines(kOwnPair));
    ASSERT_TRUE(matching.Start()) << matching.Failure();
    ASSERT_TRUE(other.Start()) << other.Failure();
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    Click(w, kNetSource);
    ConnectTo(w, matching);
    ASSERT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << matching.LogText();
    ASSERT_TRUE(bench::PumpUntil([&] { return TracesShown(w); }, WaitMs()));

    ConnectTo(w, other);
    EXPECT_FALSE(Streaming(w));
    const std::vector<std::string> told = {"Fake server message detected",
                                           "Likely cause: this program's cipher pair differs from the server's",
                                           "Disconnecting from remote host"};
    EXPECT_TRUE(bench::PumpUntil(
        [&] {
            const auto lines = NetLines(w);
            return std::search(lines.begin(), lines.end(), told.begin(), told.end()) != lines.end();
        },
        WaitMs()))
        << ::testing::PrintToString(NetLines(w));
    EXPECT_TRUE(bench::PumpUntil([&] { return TracesHoldNoData(w) && !ShowsTrace(w.MainDisplay().Plot()) &&
                                              !ShowsTrace(w.SecDisplay().Plot()); },
                                 WaitMs()));
}

// A server behind a 100 MHz down-converter admits the program with its default settings,
// whose first configuration still carries the centre without the converter (14 MHz); the
// program then shows the frequencies with the LO added and hears the simulated receiver's
// upper-sideband line once tuned to its carrier.
TEST_F(NetworkProgramTest, AServerBehindADownConverterAdmitsTheProgramWithItsDefaultSettings) {
    constexpr int kLoHz = 100000000;
    ServerProcess server = MakeServer("127.0.0.43", "ExtDCFreq=" + std::to_string(kLoHz) + "\n");
    ASSERT_TRUE(server.Start()) << server.Failure();
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    ASSERT_EQ(w.Settings().CenterFreq, 14000000);
    Click(w, kNetSource);

    ConnectTo(w, server);
    ASSERT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << server.LogText();
    EXPECT_TRUE(Said(w, "Unauthenticated session accepted"))
        << ::testing::PrintToString(NetLines(w));
    EXPECT_TRUE(server.WaitLog("Unauthenticated session accepted"));
    EXPECT_EQ(server.CountLog("invalid"), 0) << server.LogText();
    EXPECT_TRUE(
        server.WaitLog("Client centre frequency 14000000 Hz is out of the receiver's range; "
                       "tuned to 100000000 Hz"));
    EXPECT_EQ(w.Settings().ConverterOffset, kLoHz);
    EXPECT_EQ(w.FreqReadout().Frequency(), kLoHz + 14000000);

    // Tuned by the control port, as a station program tunes it, to the carrier above the LO.
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    ASSERT_EQ(civ.Tune(kLoHz + kSceneCarrierHz), CivLine::Bytes{0xFB});
    EXPECT_EQ(w.FreqReadout().Frequency(), kLoHz + kSceneCarrierHz);
    EXPECT_EQ(w.Settings().DemIdx, 4);  // USB, the default
    EXPECT_NEAR(ToneNearHz(audio, 1000.0), 1000.0, ToneToleranceHz(1000.0));
}

// A second connect in the same network session to a server behind a 100 MHz down-converter
// reads what the first read: the default centre of 14 MHz with the LO added once, 114 MHz.
// The exit keeps the receiver's 14 MHz under it, which the next start reads without the LO.
TEST_F(NetworkProgramTest, ASecondConnectToAServerBehindADownConverterReadsTheSameFrequency) {
    constexpr int kLoHz = 100000000;
    constexpr int kShownHz = kLoHz + 14000000;
    ServerProcess server = MakeServer("127.0.0.100", "ExtDCFreq=" + std::to_string(kLoHz) + "\n");
    ASSERT_TRUE(server.Start()) << server.Failure();
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    ASSERT_EQ(w.Settings().CenterFreq, 14000000);
    Click(w, kNetSource);
    for (int connect = 1; connect <= 2; ++connect) {
        ConnectTo(w, server);
        if (connect == 2 && !Streaming(w) && Said(w, "Server is busy or IP blacklisted. Please retry later.")) {
            // The program let the first session go and connected again at once, before the
            // server had seen the first one end (a busy machine): it tries again, as the line
            // asks, once the server has. No hello came, so the LO is as it was.
            ASSERT_TRUE(server.WaitLog("Connection to [127.0.0.1:", 1)) << server.LogText();
            ConnectTo(w, server);
        }
        ASSERT_TRUE(Streaming(w)) << connect << ::testing::PrintToString(NetLines(w)) << server.LogText();
        EXPECT_TRUE(server.WaitLog("Unauthenticated session accepted", connect)) << server.LogText();
        EXPECT_EQ(w.FreqReadout().Frequency(), kShownHz) << connect;
        EXPECT_EQ(w.Settings().CenterFreq, kShownHz) << connect;
    }
    Click(w, 144);  // exit
    ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    const std::string saved = ReadAll(home.SettingsFile());
    const std::string receiverCentre = "\nCenterFreq=" + std::to_string(kShownHz - kLoHz) + "\n";
    EXPECT_NE(saved.find(receiverCentre), std::string::npos) << saved;
}

// A session through a server behind a 100 MHz down-converter, tuned to the carrier above its
// LO, ends with the program's exit. The server's LO is not the program's, so the exit keeps the
// receiver frequency under it: the restart, on the program's own receiver, reads 14.010 MHz,
// and the next connect to that server adds the LO once more, 114.010 MHz.
TEST_F(NetworkProgramTest, ARestartAfterASessionThroughADownConverterKeepsItsTuning) {
    constexpr int kLoHz = 100000000;
    constexpr int kShownHz = kLoHz + kSceneCarrierHz;
    ServerProcess server = MakeServer("127.0.0.102", "ExtDCFreq=" + std::to_string(kLoHz) + "\n");
    ASSERT_TRUE(server.Start()) << server.Failure();
    {
        CMainWnd* started = StartProgram();
        ASSERT_NE(started, nullptr);
        CMainWnd& w = *started;
        Click(w, kNetSource);
        ConnectTo(w, server);
        ASSERT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << server.LogText();
        CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
        ASSERT_TRUE(civ.IsOpen());
        ASSERT_EQ(civ.Tune(kShownHz), CivLine::Bytes{0xFB});
        ASSERT_EQ(w.FreqReadout().Frequency(), kShownHz);
        Click(w, 144);  // exit, on the network source
        ASSERT_TRUE(bench::PumpUntil([&] { return quits == 1; }));
    }
    const std::string saved = ReadAll(home.SettingsFile());
    const std::string receiverCentre = "\nCenterFreq=" + std::to_string(kSceneCarrierHz) + "\n";
    EXPECT_NE(saved.find(receiverCentre), std::string::npos) << saved;
    // The exit ended the session; the server lets its place go before the next one.
    ASSERT_TRUE(server.WaitLog("] dropped")) << server.LogText();

    CMainWnd* restarted = StartProgram();
    ASSERT_NE(restarted, nullptr);
    CMainWnd& w = *restarted;
    EXPECT_EQ(w.Settings().InputSource, CMainWnd::kSourceReceiver);
    EXPECT_EQ(w.FreqReadout().Frequency(), kSceneCarrierHz);
    EXPECT_EQ(w.Settings().CenterFreq, kSceneCarrierHz);
    Click(w, kNetSource);
    ConnectTo(w, server);
    ASSERT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << server.LogText();
    EXPECT_TRUE(server.WaitLog("Unauthenticated session accepted", 2)) << server.LogText();
    EXPECT_EQ(w.FreqReadout().Frequency(), kShownHz);
    EXPECT_EQ(w.Settings().CenterFreq, kShownHz);
}

// A session heard on the meter, then ended by the server's exit: the meter shows no signal,
// as before any session, and the control port's level reading answers 0, rather than the
// last level of a session that no longer runs.
TEST_F(NetworkProgramTest, TheMeterShowsNoSignalOnceASessionHasEnded) {
    ServerProcess server = MakeServer("127.0.0.103", "");
    ASSERT_TRUE(server.Start()) << server.Failure();
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    Click(w, kNetSource);
    ConnectTo(w, server);
    ASSERT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << server.LogText();
    CivLine civ(home.RuntimeFolder() / "tolvane-vcom10");
    ASSERT_TRUE(civ.IsOpen());
    ASSERT_EQ(civ.Tune(kSceneCarrierHz), CivLine::Bytes{0xFB});
    // The carrier's line in the passband reads well above the meter's scale (-130 dBm).
    ASSERT_TRUE(bench::PumpUntil([&] { return w.GetSignalLevel() > -100.0; }, WaitMs()))
        << w.GetSignalLevel();
    const CivLine::Bytes heard = civ.Ask({0x15, 0x02});
    ASSERT_GE(heard.size(), 3u);
    EXPECT_NE(heard, (CivLine::Bytes{0x15, 0x02, 0x00}));

    ASSERT_TRUE(server.Signal(SIGTERM));
    ASSERT_TRUE(bench::PumpUntil([&] { return !Streaming(w); }, WaitMs()));
    EXPECT_TRUE(bench::PumpUntil([&] { return w.GetSignalLevel() == CSMeterView::kNoSignalDbm; },
                                 WaitMs()))
        << w.GetSignalLevel();
    EXPECT_EQ(w.SMeter().BarEnd(), 12);  // no bar
    EXPECT_EQ(civ.Ask({0x15, 0x02}), (CivLine::Bytes{0x15, 0x02, 0x00}));
}

// Two markers on a session's spectrum and the markers log running when the server stops: the
// markers keep their places but read nothing (no glyph, no readout: nothing in the plot is
// drawn in the trace's pale colour), and every line the log writes from then on holds only its
// time, where the lines held both markers' values while the session ran.
TEST_F(NetworkProgramTest, MarkersReadNothingOnceASessionHasEnded) {
    ServerProcess server = MakeServer("127.0.0.105", "");
    ASSERT_TRUE(server.Start()) << server.Failure();
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    Click(w, kNetSource);
    ConnectTo(w, server);
    ASSERT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << server.LogText();
    CDisplay2& d = w.MainDisplay();
    CPlotWnd2& plot = d.Plot();
    // The pointer stays over the plot, so the right presses find data under it.
    display::SetPointerProbe([&plot]() -> platform::gui::Wnd* { return &plot; });
    struct ProbeReset {
        ~ProbeReset() { display::SetPointerProbe({}); }
    } probeReset;
    const int width = plot.PlotSize().cx;
    for (const int x : {width / 3, width * 2 / 3}) {
        bench::Move(plot, {x, 40});
        ASSERT_TRUE(bench::PumpUntil([&] { return !plot.NoData(); }, WaitMs()));
        bench::Click(plot, bench::Button::kRight, {x, 40});
    }
    const auto measured = [&] {
        std::lock_guard hold(plot.PlotLock());
        const MarkerList& m = d.Markers();
        int n = 0;
        for (int i = 0; i < m.Count(); ++i) n += m.State(i) != MarkerList::kNotMeasured ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(bench::PumpUntil([&] { return measured() == 2; }, WaitMs()));

    Click(w, 1112);  // MkrLog, answered OK
    ASSERT_TRUE(w.MarkersLog().IsLogging());
    // The values in each line: what follows its time, "frequency level" per measured marker.
    const auto values = [](const std::string& line) {
        std::istringstream in(line);
        std::string word;
        int n = -1;
        while (in >> word) ++n;
        return n;
    };
    const auto linesFrom = [&](std::uintmax_t offset) {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(w.MarkersLog().Path()).substr(offset));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    ASSERT_TRUE(bench::FireTimer(w, CMarkersLog::kTimerId));
    ASSERT_EQ(values(linesFrom(0).back()), 4);

    ASSERT_TRUE(server.Signal(SIGTERM));
    ASSERT_TRUE(bench::PumpUntil([&] { return !Streaming(w); }, WaitMs()));
    ASSERT_TRUE(bench::PumpUntil([&] { return TracesHoldNoData(w); }, WaitMs()));
    const std::uintmax_t end = std::filesystem::file_size(w.MarkersLog().Path());
    ASSERT_TRUE(bench::FireTimer(w, CMarkersLog::kTimerId));
    const std::vector<std::string> after = linesFrom(end);
    ASSERT_FALSE(after.empty());
    for (const std::string& line : after) EXPECT_EQ(values(line), 0) << line;
    EXPECT_EQ(measured(), 0);
    {
        std::lock_guard hold(plot.PlotLock());
        EXPECT_EQ(d.Markers().Count(), 2);
    }
    EXPECT_FALSE(ShowsTrace(plot));
}

// FM de-emphasis at connect. The server starts every session with 45 us; the software settings,
// where the program's de-emphasis is switched, are closed to a running session. A session that
// begins with the window's de-emphasis off must be heard without it, one that begins with it on
// (50 us) with it: the upper band of FM noise lies some 8 dB lower in the second.
TEST_F(NetworkProgramTest, EachSessionStartsWithTheDeemphasisTheWindowShows) {
    ServerProcess server = MakeServer("127.0.0.104", "");
    ASSERT_TRUE(server.Start()) << server.Failure();
    std::filesystem::create_directories(home.SettingsFile().parent_path());
    {
        // FM in its widest class, tuned where no carrier of the scene lies: FM noise.
        std::ofstream ini(home.SettingsFile());
        ini << "[" << CStatus::kSection << "]\n"
            << "ClientNickname=Listener\nClientPort=" << udpPort << "\n"
            << "DemIdx=6\nDemBwIdx4=0\nCenterFreq=14100000\nFMDeEmphEnable=0\nFMDeEmphTau=50\n";
    }
    CMainWnd* started = StartProgram();
    ASSERT_NE(started, nullptr);
    CMainWnd& w = *started;
    double drop[2] = {};
    for (const int deemphasis : {0, 1}) {
        SCOPED_TRACE(deemphasis);
        if (deemphasis == 1) {
            // Back on the receiver, which ends the session; "About", "Software Settings",
            // de-emphasis on, "Apply changes", "Close", as a user goes through them.
            Click(w, kReceiverSource);
            ASSERT_TRUE(server.WaitLog("] dropped")) << server.LogText();
            gui.runModal = [&](platform::gui::Dialog& d) {
                if (dynamic_cast<ui::controls::CAboutDlg*>(&d) != nullptr) {
                    d.ClickItem(ui::controls::CAboutDlg::kSoftwareSettings);
                    return platform::gui::kIdOk;
                }
                d.ListSelect(kFmDeemphasisList, 1);
                d.ClickItem(kApplyChanges);
                d.ClickItem(platform::gui::kIdCancel);
                return platform::gui::kIdCancel;
            };
            Click(w, kAbout);
            gui.runModal = nullptr;
        }
        ASSERT_EQ(w.Settings().FMDeEmphEnable, deemphasis);
        Click(w, kNetSource);
        ConnectTo(w, server);
        ASSERT_TRUE(Streaming(w)) << ::testing::PrintToString(NetLines(w)) << server.LogText();
        drop[deemphasis] = UpperBandDropDb(audio);
    }
    // 50 us takes the upper band 8.1 dB further down than the lower one (the bands' mean gains
    // 1 / (1 + (2 pi f 50 us)^2)); 45 us and 50 us differ by 0.7 dB. Half of the first tells a
    // session without de-emphasis from one with it.
    RecordProperty("upper_band_drop_off_db", std::to_string(drop[0]));
    RecordProperty("upper_band_drop_on_db", std::to_string(drop[1]));
    EXPECT_GT(drop[1] - drop[0], 4.0) << drop[0] << " " << drop[1];
}

}  // namespace
}  // namespace ui::app::testing
