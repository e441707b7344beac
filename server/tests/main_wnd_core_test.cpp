/*
 * Tests the server window core through CoreRig, whose recording controller and fake input log
 * every call. This lets the tests check the order of calls that ApplySettings, SetDemodMode,
 * ApplyClientConfig and StartSession make, along with the settings and status labels they leave.
 * Timers run on the manual loop clock and move only through AdvanceMs; some calls are posted to
 * the loop and then flushed. Sessions use a loopback TestClient, and LogWaiter blocks until lines
 * logged from other threads appear. Further tests cover directory announcements over a UDP
 * listener, the blacklist, server settings, the log ring and file, and shutdown order.
 */
#include "server/main_wnd_core.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/net/session_cipher.h"
#include "server/tests/main_wnd_rig.h"
#include "server/tests/output_rig.h"
#include "server/tests/session_rig.h"

namespace {

using main_wnd_rig::CoreRig;
using main_wnd_rig::Has;
using server::StatusLabel;

// Takes a copy of the recorded call texts so that EXPECT_EQ can compare whole sequences, order
// included.
std::vector<std::string> Calls(const CCallLog& log) { return log.Calls(); }

// USB at bandwidth index 3, the second blanker on, 500 kS/s, listening off.
void StoreReceiverState(server::CStatus& s) {
    s.TuneMode = 0;
    s.CenterFreq = 7100000;
    // The frequency label shows CenterFreq minus this offset: 7100000 - 5000 gives the "7.095000
    // MHz" expected below.
    s.FreqOffset = 5000;
    s.NBType = 1;
    s.NBEnable = 1;
    s.NBVal = 40;
    // Rate index 2 is the one that later appears as ConfigureFpga(2) and as the "500 kS/s" label.
    s.DdcSamplingRateIdx = 2;
    s.AttenuatorIdx = 1;
    s.Preselector = 1;
    s.DemIdx = 4;
    // The per-group arrays are indexed by group 3, which is the group the SetBandwidthIndex(3),
    // UpdatePassband(1500, 2400) and SetAgcMode(2) calls read from.
    s.DemBwIdx[3] = 3;
    s.FltFc[3][3] = 1500;
    s.FltBw[3][3] = 2400;
    s.DemAgcIdx[3] = 2;
    s.AGCDrakeMode = 1;
    s.AvgMainEnable = 1;
    s.MainAvgVal = 5;
    s.AvgSecEnable = 0;
    s.SecAvgVal = 7;
    s.FilteredIfSpectrum = 1;
    s.AFCEnable = 0;
}

TEST(MainWndApply, ApplySettingsRunsItsStepsInOrder) {
    CoreRig rig;
    rig.ServeOnLoopback("");
    // The settings are stored before Create so that the single ApplySettings call finds them.
    StoreReceiverState(rig.core->Settings());
    rig.core->SetReceiverPresent(true);
    ASSERT_EQ(rig.core->Create(), 1);
    // Only the controller's log is cleared here, so the input's expected list also covers what
    // Create recorded.
    rig.dsp->log.Clear();
    rig.core->ApplySettings();

    // The noise-blanker calls go through types 0 to 2, and only type 1 (NBType) is enabled. Both
    // the bandwidth index and RefreshMainDisplay appear more than once because several steps each
    // apply them.
    const std::vector<std::string> dsp = {
        CallText("SetFrequency", 7100000),
        CallText("ResetDemodulator"),
        CallText("SetNoiseBlanker", 0, 0),
        CallText("SetNoiseBlanker", 1, 1),
        CallText("SetNoiseBlanker", 2, 0),
        CallText("OnInputChanged"),
        CallText("SetBandwidthIndex", 3),
        CallText("RefreshMainDisplay"),
        CallText("SetBandwidthIndex", 3),
        CallText("UpdatePassband", 1500, 2400),
        CallText("SetDemodulator", 4),
        CallText("SetAgcMode", 2),
        CallText("SetAmRejectEnable", 0),
        CallText("SetAfcEnable", 0),
        CallText("SetAgcDrakeMode", 1),
        CallText("SetNoiseBlankerLevel", 40),
        // The first selection of the server source.
        CallText("SetSpectrumSource", 0),
        CallText("RefreshMainDisplay"),
        CallText("StopRecording"),
        CallText("StopPlayback"),
        CallText("ClosePlayback"),
        CallText("SetMainAveraging", 5),
        CallText("SetSecAveraging", 0),
        CallText("SetNoiseBlanker", 1, 1),
        CallText("SetSpectrumSource", 1),
        CallText("RefreshMainDisplay"),
    };
    EXPECT_EQ(Calls(rig.dsp->log), dsp);
    // ConfigureFpga receives DdcSamplingRateIdx, and the input is stopped as the last step of the
    // apply.
    const std::vector<std::string> input = {
        CallText("ReadEeprom"),         CallText("ClampFrequency", 7100000),
        CallText("ApplyFrequency"),     CallText("ConfigureFpga", 2),
        CallText("SetAttenuator", 1),   CallText("SetPreselector", 1),
        CallText("Stop"),
    };
    EXPECT_EQ(Calls(rig.input->log), input);

    EXPECT_EQ(rig.core->SourceMode(), server::kSourceServer);
    EXPECT_EQ(rig.core->ReceiverSerial(), 12345);
    // The serial read from the receiver is also written back into the shared settings, not only
    // exposed by ReceiverSerial.
    EXPECT_EQ(rig.core->Settings().ReceiverSerial.load(), 12345);
    EXPECT_EQ(rig.core->Settings().NREnable, 0);
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kFrequency), "   7.095000 MHz");
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kDemodulator), "USB");
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kSampleRate), "500 kS/s");
    const server::AboutIdentity id = rig.core->Status().Identity();
    // These identity strings come from the rig's EEPROM block and library version callback.
    EXPECT_EQ(id.serialNumber, "12345-6655-4433-2211");
    EXPECT_EQ(id.hardwareVersion, "2.4");
    EXPECT_EQ(id.libraryVersion, "3.10");
    // Without a nickname the server never listens.
    EXPECT_FALSE(rig.core->Session()->ServerRunning());

    // A second application leaves the source as it is.
    rig.dsp->log.Clear();
    rig.core->ApplySettings();
    // ClosePlayback belongs to the first selection of the server source, so a count of zero shows
    // that the source was not selected again.
    EXPECT_EQ(rig.dsp->log.Count("ClosePlayback"), 0);
}

TEST(MainWndApply, DemodulatorStepDependsOnTheMode) {
    struct Case {
        int mode;
        int afc;
        std::vector<std::string> calls;
    };
    // Each case gives the exact controller calls expected. Mode 0 makes no SetAmRejectEnable call,
    // and only mode 7 turns off the Drake AGC mode.
    const Case kCases[] = {
        {0, 0, {CallText("SetDemodulator", 0), CallText("SetAgcMode", 1), CallText("SetAfcEnable", 0),
                CallText("SetAgcDrakeMode", 1)}},
        {6, 1, {CallText("SetDemodulator", 6), CallText("SetAgcMode", 1), CallText("SetAmRejectEnable", 0),
                CallText("SetAfcEnable", 1), CallText("SetAgcDrakeMode", 1)}},
        {6, 0, {CallText("SetDemodulator", 6), CallText("SetAgcMode", 1), CallText("SetAmRejectEnable", 0),
                CallText("SetAfcEnable", 0), CallText("SetAgcDrakeMode", 1)}},
        {7, 0, {CallText("SetDemodulator", 7), CallText("SetAgcMode", 1), CallText("SetAmRejectEnable", 0),
                CallText("SetAfcEnable", 0), CallText("SetAgcDrakeMode", 0)}},
    };
    CoreRig rig;
    rig.Start();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        server::CStatus& s = rig.core->Settings();
        // These fields are reset before every case because SetDemodMode may change TuneMode and
        // NREnable, and the next case must start from the same values.
        s.AFCEnable = c.afc;
        s.AGCDrakeMode = 1;
        s.TuneMode = 1;
        s.NREnable = 1;
        // Every group's AGC index is set to 1, so SetAgcMode(1) is expected whichever group the
        // mode falls into.
        for (auto& agc : s.DemAgcIdx) agc = 1;
        rig.dsp->log.Clear();
        rig.core->SetDemodMode(c.mode);
        EXPECT_EQ(Calls(rig.dsp->log), c.calls);
        // Switching the AFC on leaves centre tuning; DRM and USER turn noise reduction off.
        EXPECT_EQ(s.TuneMode, c.afc ? 0 : 1);
        EXPECT_EQ(s.NREnable, c.mode == 7 ? 0 : 1);
    }
}

TEST(MainWndApply, ClientConfigurationIsCopiedThenAppliedWithoutBeingSaved) {
    CoreRig rig;
    rig.Start();
    auto c = session_rig::TestClient::DefaultConfig();
    c.centerFreq = 9500000;
    c.freqOffset = 2000;
    c.rateIndex = 1;
    c.attenuator = 2;
    c.preselector = 0;
    c.adcPreamp = 1;
    // Mode 2 belongs to group 1, which is why the bandwidth, passband and AGC values are checked
    // in the [1] slots below.
    c.demodulator = 2;  // CW, group 1
    c.bandwidthIndex = 5;
    c.filterBw = 500;
    c.filterFc = 700;
    c.agcIndex = 3;
    c.nbType = 2;
    c.nbEnable = 1;
    c.nbVal = 33;
    c.spectrumSource = 1;
    c.notchEnable = 1;
    c.agcThreshold = 250000;
    c.agcRiseTime = 20;
    c.amHighPass = 120;
    c.smeterMode = 1;
    c.mainFftIndex = 6;
    // The config is copied into the live settings and then applied to the hardware fakes; the
    // folder check at the end shows that nothing was saved.
    rig.core->ApplyClientConfig(c);

    const server::CStatus& s = rig.core->Settings();
    EXPECT_EQ(s.CenterFreq, 9500000);
    EXPECT_EQ(s.FreqOffset, 2000);
    EXPECT_EQ(s.DdcSamplingRateIdx, 1);
    EXPECT_EQ(s.AttenuatorIdx, 2);
    EXPECT_EQ(s.AdcPreamp, 1);
    EXPECT_EQ(s.DemIdx, 2);
    EXPECT_EQ(s.DemBwIdx[1], 5);
    // Bandwidth 500 and centre 700 are stored under group 1, bandwidth index 5, and come back as
    // UpdatePassband(700, 500): centre first.
    EXPECT_EQ(s.FltBw[1][5], 500);
    EXPECT_EQ(s.FltFc[1][5], 700);
    EXPECT_EQ(s.DemAgcIdx[1], 3);
    EXPECT_EQ(s.NBVal, 33);
    EXPECT_EQ(s.FilteredIfSpectrum, 1);
    EXPECT_EQ(s.ManualNotchOn, 1);
    EXPECT_EQ(s.AGCThreshold, 250000);
    EXPECT_EQ(s.AGCRiseTime_ms, 20);
    EXPECT_EQ(s.AMHighPass, 120);
    EXPECT_EQ(s.SmtrMode, 1);
    EXPECT_EQ(s.MainFFTIdx, 6);
    // Rate index 1 is expected to give 250 kS/s, half of index 2's 500 kS/s in the first test.
    EXPECT_DOUBLE_EQ(s.CurrentRateKsps, 250.0);

    // The rate change loads the FPGA exactly once, with the client's index.
    EXPECT_EQ(rig.input->log.Count("ConfigureFpga"), 1);
    EXPECT_TRUE(Has(rig.input->log, CallText("ConfigureFpga", 1)));
    EXPECT_TRUE(Has(rig.dsp->log, CallText("SetDemodulator", 2)));
    EXPECT_TRUE(Has(rig.dsp->log, CallText("UpdatePassband", 700, 500)));
    EXPECT_TRUE(Has(rig.dsp->log, CallText("SetNoiseBlanker", 2, 1)));
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kSampleRate), "250 kS/s");
    // 9500000 - 2000 gives the expected 9.498000 MHz.
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kFrequency), "   9.498000 MHz");
    // Nothing of a client's configuration reaches the settings file.
    EXPECT_FALSE(std::filesystem::exists(rig.home.Path() / "Quillmarsh s.r.l."));
}

TEST(MainWndSession, StartSessionAppliesTheSessionStateAndStartsTimersOneTwoAndFour) {
    CoreRig rig;
    rig.Start();
    server::CStatus& s = rig.core->Settings();
    s.AGCThreshold = 500000;
    s.AGCRiseTime_ms = 10;
    s.AGCDrakeMode = 0;
    s.DemIdx = 5;
    s.FreqOffset = -300;
    s.AdcPreamp = 1;
    s.AdcDither = 0;
    // StartSession is run as a task on the control loop, and Flush does not return until that task
    // has run.
    rig.core->Loop().Post([&] { rig.core->StartSession(); });
    rig.core->Loop().Flush();

    const std::vector<std::string> head = {
        CallText("SetAgcThreshold", 0.5), CallText("SetAgcRiseTime", 10), CallText("SetAgcDrakeMode", 0),
        CallText("SetDemodulator", 5)};
    const auto calls = Calls(rig.dsp->log);
    ASSERT_GE(calls.size(), head.size());
    // Only the first four and the last three calls are fixed; the calls in between are not
    // checked.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), head);
    const std::vector<std::string> tail = {CallText("SetFrequencyOffset", -300), CallText("RefreshMainDisplay"),
                                           CallText("RefreshSecDisplay")};
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()), tail);
    EXPECT_EQ(Calls(rig.input->log),
              (std::vector<std::string>{CallText("SetAdcFlags", 1, 0), CallText("SetAttenuator", s.AttenuatorIdx),
                                        CallText("SetPreselector", s.Preselector)}));
    EXPECT_DOUBLE_EQ(s.SmeterCalOffset, -7.5);

    server::CControlLoop& loop = rig.core->Loop();
    for (const int id : {1, 2, 4}) EXPECT_TRUE(loop.IsArmed(id)) << id;
    // Timers without a duty are not run.
    for (const int id : {3, 8}) EXPECT_FALSE(loop.IsArmed(id)) << id;

    rig.dsp->log.Clear();
    // One simulated second with no traffic gives ten S-meter updates, one each 100 ms, fresh clock
    // labels and a data rate of zero.
    loop.AdvanceMs(1000);
    EXPECT_EQ(rig.dsp->log.Count("UpdateSMeter"), 10);
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kDate), "Sun 13-Dec-2026");
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kTime), "04:05:06");
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kDataRate), "0 kbps");
}

TEST(MainWndTimers, DataRateLabelCountsTheBytesOfferedInTheLastSecond) {
    CoreRig rig;
    rig.ServeOnLoopback("rate");
    rig.Start();
    ASSERT_TRUE(rig.core->Session()->ServerRunning());
    rig.core->Loop().Post([&] { rig.core->StartSession(); });
    rig.core->Loop().Flush();
    const std::vector<std::uint8_t> datagram(1000);
    // 375 datagrams of 1000 bytes make 375000 bytes, or 3000000 bits. The expected 2930 equals
    // 3000000 divided by 1024, rounded.
    for (int i = 0; i < 375; ++i) rig.core->Session()->DataOutput().Send(datagram.data(), 1000);
    rig.core->Loop().AdvanceMs(1000);
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kDataRate), "2930 kbps");
    rig.core->Loop().AdvanceMs(1000);
    // The count covers only the last second, so a second with nothing sent drops it back to 0.
    EXPECT_EQ(rig.core->Status().Label(StatusLabel::kDataRate), "0 kbps");
}

TEST(MainWndTimers, AfcFollowCarriesTheFractionBetweenTicks) {
    struct Case {
        double afcKHz;
        int afcEnable;
        std::vector<int> offsets;  // FreqOffset after each of four ticks
    };
    const Case kCases[] = {
        // 1.3 Hz a tick: 1 (0.3 left), 1 (0.6), 1 (0.9), 2 (0.2).
        {0.0013, 1, {999, 998, 997, 995}},
        {-0.0025, 1, {1002, 1005, 1007, 1010}},
        // Below 1 Hz nothing moves and nothing is carried.
        {0.0007, 1, {1000, 1000, 1000, 1000}},
        {0.5, 0, {1000, 1000, 1000, 1000}},
        // A broken reading never reaches the offset.
        {std::nan(""), 1, {1000, 1000, 1000, 1000}},
        {1e30, 1, {1000, 1000, 1000, 1000}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.afcKHz);
        // A fresh rig is made for each case so that no carried remainder is left over from the
        // case before.
        CoreRig rig;
        rig.Start();
        server::CStatus& s = rig.core->Settings();
        rig.core->Loop().Post([&] { rig.core->StartSession(); });
        rig.core->Loop().Flush();
        // These values are set after StartSession so that the session start's own application does
        // not overwrite them.
        s.FreqOffset = 1000;
        s.AFCEnable = c.afcEnable;
        rig.dsp->afcFrequency = c.afcKHz;
        rig.dsp->log.Clear();
        for (const int expected : c.offsets) {
            rig.core->Loop().AdvanceMs(250);
            EXPECT_EQ(s.FreqOffset, expected);
        }
        // Counts the ticks on which the offset changed from the previous value, starting at 1000.
        // Each such change must produce exactly one SetFrequencyOffset call.
        const int moves = static_cast<int>(std::count_if(c.offsets.begin(), c.offsets.end(), [&, last = 1000](int o) mutable {
            const bool moved = o != last;
            last = o;
            return moved;
        }));
        EXPECT_EQ(rig.dsp->log.Count("SetFrequencyOffset"), moves);
        if (moves > 0) {
            EXPECT_TRUE(Has(rig.dsp->log, CallText("SetFrequencyOffset", c.offsets.back())));
        }
    }
}

TEST(MainWndBitstream, AMissingBitstreamAtAClientsRateChangeDropsTheClient) {
    struct Case {
        int fpgaResult;
        const char* fileError;
        const char* line;
    };
    // A missing file and an unreadable file both come with fpgaResult 1 and differ only in the
    // error text; fpgaResult 2 is logged as a load error.
    const Case kCases[] = {
        {1, "", "tolvane2m24v21 not found"},
        {1, "/opt/tolvane2m24v21.sbs is not a regular file (a FIFO)",
         "tolvane2m24v21 not read: /opt/tolvane2m24v21.sbs is not a regular file (a FIFO)"},
        {2, "", "Bitstream load error"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        CoreRig rig;
        rig.ServeOnLoopback("bits");
        rig.Start();
        ASSERT_TRUE(rig.core->Session()->ServerRunning());
        rig.input->fpgaResult = c.fpgaResult;
        rig.input->bitstreamFileError = c.fileError;

        session_rig::TestClient client;
        ASSERT_TRUE(client.Connect(rig.core->Session()->LocalPort()));
        ASSERT_EQ(client.ReadHello().header.kind, session::ServerHelloKind);
        auto config = session_rig::TestClient::DefaultConfig();
        // Rate index 4 makes the server load a bitstream during the client's config, which is
        // where the failure cases are injected.
        config.rateIndex = 4;
        const auto bytes = client.ConfigBytes(config, session::kClientConfigBytes);
        client.Send(bytes.data(), bytes.size());
        client.ReadReply();
        // Flush runs the config work the session posted to the loop, where the load fails and the
        // client is closed.
        rig.core->Loop().Flush();
        EXPECT_TRUE(client.WaitClosed());
        EXPECT_EQ(rig.LogCount(c.line), 1);
        EXPECT_EQ(rig.LogCount("Closing connection to client"), 1);
    }
}

TEST(MainWndBitstream, ARateWithoutABitstreamIsALoadError) {
    CoreRig rig;
    rig.Start();
    rig.input->fpgaResult = 1;
    // LoadBitstreamForRate is called from within a loop task. For rate 7, even fpgaResult 1 is
    // reported as a load error rather than "not found".
    rig.core->Loop().Post([&] { EXPECT_EQ(rig.core->LoadBitstreamForRate(7), 1); });
    rig.core->Loop().Flush();
    EXPECT_EQ(rig.LogCount("Bitstream load error"), 1);
    EXPECT_EQ(rig.LogCount("not found"), 0);
}

TEST(MainWndTimers, KeepAliveAndLastConnectionTimersFollowTheSession) {
    CoreRig rig;
    rig.ServeOnLoopback("alive");
    // A nonzero unauthenticated timeout is what arms the last-connections timer when the server
    // starts.
    rig.core->Settings().ServerTimeoutUnaut = 10;
    rig.Start();
    main_wnd_rig::LogWaiter log(*rig.core);
    server::CControlLoop& loop = rig.core->Loop();
    // The last-connections tick runs while the server does, with a time limit.
    EXPECT_TRUE(loop.IsArmed(server::kLastConnectionsTimer));
    EXPECT_FALSE(loop.IsArmed(server::kKeepAliveTimer));

    session_rig::TestClient client;
    ASSERT_TRUE(client.Connect(rig.core->Session()->LocalPort()));
    ASSERT_EQ(client.ReadHello().header.kind, session::ServerHelloKind);
    const auto bytes = client.ConfigBytes(session_rig::TestClient::DefaultConfig(), session::kClientConfigBytes);
    client.Send(bytes.data(), bytes.size());
    client.ReadReply();
    loop.Flush();
    ASSERT_TRUE(loop.IsArmed(server::kKeepAliveTimer));
    // The session start's keep-alive carries the first check; nothing comes after it.
    rig.keepAlive = 1;
    loop.AdvanceMs(15000);
    EXPECT_EQ(rig.LogCount("No keep-alive from the client"), 0);
    loop.AdvanceMs(15000);
    EXPECT_EQ(rig.LogCount("No keep-alive from the client"), 1);
    EXPECT_TRUE(client.WaitClosed());
    // The end of the session was posted to the loop before the drop was logged.
    ASSERT_TRUE(log.WaitFor("] dropped"));
    loop.Flush();
    EXPECT_FALSE(loop.IsArmed(server::kKeepAliveTimer));

    // Leaving the server source stops the server, which also disarms the last-connections timer.
    rig.core->SelectSource(server::kSourcePlayback);
    EXPECT_FALSE(rig.core->Session()->ServerRunning());
    EXPECT_FALSE(loop.IsArmed(server::kLastConnectionsTimer));
}

// The lines a session causes are charged to its peer's address, and the lines that tell how
// it ended have room of their own: a burst of bad commands right before the keep-alive check
// neither hides the drop's reason nor takes the server's own lines' room.
TEST(MainWndLog, ABurstOfBadCommandsDoesNotHideWhyTheSessionEnded) {
    CoreRig rig;
    rig.ServeOnLoopback("burst");
    rig.Start();
    main_wnd_rig::LogWaiter log(*rig.core);
    server::CControlLoop& loop = rig.core->Loop();
    session_rig::TestClient client;
    ASSERT_TRUE(client.Connect(rig.core->Session()->LocalPort()));
    ASSERT_EQ(client.ReadHello().header.kind, session::ServerHelloKind);
    const auto bytes = client.ConfigBytes(session_rig::TestClient::DefaultConfig(), session::kClientConfigBytes);
    client.Send(bytes.data(), bytes.size());
    client.ReadReply();
    loop.Flush();
    // The session start's keep-alive carries the check at 15 s; none comes for the one at 30 s.
    loop.AdvanceMs(29000);
    std::string burst;
    // 25 unknown commands, each ended by '=', each meant to produce a parse-error line charged to
    // the client's address.
    for (int i = 0; i < 25; ++i) burst += "zzz=";
    client.Send(burst);
    // The test waits until the burst limit's worth of parse lines have been logged, so the limit
    // is reached before the drop happens.
    ASSERT_TRUE(log.WaitFor("unable to parse cmd [zzz]", server::CLogRateLimit::kBurstLines));
    loop.AdvanceMs(1000);
    EXPECT_EQ(rig.LogCount("No keep-alive from the client"), 1);
    EXPECT_TRUE(client.WaitClosed());
    // This is the line that tells how the session ended; it must appear even though the burst used
    // up the address's room.
    ASSERT_TRUE(log.WaitFor("Connection to [127.0.0.1:"));
    // The server's own lines keep their room.
    EXPECT_EQ(rig.core->ApplyServerSettings(rig.core->CurrentServerSettings()).serverRunning, true);
    EXPECT_EQ(rig.LogCount("Server stopped"), 1);
}

// A UDP socket on an ephemeral port of 127.0.0.1 standing for the directory.
class DirectoryListener {
public:
    DirectoryListener() {
        // Binding to port 0 lets the system choose a free port, which getsockname then reads back.
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~DirectoryListener() { close(fd_); }
    int Port() const { return port_; }
    // Every datagram waiting now, deciphered.
    std::vector<std::vector<std::uint8_t>> Take() {
        std::vector<std::vector<std::uint8_t>> got;
        // Polling with a zero timeout collects only datagrams already queued, up to 100 of them.
        // Each one is deciphered in place with the same session cipher type the announcer uses.
        for (int i = 0; i < 100; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) break;
            std::vector<std::uint8_t> d(2048);
            const ssize_t n = recv(fd_, d.data(), d.size(), 0);
            if (n < 0) break;
            d.resize(static_cast<std::size_t>(n));
            cipher_.DecryptMessage(d.data(), d.size());
            got.push_back(std::move(d));
        }
        return got;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    SessionCipher cipher_;
};

TEST(MainWndDirectory, AnnouncesOnlyWhileTheServerListens) {
    // With an empty nickname both directory timers are still armed, but no announcement may go
    // out.
    for (const std::string nick : {"", "listed"}) {
        SCOPED_TRACE(nick);
        DirectoryListener directory;
        // The rig is built without a core so that the directory port and resolver can be set
        // before construction.
        CoreRig rig(false);
        rig.options.directoryPort = directory.Port();
        rig.options.resolver = [](const std::string& host) {
            return host == "directory.test" ? std::optional<std::uint32_t>(htonl(INADDR_LOOPBACK))
                                            : std::optional<std::uint32_t>();
        };
        rig.Make();
        // ServeOnLoopback writes into the core's settings, so it has to come after Make.
        rig.ServeOnLoopback(nick);
        rig.core->Settings().ServerListOnDir = 1;
        rig.core->Settings().DirectoryHost = "directory.test";
        rig.Start();
        rig.core->Announcer()->Settle();
        server::CControlLoop& loop = rig.core->Loop();
        EXPECT_TRUE(loop.IsArmed(server::kDirectoryTimer));
        EXPECT_TRUE(loop.IsArmed(server::kDirectoryResolveTimer));
        // Thirty simulated seconds are expected to produce exactly one announcement.
        loop.AdvanceMs(30000);
        const auto sent = directory.Take();
        if (nick.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].size(), 166u);
        // Bytes 14 and 15 hold the serial low byte first; the nickname starts at byte 18 and ends
        // with a zero byte.
        EXPECT_EQ(sent[0][14] | (sent[0][15] << 8), 12345);  // the receiver's serial
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0][18])), "listed");
    }
}

TEST(MainWndWaysIn, BlacklistSwitchesAndReloadsReportTheRuleCount) {
    CoreRig rig;
    // Three rules, one of them followed by extra text on its line; all three are expected to
    // count.
    platform::testing::WriteFile(rig.options.blacklistPath, "10.0.0.1\n192.168.*\n172.16.0.5 noisy\n");
    rig.Start();
    // While the blacklist is disabled it reports no rules and no lookup matches. Enabling it loads
    // the file and returns the rule count.
    EXPECT_EQ(rig.core->SetBlacklistEnabled(false), 0);
    EXPECT_FALSE(rig.core->Session()->FindBlacklistRule(0x0100000A).has_value());
    EXPECT_EQ(rig.core->SetBlacklistEnabled(true), 3);
    EXPECT_TRUE(rig.core->Session()->FindBlacklistRule(0x0100000A).has_value());
    platform::testing::WriteFile(rig.options.blacklistPath, "10.0.0.1\n");
    // Reload reads the file again, now holding one rule, and logs the count it imported.
    EXPECT_EQ(rig.core->ReloadBlacklist(), 1);
    EXPECT_GE(rig.LogCount("1 rules imported."), 1);
}

TEST(MainWndWaysIn, ServerSettingsStopStoreAndRestart) {
    CoreRig rig;
    rig.ServeOnLoopback("first");
    rig.Start();
    ASSERT_TRUE(rig.core->Session()->ServerRunning());

    server::ServerSettingsValues v = rig.core->CurrentServerSettings();
    EXPECT_EQ(v.nickName, "first");
    v.nickName = "second";
    v.mode = 1;
    v.password = std::string("secret1");
    v.converterLoHz = -100000000;
    v.converterGainDb = -3.5;
    // Applying the settings stops the running server and starts it again under the new nickname,
    // which is why the log shows two starts.
    auto result = rig.core->ApplyServerSettings(v);
    EXPECT_TRUE(result.passwordStored);
    EXPECT_TRUE(result.serverRunning);
    const server::CStatus& s = rig.core->Settings();
    EXPECT_EQ(s.ServerNickName, "second");
    EXPECT_EQ(s.ServerMode, 1);
    EXPECT_EQ(s.ExtDCFreq, -100000000);
    // The converter's LO frequency is stored in two settings fields, and both get the same value.
    EXPECT_EQ(s.ConverterOffset, -100000000);
    // The second argument is the length of the password being checked.
    EXPECT_TRUE(s.VerifyServerPassword("secret1", 7));
    EXPECT_EQ(rig.LogCount("Server stopped"), 1);
    EXPECT_EQ(rig.LogCount("Server started"), 2);

    // A password no client could send is refused and the old one kept; an empty nickname
    // leaves the server stopped; no password given keeps the stored one.
    v.password = std::string(17, 'x');
    v.nickName.clear();
    result = rig.core->ApplyServerSettings(v);
    EXPECT_FALSE(result.passwordStored);
    EXPECT_FALSE(result.serverRunning);
    EXPECT_TRUE(s.VerifyServerPassword("secret1", 7));
    v.password.reset();
    v.nickName = "third";
    EXPECT_TRUE(rig.core->ApplyServerSettings(v).serverRunning);
    EXPECT_TRUE(s.VerifyServerPassword("secret1", 7));

    // Listing switched on takes effect at once: the host is resolved again (here it fails).
    EXPECT_FALSE(rig.core->Loop().IsArmed(server::kDirectoryResolveTimer));
    v.listOnDirectory = 1;
    v.directoryHost = "directory.test";
    rig.core->ApplyServerSettings(v);
    rig.core->Announcer()->Settle();
    rig.core->Loop().Flush();
    // The rig's default resolver fails, so after the attempt the resolve timer is armed again and
    // the failure is logged once.
    EXPECT_TRUE(rig.core->Loop().IsArmed(server::kDirectoryResolveTimer));
    EXPECT_EQ(rig.LogCount("This server will not be listed on the Tolvane Directory"), 1);
}

TEST(MainWndLog, LinesReachRingFileAndListenerAndEngineMessagesAreHighlighted) {
    CoreRig rig(false);
    // Two cores are made one after the other with the same options, so that the second one appends
    // to the log file the first one wrote.
    for (int start = 0; start < 2; ++start) {
        rig.Make();
        // The counter is atomic because the status listener may be called from threads other than
        // the test's.
        std::atomic<int> heard{0};
        rig.core->Status().SetListener([&](unsigned changes) {
            if (changes & server::CStatusModel::kLogChanged) ++heard;
        });
        rig.Start();
        rig.core->AddLogLine("start " + std::to_string(start), false);
        EXPECT_GE(heard.load(), 1);
        // Messages that come through the notifier get a "source: " prefix and are marked as
        // highlighted in the ring.
        rig.notifier->Notify("Playback", "file not found");
        const auto lines = rig.core->Status().LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().text, "2026/12/13 04:05:06 Playback: file not found");
        EXPECT_TRUE(lines.back().highlight);
        // The listener is removed before shutdown because it captures a counter that is local to
        // this loop pass.
        rig.core->Status().SetListener(nullptr);
        rig.core->Shutdown();
        rig.core.reset();
    }
    const std::string file = platform::testing::ReadFile(rig.options.logPath);
    // Each file line carries a timestamp from the fixed clock and ends with CRLF. Both starts must
    // be present, in order.
    EXPECT_NE(file.find("2026/12/13 04:05:06 start 0\r\n"), std::string::npos);
    EXPECT_NE(file.find("2026/12/13 04:05:06 start 1\r\n"), std::string::npos);
    EXPECT_LT(file.find("start 0"), file.find("start 1"));
}

TEST(MainWndExit, ExitRunsInOrderOnceAndClosesWhatWasOpened) {
    CoreRig rig(false);
    // These exit hooks append to the same trail as the fakes' destructors, so one list shows the
    // whole order of shutdown.
    rig.options.closeReceiver = [&] { rig.trail.Add("close receiver"); };
    rig.options.freeLibrary = [&] { rig.trail.Add("free library"); };
    rig.options.stopNetwork = [&] { rig.trail.Add("stop network"); };
    rig.Make();
    rig.ServeOnLoopback("exit");
    rig.Start();
    ASSERT_TRUE(rig.core->Session()->ServerRunning());
    // This value is changed after start, so finding it in the saved file shows that shutdown saves
    // the live settings.
    rig.core->Settings().ServerMode = 2;  // what the save must write
    rig.core->Shutdown();
    // The second Shutdown must add nothing: the trail holds each event once and "Server stopped"
    // is logged once.
    rig.core->Shutdown();
    EXPECT_EQ(rig.trail.Events(),
              (std::vector<std::string>{"StopRecording", "input Stop", "controller gone", "input gone",
                                        "close receiver", "free library", "stop network"}));
    EXPECT_EQ(rig.core->Session(), nullptr);
    EXPECT_FALSE(rig.core->Log().FileOpen());
    EXPECT_EQ(rig.LogCount("Server stopped"), 1);
    // The settings file lands in a folder under the rig's own configuration home.
    const std::string saved = platform::testing::ReadFile(rig.home.Path() / "Quillmarsh s.r.l." / "Tolvanesvr.ini");
    EXPECT_NE(saved.find("ServerMode=2"), std::string::npos);
}

}  // namespace
