// The network client's side of the main window on the GUI thread: the request text, the
// listener's port and address, the instance numbers and title, the handling of requests,
// "File.." in the network source, the network settings, and what the session's reports
// change.
#include "ui/main/tests/net_client_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/net/session_messages.h"
#include "platform/gui/modal_gate.h"
#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/time_scale.h"
#include "ui/controls/about_dlg.h"
#include "ui/main/tests/person_clicks.h"

namespace ui::mainwnd::testing {
namespace {

using platform::gui::Dialog;
using platform::gui::kIdCancel;
using platform::gui::kIdOk;
namespace bench = platform::gui::bench;

// ---- The request text ----

struct ParseCase {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool password;
};

const ParseCase kParseCases[] = {
    {"10.0.0.5:8014P", true, "10.0.0.5", 8014, true},
    {"10.0.0.5:8014", true, "10.0.0.5", 8014, false},
    {"rx.example.org:5000", true, "rx.example.org", 5000, false},
    {"10.0.0.5:8014xyz", true, "10.0.0.5", 8014, false},  // what follows the number is ignored
    {"10.0.0.5: 8014", true, "10.0.0.5", 8014, false},
    {"h:1", true, "h", 1, false},
    {"h:65535P", true, "h", 65535, true},
    {"192.168.100.200:65535", true, "192.168.100.200", 65535, false},  // 21 characters
    {"192.168.100.200:65535P", true, "192.168.100.200", 65535, true},  // 22
    {"192.168.100.200:065535P", false, "", 0, false},                  // 23
    {"10.0.0.5", false, "", 0, false},
    {"10.0.0.5:", false, "", 0, false},
    {"10.0.0.5:P", false, "", 0, false},
    {"10.0.0.5:0", false, "", 0, false},
    {"10.0.0.5:65536", false, "", 0, false},
    {"10.0.0.5:-80", false, "", 0, false},
    {":8014", false, "", 0, false},
    {"", false, "", 0, false},
};

TEST(ConnectRequest, ParsesHostPortAndPasswordFlag) {
    for (const ParseCase& c : kParseCases) {
        std::string host;
        int port = 0;
        bool password = false;
        ASSERT_EQ(CMainWnd::ParseConnectRequest(c.text, host, port, password), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(password, c.password) << c.text;
    }
}

TEST(ConnectRequest, ServerMapIdentifierHasItsBytesReversed) {
    // 48000 x 100 + 1 = 4800001 = 0x00493E01.
    EXPECT_EQ(CMainWnd::ServerMapId(48000, 1), 0x013E4900u);
    // 48003 x 100 + 2 = 4800302 = 0x00493F2E.
    EXPECT_EQ(CMainWnd::ServerMapId(48003, 2), 0x2E3F4900u);
}

// ---- Ports, instances and title ----

struct Copies : ::testing::Test {
    ScopedRuntimeFolder runtime;

    std::unique_ptr<RecordingMainWnd> Open(int portBase) {
        auto w = std::make_unique<RecordingMainWnd>(EmptyDataFolder());
        CStatus& s = w->Settings();
        s.X = 40;
        s.Y = 30;
        s.W = kBaseWidth;
        s.H = kBaseHeight;
        w->SetRequestPortBase(portBase);
        EXPECT_EQ(w->Create(), 1);
        return w;
    }
};

TEST_F(Copies, ListenerTakesTheFirstFreeLoopbackPortAndCopiesAreNumbered) {
    const int base = FreePortRun(4);
    ASSERT_NE(base, 0);
    const int held[] = {BoundUdp("127.0.0.1", base), BoundUdp("0.0.0.0", base + 1)};
    ASSERT_GE(held[0], 0);
    ASSERT_GE(held[1], 0);

    auto first = Open(base);
    EXPECT_EQ(first->RequestPort(), base + 2);
    EXPECT_EQ(first->InstanceNumber(), 1);
    EXPECT_EQ(first->Title(), "Tolvane #1");
    EXPECT_EQ(first->ServerMapIdentifier(), CMainWnd::ServerMapId(base + 2, 1));
    auto second = Open(base);
    EXPECT_EQ(second->RequestPort(), base + 3);
    EXPECT_EQ(second->Title(), "Tolvane #2");
    EXPECT_TRUE(std::filesystem::exists(runtime.Path() / "tolvane-2.lock"));

    // Bound to 127.0.0.1 only: another loopback address can still take the port, which a
    // listener on every address would refuse.
    const int beside = BoundUdp("127.0.0.2", base + 2);
    EXPECT_GE(beside, 0);
    if (beside >= 0) close(beside);

    // The first copy closes: its number is free for the next one.
    first->Destroy();
    first.reset();
    auto third = Open(base);
    EXPECT_EQ(third->Title(), "Tolvane #1");
    EXPECT_EQ(third->RequestPort(), base + 2);
    second->Destroy();
    third->Destroy();
    for (int fd : held) close(fd);
}

// ---- Requests ----

TEST_F(NetClientTest, PasswordRequestOpensTheAddressDialogInItsPasswordMode) {
    ToNetwork();
    ClearAll();
    Request("10.0.0.5:8014P");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "address");
    EXPECT_TRUE(shown[0].passwordFocus);
    EXPECT_EQ(shown[0].host, "10.0.0.5");
    EXPECT_EQ(shown[0].port, "8014");
    EXPECT_EQ(shown[0].password, "s3cret");
    // Cancelled: the input stays stopped, nothing connects and nothing is stored.
    EXPECT_EQ(remoteInput.log.Count("Stop"), 1);
    EXPECT_EQ(remote->log.Count("StartInput"), 0);
    EXPECT_EQ(s.ServerLastPassw, "s3cret");
}

TEST_F(NetClientTest, RequestForTheStoredHostConnectsAtOnce) {
    ToNetwork();
    ClearAll();
    Request("10.0.0.5:8015");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(s.ServerLastIpAddr, "10.0.0.5");
    EXPECT_EQ(s.ServerLastPort, 8015);
    EXPECT_EQ(s.ServerLastPassw, "s3cret");
    EXPECT_EQ(RemoteStarts(), std::vector<std::string>{"StartInput(\"10.0.0.5\")"});
    EXPECT_GE(audio.log.Count("RestartFadeIn"), 1);
    const auto lines = NetLines(*w);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " ");
    EXPECT_EQ(lines.back(), "Connecting to host 10.0.0.5:8015...");
}

TEST_F(NetClientTest, RequestsForAnotherHostNeverOfferTheStoredPassword) {
    ToNetwork();
    ClearAll();
    // With the final 'P': the dialog, its password field empty (cancelled here).
    Request("10.9.9.9:9000P");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].passwordFocus);
    EXPECT_EQ(shown[0].host, "10.9.9.9");
    EXPECT_EQ(shown[0].password, "");
    EXPECT_EQ(s.ServerLastPassw, "s3cret");
    // Without it: connected at once, with no password, the new host stored in its place.
    Request("10.9.9.9:9000");
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(s.ServerLastIpAddr, "10.9.9.9");
    EXPECT_EQ(s.ServerLastPort, 9000);
    EXPECT_EQ(s.ServerLastPassw, "");
    EXPECT_EQ(RemoteStarts(), std::vector<std::string>{"StartInput(\"10.9.9.9\")"});
}

TEST_F(NetClientTest, RequestInTheWavSourceFirstSwitchesToTheNetwork) {
    ToWavIdle();
    ASSERT_EQ(s.InputSource, CMainWnd::kSourceWav);
    ClearAll();
    Request("10.0.0.5:8014P");
    EXPECT_EQ(s.InputSource, CMainWnd::kSourceNetwork);
    EXPECT_EQ(w->ActiveDsp(), remote.get());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "address");
}

TEST_F(NetClientTest, EmptyNicknameAsksForTheSettingsAndCancelEndsTheRequest) {
    s.ClientNickname.clear();
    Request("10.0.0.5:8014");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "settings");
    EXPECT_EQ(s.InputSource, CMainWnd::kSourceNetwork);
    // The switch to the network stopped the receiver; nothing connects.
    EXPECT_GE(input.log.Count("Stop"), 1);
    EXPECT_EQ(remote->log.Count("StartInput"), 0);
}

TEST_F(NetClientTest, MalformedAndOversizedRequestsAreIgnored) {
    ToNetwork();
    ClearAll();
    for (const char* text : {"10.0.0.5", "10.0.0.5:", "10.0.0.5:0", "10.0.0.5:70000P"}) Request(text);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(remoteInput.log.Count("Stop"), 0);
    EXPECT_EQ(remote->log.Count("StartInput"), 0);
}

TEST_F(NetClientTest, DatagramsReachTheHandlerThroughTheListenerAndLongOnesAreDropped) {
    ToNetwork();
    ClearAll();
    ASSERT_NE(w->RequestPort(), 0);
    // 23 characters: dropped on the listener's thread; the next one is handled.
    SendUdp(w->RequestPort(), "10.0.0.5:8014" + std::string(9, ' ') + "P");
    SendUdp(w->RequestPort(), "10.0.0.5:8016P");
    ASSERT_TRUE(bench::PumpUntil([&] {
        platform::gui::DrainGuiQueue();
        return !shown.empty();
    }));
    bench::Pump();
    platform::gui::DrainGuiQueue();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].port, "8016");
}

// ---- A request while a file dialog is open ----

// RECORD's "Save As" and "File.."'s open dialog, opened by a person's click and shown by the
// window system; while it is open a request datagram arrives on loopback; then the person
// answers the dialog.
struct DialogCase {
    const char* name;
    void (*state)(SourceTest&);
    int button;
    const char* file;
    // What the answer starts on the source the dialog was opened in, and what the request's
    // switch to the server then ends.
    std::vector<std::string> localCalls;
};

const DialogCase kDialogCases[] = {
    {"RecordSaveAs", [](SourceTest&) {}, CMainWnd::kRecord, "take.wav", {"StartRecording", "StopRecording"}},
    {"FileOpen", [](SourceTest& t) { t.ToWavIdle(); }, 213, "take_000.wav",
     {"OpenPlayback", "StartPlayback", "StopPlayback", "ClosePlayback"}},
};

struct RequestUnderDialog : NetClientTest, ::testing::WithParamInterface<DialogCase> {};

TEST_P(RequestUnderDialog, WaitsUntilTheDialogIsAnsweredInTheSourceItWasOpenedIn) {
    const DialogCase& c = GetParam();
    c.state(*this);
    const int openedIn = s.InputSource;
    ClearAll();
    ASSERT_NE(w->RequestPort(), 0);
    // The window system's own file dialog, not the fake's. It keeps its history in the
    // toolkit's settings, in the case's settings folder: the process keeps the folder it
    // found first, which an earlier case of the same process has removed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome.Path().c_str());
    platform::gui::GuiHooks hooks = platform::gui::CurrentGuiHooks();
    hooks.fileDialog = nullptr;
    platform::gui::SetGuiHooks(hooks);
    const std::filesystem::path file = std::filesystem::path(w->RecordingsFolder()) / c.file;
    if (c.button == 213) std::ofstream(file) << "RIFF";

    // The person: once the dialog is up, the request goes out; once the window has it (or
    // has acted on it), the dialog is answered.
    bool sent = false, answered = false;
    std::size_t waitingWhileOpen = 0;
    int sourceWhileOpen = -1;
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::Scaled(std::chrono::seconds(20));
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // QFileDialog keeps its own accept and reject protected.
        auto* asDialog = static_cast<QDialog*>(dialog);
        const bool late = std::chrono::steady_clock::now() >= giveUp;
        if (answered || late) {
            // An answer the dialog did not take, or a request that never came: the dialog is
            // closed, and the test fails below rather than hangs.
            if (late) asDialog->reject();
            return;
        }
        if (!sent) {
            SendUdp(w->RequestPort(), "10.0.0.5:8014");
            sent = true;
            return;
        }
        waitingWhileOpen = platform::gui::WaitingForModalEnd();
        sourceWhileOpen = s.InputSource;
        if (waitingWhileOpen == 0 && sourceWhileOpen == openedIn) return;
        // The name typed where the dialog takes it, then its OK.
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(QString::fromStdString(file.string()));
        asDialog->accept();
        answered = true;
    });
    person.start(10);
    ClickAsAPerson(w->ChildById(c.button)->Widget());
    person.stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(waitingWhileOpen, 1u);
    EXPECT_EQ(sourceWhileOpen, openedIn);

    // Then the request: the server's source, connected, nothing of the answer left behind.
    ASSERT_TRUE(bench::PumpUntil(
        [&] {
            platform::gui::DrainGuiQueue();
            return !RemoteStarts().empty();
        },
        static_cast<int>(testsupport::Scaled(std::chrono::seconds(20)).count())));
    std::vector<std::string> localCalls;
    for (const std::string& call : local->log.Calls()) {
        const std::string name = call.substr(0, call.find('('));
        if (std::find(c.localCalls.begin(), c.localCalls.end(), name) != c.localCalls.end())
            localCalls.push_back(name);
    }
    EXPECT_EQ(localCalls, c.localCalls);
    EXPECT_EQ(LastDspCall(c.localCalls.front()), c.localCalls.front() + "(\"" + file.string() + "\")");
    EXPECT_EQ(RemoteStarts(), std::vector<std::string>{"StartInput(\"10.0.0.5\")"});
    for (const char* never : {"StartRecording", "OpenPlayback", "StartPlayback"})
        EXPECT_EQ(remote->log.Count(never), 0) << never;
    EXPECT_EQ(Flags(), "20000");
    EXPECT_EQ(w->ActiveDsp(), remote.get());
    EXPECT_FALSE(w->Transport(CMainWnd::kRecord)->IsDown());
    EXPECT_FALSE(w->Transport(CMainWnd::kRecord)->IsEnabledButton());
    EXPECT_FALSE(w->Transport(CMainWnd::kPlay)->IsEnabledButton());
    EXPECT_EQ(w->Icon(213)->Text(), "Addr");
    std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RequestUnderDialog, ::testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- "File.." in the network source and the network settings ----

TEST_F(NetClientTest, FileButtonConnectsToTheResolvedAddressAndStoresTheHostAsEntered) {
    ToNetwork();
    ClearAll();
    onAddress = [](Dialog& d) {
        d.SetItemText(ui::netdlg::kAddrHost, "127.0.0.1");
        d.SetItemText(ui::netdlg::kAddrPort, "8020");
        d.SetItemText(ui::netdlg::kAddrPassword, "other");
        d.ClickItem(kIdOk);
        return kIdCancel;
    };
    Press(213);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].passwordFocus);
    EXPECT_EQ(shown[0].host, "10.0.0.5");
    EXPECT_EQ(shown[0].password, "s3cret");
    EXPECT_EQ(s.ServerLastIpAddr, "127.0.0.1");
    EXPECT_EQ(s.ServerLastPort, 8020);
    EXPECT_EQ(s.ServerLastPassw, "other");
    EXPECT_EQ(remoteInput.log.Count("Stop"), 1);
    EXPECT_EQ(RemoteStarts(), std::vector<std::string>{"StartInput(\"127.0.0.1\")"});
    EXPECT_EQ(NetLines(*w).back(), "Connecting to host 127.0.0.1:8020...");
}

TEST_F(NetClientTest, FileButtonCancelledChangesNothing) {
    ToNetwork();
    ClearAll();
    Press(213);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(remoteInput.log.Count("Stop"), 0);
    EXPECT_EQ(remote->log.Count("StartInput"), 0);
    EXPECT_EQ(s.ServerLastIpAddr, "10.0.0.5");
}

TEST_F(NetClientTest, NetworkSettingsOkWritesTheSixValuesBack) {
    s.ClientPort = 8014;
    s.ClientCountry = "";
    s.ClientVideoRate = 80;
    gui.runModal = [](Dialog& d) {
        d.SetItemText(ui::netdlg::kCliPort, "9001");
        d.SetItemText(ui::netdlg::kCliNickname, "Nightowl");
        d.SetItemText(ui::netdlg::kCliCity, "Trento/Italy");
        d.SetItemText(ui::netdlg::kCliLongitude, "11.12");
        d.SetItemText(ui::netdlg::kCliLatitude, "46.07");
        d.SetItemText(ui::netdlg::kCliVideoRate, "40");
        d.ClickItem(kIdOk);
        return kIdCancel;
    };
    EXPECT_EQ(w->OnNetworkSettings(), kIdOk);
    EXPECT_EQ(s.ClientPort, 9001);
    EXPECT_EQ(s.ClientNickname, "Nightowl");
    EXPECT_EQ(s.ClientCountry, "Trento/Italy");
    EXPECT_EQ(s.ClientLong, "11.120000");
    EXPECT_EQ(s.ClientLat, "46.070000");
    EXPECT_EQ(s.ClientVideoRate, 40);
    gui.runModal = {};
    EXPECT_EQ(w->OnNetworkSettings(), kIdCancel);
    EXPECT_EQ(s.ClientNickname, "Nightowl");
}

TEST_F(NetClientTest, FileButtonAsksForANicknameFirstAndTheAboutBoxOpensTheSettings) {
    ToNetwork();
    ClearAll();
    s.ClientNickname.clear();
    Press(213);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "settings");
    EXPECT_EQ(remote->log.Count("StartInput"), 0);

    shown.clear();
    const auto fakeUser = gui.runModal;
    gui.runModal = [&](Dialog& d) {
        if (d.Item(ui::controls::CAboutDlg::kNetworkSettings) != nullptr) {
            d.ClickItem(ui::controls::CAboutDlg::kNetworkSettings);
            return kIdOk;
        }
        return fakeUser(d);
    };
    Press(148);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "settings");
}

// ---- What the session reports ----

session::ServerHello Hello(int mode) {
    session::ServerHello h;
    h.serverMode = static_cast<std::uint16_t>(mode);
    h.extDcFreq = 116000000;
    h.extDcGain = -2500;
    h.adcSamplingRate = 80000000;
    return h;
}

TEST_F(NetClientTest, ServerConfigSetsModeButtonsAndTakesTheServersConverter) {
    const struct {
        int mode;
        bool drmEnabledAfter;  // with both enabled before
        bool drmDisabledAfter;  // with both disabled before
    } cases[] = {{0, true, true}, {1, false, false}, {2, false, false}, {7, true, false}};
    ToNetwork();
    for (const auto& c : cases) {
        for (const bool before : {true, false}) {
            w->Check(347)->SetEnabled(before);
            w->Check(348)->SetEnabled(before);
            s.ExtDCOffsetIdx = 2;
            w->ApplyServerConfig(Hello(c.mode));
            const bool expected = before ? c.drmEnabledAfter : c.drmDisabledAfter;
            EXPECT_EQ(w->Check(347)->IsEnabledButton(), expected) << c.mode << " " << before;
            EXPECT_EQ(w->Check(348)->IsEnabledButton(), expected) << c.mode << " " << before;
            EXPECT_EQ(s.ServerMode.load(), c.mode);
            EXPECT_EQ(s.ExtDCOffsetIdx, 0);
            EXPECT_EQ(s.ConverterOffset, 116000000);
            EXPECT_DOUBLE_EQ(s.ConverterGain, -2.5);
        }
    }
}

TEST_F(NetClientTest, DisconnectInUserFallsBackToAmAndDisablesDrmAndUser) {
    ToNetwork();
    w->ApplyServerConfig(Hello(0));
    w->OnModeButton(8);
    ASSERT_EQ(s.DemIdx, 8);
    w->OnServerDisconnected();
    EXPECT_EQ(s.DemIdx, 0);
    EXPECT_FALSE(w->Check(347)->IsEnabledButton());
    EXPECT_FALSE(w->Check(348)->IsEnabledButton());
    // In USB the mode stays.
    w->ApplyServerConfig(Hello(0));
    w->OnModeButton(4);
    w->OnServerDisconnected();
    EXPECT_EQ(s.DemIdx, 4);
    EXPECT_FALSE(w->Check(347)->IsEnabledButton());
}

TEST_F(NetClientTest, LateReportsAfterLeavingTheNetworkChangeNothing) {
    ToNetwork();
    Press(210);
    ASSERT_EQ(s.InputSource, CMainWnd::kSourceReceiver);
    w->OnServerDisconnected();
    w->ApplyServerConfig(Hello(1));
    EXPECT_TRUE(w->Check(347)->IsEnabledButton());
    EXPECT_TRUE(w->Check(348)->IsEnabledButton());
}

}  // namespace
}  // namespace ui::mainwnd::testing
