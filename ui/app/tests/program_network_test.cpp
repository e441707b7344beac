// The receiver program's own network source against the server program on loopback: the
// program started from its settings on the simulated receiver, the network source and the
// server's address chosen through its controls and dialogs, and tolvanesvr of this build tree
// as a child process on a simulated receiver of its own. A refused session says why and leaves
// no spectrum standing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <string>
#include <vector>

#include "engine/control/cipher_exponents.h"
#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "testsupport/server_process.h"
#include "testsupport/time_scale.h"
#include "ui/app/tests/app_fixture.h"
#include "ui/display/display.h"
#include "ui/display/spectrum_trace.h"
#include "ui/netdlg/dlg_cli_settings.h"
#include "ui/netdlg/dlg_server_address.h"

namespace ui::app::testing {
namespace {

namespace bench = platform::gui::bench;
using testsupport::ServerProcess;
using testsupport::ServerSettings;

constexpr int kNetSource = 212;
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

// A UDP port nothing holds now, for the program's client port.
int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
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
    static bool ShowsTrace(PlotWndBase& plot) {
        std::lock_guard hold(plot.PlotLock());
        const platform::gui::MemDC& shown = plot.DrawingDC();
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x)
                if (shown.GetPixel(x, y) == CDisplay::kPale) return true;
        return false;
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
    CivLine::Bytes tune{0x05};
    const CivLine::Bytes bcd = CivLine::Frequency(kLoHz + kSceneCarrierHz);
    tune.insert(tune.end(), bcd.begin(), bcd.end());
    ASSERT_EQ(civ.Ask(tune), CivLine::Bytes{0xFB});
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
        CivLine::Bytes tune{0x05};
        const CivLine::Bytes bcd = CivLine::Frequency(kShownHz);
        tune.insert(tune.end(), bcd.begin(), bcd.end());
        ASSERT_EQ(civ.Ask(tune), CivLine::Bytes{0xFB});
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
    CivLine::Bytes tune{0x05};
    const CivLine::Bytes bcd = CivLine::Frequency(kSceneCarrierHz);
    tune.insert(tune.end(), bcd.begin(), bcd.end());
    ASSERT_EQ(civ.Ask(tune), CivLine::Bytes{0xFB});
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

}  // namespace
}  // namespace ui::app::testing
