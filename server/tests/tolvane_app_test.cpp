/*
 * Tests the application's start-up and shut-down through CTolvaneApp, driven by a RecordingPrompt
 * that records every box and answers Retry a set number of times, and by a FakeSystem whose
 * AppServices lambdas count each network, library and receiver open and close. Each test builds a
 * CoreRig for the window core's options and home directory, and writes settings into the profile
 * store where a case needs them. It then constructs the app, calls InitInstance, and checks the
 * boxes, the standard-error lines, the log file and the counters. Two tests hold a loopback port
 * with their own listening socket so that the server's start fails, then free it.
 */
#include "server/tolvane_app.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile_store.h"
#include "server/tests/main_wnd_rig.h"
#include "server/tests/session_rig.h"

namespace {

using main_wnd_rig::CoreRig;

// The prompt's messages in order, as "kind: text"; Retry answered `retries` times, then
// Cancel.
class RecordingPrompt : public server::IStartupPrompt {
public:
    // Records the box, then answers Retry while retries is still positive; the post-decrement
    // means retries = 2 answers true, true, then false, so three boxes are recorded before Cancel.
    bool RetryCancel(std::string_view text) override {
        shown.push_back("retry/cancel: " + std::string(text));
        return retries-- > 0;
    }
    void Warning(std::string_view text) override { shown.push_back("warning: " + std::string(text)); }
    void Error(std::string_view text) override { shown.push_back("error: " + std::string(text)); }
    void Message(std::string_view text) override { shown.push_back("message: " + std::string(text)); }
    bool Unattended() const override { return unattended; }

    // Retry answers left; it goes negative after the first Cancel, and every later call still
    // answers false.
    int retries = 0;
    // Reported by Unattended; with it set, a server that cannot listen ends the start instead of
    // running on.
    bool unattended = false;
    std::vector<std::string> shown;
};

// A receiver library and a platform that count what was opened and closed.
struct FakeSystem {
    // The lambdas capture this and read the fields below when called, so the FakeSystem must
    // outlive the app using these services.
    server::AppServices Services() {
        server::AppServices s;
        s.startNetwork = [this] {
            ++networkStarts;
            return networkWorks;
        };
        s.stopNetwork = [this] { ++networkStops; };
        s.selectCpuVariant = [this] { return cpuResult; };
        s.libInit = [this] {
            ++inits;
            return initWorks ? 1 : 0;
        };
        s.libInitError = [] { return std::string("no USB backend is available"); };
        s.log = [this](const std::string& line) { errorLines.push_back(line); };
        // Fails the first openFailures attempts by returning 0, then succeeds and counts an open;
        // with openFailures = 2 the third attempt opens.
        s.libOpen = [this] {
            ++openAttempts;
            if (openAttempts <= openFailures) return 0;
            ++opens;
            return 1;
        };
        s.libClose = [this] {
            ++closes;
            return 1;
        };
        s.libFree = [this] {
            ++frees;
            return 1;
        };
        // The test that starts leaves this at 0; the firmware cases set 1 or 2, and their expected
        // reasons quote that result.
        s.firmwareDownload = [this] { return firmwareResult; };
        s.libFileError = [this] { return firmwareFileError; };
        s.libVersion = [] { return 0x3000Au; };
        // Adds up the pauses asked for instead of sleeping, so tests can assert the total without
        // waiting.
        s.sleep = [this](std::chrono::milliseconds pause) { slept += static_cast<int>(pause.count()); };
        return s;
    }

    bool networkWorks = true;
    int cpuResult = 0;
    bool initWorks = true;
    int openFailures = 0;
    int firmwareResult = 0;
    std::string firmwareFileError;

    int networkStarts = 0, networkStops = 0, inits = 0, openAttempts = 0, opens = 0, closes = 0,
        frees = 0, slept = 0;
    // What the start-up said on standard error.
    std::vector<std::string> errorLines;
};

// The box each failed receiver open shows; a case lists it once per attempt.
const std::string kNotFound = std::string("retry/cancel: ") + server::kReceiverNotFoundText;

// Each failure shows its box, and says why in a line on standard error; once the window core
// exists (from the cipher check on) the same line goes to the log file, where an operator of
// an unattended server looks.
TEST(TolvaneApp, StartUpFailuresShowTheirMessageSayWhyAndCloseWhatWasOpened) {
    // arrange changes the fakes before the app is built, shown is the exact box sequence, inits
    // the expected libInit calls, and logged whether the reason must also reach the log file.
    struct Case {
        const char* name;
        void (*arrange)(FakeSystem&, CoreRig&, RecordingPrompt&);
        std::vector<std::string> shown;
        int inits;
        std::string why;  // the line after "Not started: "
        bool logged;
    };
    const Case kCases[] = {
        {"network", [](FakeSystem& f, CoreRig&, RecordingPrompt&) { f.networkWorks = false; },
         {"warning: Can't initialize network operations"}, 0, "Can't initialize network operations", false},
        {"unsupported processor", [](FakeSystem& f, CoreRig&, RecordingPrompt&) { f.cpuResult = 36; },
         {"message: This CPU is not supported"}, 0, "This CPU is not supported", false},
        {"unexpected selection", [](FakeSystem& f, CoreRig&, RecordingPrompt&) { f.cpuResult = 7; },
         {"message: Init: unexpected error 7"}, 0, "Init: unexpected error 7", false},
        {"cipher pair",
         [](FakeSystem&, CoreRig&, RecordingPrompt&) {
             // Runs after the case's CoreRig exists, so the store saves into that rig's home; this
             // is the only case whose settings file exists afterwards, as the check in the loop
             // expects.
             platform::ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
             store.WriteProfileInt("v2.0a", "ServerPort", 8014);
             store.WriteProfileString("v2.0a", "CipherExponentE", "2");
             ASSERT_TRUE(store.Save());
         },
         {"error: " + std::string(cipher::kBadPairText)}, 0,
         "the cipher exponents in the settings are not a valid pair: CipherExponentD \"0283DB305853\" is not "
         "the inverse of CipherExponentE \"2\" modulo 2^48 - 1",
         true},
        {"library", [](FakeSystem& f, CoreRig&, RecordingPrompt&) { f.initWorks = false; },
         {"warning: Tolvane drivers not detected."}, 1,
         "Tolvane drivers not detected. The receiver library did not start: no USB backend is available", true},
        {"receiver, cancelled",
         [](FakeSystem& f, CoreRig&, RecordingPrompt& p) {
             // Three failed opens against two Retry answers: the third box is answered Cancel, so
             // three boxes are shown and nothing is opened.
             f.openFailures = 3;
             p.retries = 2;
         },
         {kNotFound, kNotFound, kNotFound}, 1,
         "Tolvane receiver not found or already attached to the client software", true},
        {"firmware",
         [](FakeSystem& f, CoreRig&, RecordingPrompt& p) {
             // One failed open answered Retry, then the second open succeeds and the download
             // returns 2, giving one not-found box and then the firmware error.
             f.openFailures = 1;
             p.retries = 1;
             f.firmwareResult = 2;
         },
         {kNotFound, "error: Firmware download error"}, 1, "Firmware download error (result 2)", true},
        {"firmware file",
         [](FakeSystem& f, CoreRig&, RecordingPrompt&) {
             // The first open succeeds and the download fails with result 1; the library's file
             // error is appended to the reason on standard error but not to the box.
             f.firmwareResult = 1;
             f.firmwareFileError = "/opt/fw.hex is not a regular file (a FIFO)";
         },
         {"error: Firmware download error"}, 1,
         "Firmware download error (result 1): /opt/fw.hex is not a regular file (a FIFO)", true},
        {"acquisition", [](FakeSystem&, CoreRig& r, RecordingPrompt&) { r.inputWorks = false; }, {}, 1,
         "the receiver's input or its chain could not be set up", true},
    };
    // Each case gets a fresh rig, fakes and prompt, so no counter, settings file or log carries
    // over between cases.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CoreRig rig(false);
        FakeSystem system;
        RecordingPrompt prompt;
        c.arrange(system, rig, prompt);
        server::AppOptions options;
        options.window = rig.options;
        bool shown = false;
        // Must never run on a failed start; the flag is checked below.
        options.show = [&](server::CMainWnd&) { shown = true; };
        server::CTolvaneApp app(prompt, system.Services(), options);
        EXPECT_EQ(app.InitInstance(), 0);
        EXPECT_EQ(prompt.shown, c.shown);
        EXPECT_EQ(app.MainWnd(), nullptr);
        EXPECT_FALSE(shown);
        EXPECT_EQ(system.inits, c.inits);
        // Every receiver opened is closed, the library freed when it was initialised, the
        // network stopped when it was started.
        EXPECT_GE(system.closes, system.opens);
        // A free is expected only when libInit was called and succeeded, so the library case,
        // whose init fails, expects none.
        EXPECT_EQ(system.frees, system.inits > 0 && system.initWorks ? 1 : 0);
        // The network case's start fails, so it expects no stop; every other case started the
        // network and expects exactly one.
        EXPECT_EQ(system.networkStops, system.networkWorks ? 1 : 0);
        // No failing path pauses, including the ones that retry the open.
        EXPECT_EQ(system.slept, 0);
        // A failed start writes no settings.
        EXPECT_EQ(std::string(c.name) == "cipher pair",
                  std::filesystem::exists(rig.home.Path() / "Quillmarsh s.r.l." / "Tolvanesvr.ini"));
        // Exactly one line on standard error, the reason after the "Not started: " prefix.
        EXPECT_EQ(system.errorLines, std::vector<std::string>{"Not started: " + c.why});
        const std::string log = platform::testing::ReadFile(rig.options.logPath);
        // The first three cases fail before the window core exists, so their reason must be absent
        // from the log file.
        EXPECT_EQ(log.find("Not started: " + c.why) != std::string::npos, c.logged) << log;
    }
}

TEST(TolvaneApp, StartsAfterRetriesAndExitsClosingEverythingOnce) {
    CoreRig rig(false);
    FakeSystem system;
    system.openFailures = 2;
    system.cpuResult = 20;  // another processor: runs, shown as "Non Intel"
    RecordingPrompt prompt;
    // More Retry answers than needed: the two failed opens show two boxes and the third attempt
    // opens.
    prompt.retries = 5;
    server::AppOptions options;
    options.window = rig.options;
    std::vector<std::string> order;
    options.show = [&](server::CMainWnd& w) {
        // Records the source mode at the moment of showing, to prove the settings were applied
        // before the window appeared.
        order.push_back("show, source " + std::to_string(w.SourceMode()));
    };
    {
        server::CTolvaneApp app(prompt, system.Services(), options);
        ASSERT_EQ(app.InitInstance(), 1);
        EXPECT_EQ(prompt.shown, (std::vector<std::string>{kNotFound, kNotFound}));
        ASSERT_NE(app.MainWnd(), nullptr);
        // ApplySettings selected the server source before the window was shown.
        EXPECT_EQ(order, (std::vector<std::string>{"show, source 2"}));
        EXPECT_EQ(app.MainWnd()->SourceMode(), server::kSourceServer);
        // The pauses around the two retried opens total 200 ms.
        EXPECT_EQ(system.slept, 200);
        // The stored settings hold no nickname: the server does not listen, and says why in
        // its log and on standard error.
        EXPECT_FALSE(app.MainWnd()->Session()->ServerRunning());
        const std::string noNickname =
            "Server not started: no server nickname is set (ServerNickName)";
        EXPECT_EQ(system.errorLines, std::vector<std::string>{noNickname});
        EXPECT_TRUE(main_wnd_rig::LogWaiter(*app.MainWnd()).WaitFor(noNickname));
        const server::AboutIdentity id = app.MainWnd()->Status().Identity();
        EXPECT_FALSE(id.intelProcessor);
        EXPECT_EQ(id.libraryVersion, "3.10");
        EXPECT_EQ(id.serialNumber, "12345-6655-4433-2211");
        EXPECT_TRUE(app.MainWnd()->Log().FileOpen());
        // ExitInstance releases the window core; the counts after the scope show the app's
        // destruction closes nothing a second time.
        app.ExitInstance();
        EXPECT_EQ(app.MainWnd(), nullptr);
    }
    EXPECT_EQ(system.opens, 1);
    EXPECT_EQ(system.closes, 1);
    EXPECT_EQ(system.frees, 1);
    EXPECT_EQ(system.networkStops, 1);
    // Unlike a failed start, a successful one leaves the settings file behind.
    EXPECT_TRUE(std::filesystem::exists(rig.home.Path() / "Quillmarsh s.r.l." / "Tolvanesvr.ini"));
}

// A server whose port another program listens on. Where someone sees the window it runs on
// without listening, saying why in its log, on standard error and in its data-rate label, and
// listens once the port is free and the settings are applied again. Unattended, its start
// fails with the reason, the window let go before its core.
TEST(TolvaneApp, AServerWhosePortIsInUseRunsOnWhereSeenAndEndsUnattended) {
    // A zeroed sockaddr_in asks for port 0, so bind picks a free ephemeral port, read back with
    // getsockname.
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(holder, 4), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const int port = ntohs(a.sin_port);
    // Formatted with strerror so the expected text matches the platform's wording for EADDRINUSE.
    const std::string why =
        "port " + std::to_string(port) + " is in use on 127.0.0.1 (" + std::strerror(EADDRINUSE) + ")";

    // The unattended pass runs first because the seen pass closes the holder at its end, after
    // which the port is free.
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended ? "unattended" : "seen");
        CoreRig rig(false);
        {
            platform::ProfileStore store("Quillmarsh s.r.l.", "Tolvanesvr");
            store.WriteProfileInt("v2.0a", "ServerPort", port);
            store.WriteProfileString("v2.0a", "ServerNickName", "Harbour");
            store.WriteProfileInt("v2.0a", "ServerBindIpAddr", 1);
            store.WriteProfileString("v2.0a", "ServerIpAddr", "127.0.0.1");
            ASSERT_TRUE(store.Save());
        }
        FakeSystem system;
        RecordingPrompt prompt;
        prompt.unattended = unattended;
        server::AppOptions options;
        options.window = rig.options;
        std::vector<std::string> order;
        options.show = [&](server::CMainWnd&) { order.push_back("show"); };
        options.unshow = [&] { order.push_back("unshow"); };
        server::CTolvaneApp app(prompt, system.Services(), options);
        const std::vector<std::string> told{"Server not started: " + why};
        if (unattended) {
            EXPECT_EQ(app.InitInstance(), 0);
            EXPECT_EQ(app.MainWnd(), nullptr);
            // The window is shown, then let go when the start fails.
            EXPECT_EQ(order, (std::vector<std::string>{"show", "unshow"}));
            EXPECT_EQ(system.errorLines, told);
            const std::string log = platform::testing::ReadFile(rig.options.logPath);
            // Once, in the window core's words.
            EXPECT_NE(log.find("Server not started: " + why), std::string::npos) << log;
            // The first and last positions of the reason are equal only when it appears once.
            EXPECT_EQ(log.find(why), log.rfind(why)) << log;
            continue;
        }
        ASSERT_EQ(app.InitInstance(), 1);
        server::CMainWnd& core = *app.MainWnd();
        EXPECT_TRUE(prompt.shown.empty());
        EXPECT_FALSE(core.Session()->ServerRunning());
        EXPECT_EQ(system.errorLines, told);
        EXPECT_TRUE(main_wnd_rig::LogWaiter(core).WaitFor("Server not started: " + why));
        EXPECT_EQ(core.Status().Label(server::StatusLabel::kDataRate), "Port in use");
        EXPECT_EQ(core.ServerStartFailure(), why);

        // Freeing the port lets the same settings succeed when applied again.
        close(holder);
        EXPECT_TRUE(core.ApplyServerSettings(core.CurrentServerSettings()).serverRunning);
        EXPECT_EQ(core.Session()->LocalPort(), port);
        EXPECT_EQ(core.ServerStartFailure(), "");
        EXPECT_EQ(core.Status().Label(server::StatusLabel::kDataRate), "0 kbps");
        // A successful restart adds nothing to standard error.
        EXPECT_EQ(system.errorLines, told);
        app.ExitInstance();
    }
}

// A listener on an ephemeral port of 127.0.0.1, holding it until it goes.
class PortHolder {
public:
    // If bind, listen or getsockname fails, port_ stays 0, which callers check through Port().
    PortHolder() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~PortHolder() { close(fd_); }
    // Copying is deleted so that the descriptor is closed exactly once.
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    int Port() const { return port_; }  // 0: none held

private:
    int fd_;
    int port_ = 0;
};

// The data-rate timer that a session starts runs on after it: a restart on a port another
// program holds shows "Port in use" through its ticks, until a start succeeds.
TEST(TolvaneApp, PortInUseStaysShownAfterASessionUntilAStartSucceeds) {
    CoreRig rig(false);
    FakeSystem system;
    RecordingPrompt prompt;
    server::AppOptions options;
    options.window = rig.options;
    server::CTolvaneApp app(prompt, system.Services(), options);
    ASSERT_EQ(app.InitInstance(), 1);
    server::CMainWnd& core = *app.MainWnd();
    server::CControlLoop& loop = core.Loop();
    main_wnd_rig::LogWaiter log(core);
    server::ServerSettingsValues v = core.CurrentServerSettings();
    v.nickName = "Harbour";
    v.bindIpAddr = 1;
    v.ipAddr = "127.0.0.1";
    // Port 0 lets the session bind an ephemeral port, read back through LocalPort.
    v.port = 0;
    ASSERT_TRUE(core.ApplyServerSettings(v).serverRunning);
    {
        // The client completes the hello and configuration exchange so that the session arms the
        // data-rate timer; the client disconnects when this block ends.
        session_rig::TestClient client;
        ASSERT_TRUE(client.Connect(core.Session()->LocalPort()));
        ASSERT_EQ(client.ReadHello().header.kind, session::ServerHelloKind);
        const auto bytes = client.ConfigBytes(session_rig::TestClient::DefaultConfig(),
                                              session::kClientConfigBytes);
        client.Send(bytes.data(), bytes.size());
        client.ReadReply();
        loop.Flush();
        ASSERT_TRUE(loop.IsArmed(server::kDataRateTimer));
    }
    // Waits until the connection has been logged, then flushes what the loop holds, before the
    // restart.
    ASSERT_TRUE(log.WaitFor("Connection to [127.0.0.1:"));
    loop.Flush();

    PortHolder holder;
    ASSERT_NE(holder.Port(), 0);
    v.port = holder.Port();
    // The restart on the held port fails and sets the label, while the timer from the ended
    // session keeps ticking.
    EXPECT_FALSE(core.ApplyServerSettings(v).serverRunning);
    EXPECT_EQ(core.Status().Label(server::StatusLabel::kDataRate), "Port in use");
    // Three seconds of timer ticks must not overwrite the failure label.
    loop.AdvanceMs(3000);
    EXPECT_EQ(core.Status().Label(server::StatusLabel::kDataRate), "Port in use");

    v.port = 0;
    // Going back to an ephemeral port succeeds; after one more second of ticks the label shows the
    // data rate again.
    EXPECT_TRUE(core.ApplyServerSettings(v).serverRunning);
    loop.AdvanceMs(1000);
    EXPECT_EQ(core.Status().Label(server::StatusLabel::kDataRate), "0 kbps");
    // The application's end, after the log waiter's.
}

}  // namespace
