// The receiver program stopped by a service manager or a terminal in each state it can be in:
// every window it runs modally (opened by clicks through the window system, or by a connection
// request), requests queued behind one, a connect or hand-shake under way, a host name whose
// lookup never ends, a nested loop that no Cancel ends, a window thread that does not answer at
// all (or only once a bank save that waits for another copy gives up), an exit save that a slow
// disk holds, a settings folder that is full, a recording asked for over the control port just
// after the signal.
//
// Each state runs in a process of its own: the program as its main runs it, on the simulated
// receiver, tuned first over its control port. This test sends the real signals to that
// process and waits for its end: the program ends within the bound, with status 0 and the tuned
// frequency saved (1 and the old settings file whole when the folder is full), and through its
// one exit unless nothing but the exit's last resort can end it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/receiver/recording_check.h"
#include "engine/receiver/recording_format.h"
#include "platform/error_output.h"
#include "platform/file_lock.h"
#include "platform/gui/modal_gate.h"
#include "platform/gui/stop_signal_watch.h"
#include "platform/stop_signals.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/time_scale.h"
#include "ui/app/program_exit.h"
#include "ui/app/tests/app_fixture.h"
#include "ui/db/memory_record.h"
#include "ui/db/user_mem.h"
#include "ui/main/tests/loopback_server.h"
#include "ui/main/tests/person_clicks.h"

namespace ui::app::testing {
namespace stopstates {

using namespace std::chrono_literals;
namespace bench = platform::gui::bench;
using testsupport::WaitFor;
using mainwnd::testing::LoopbackServer;
using Peer = LoopbackServer::Kind;

constexpr std::int64_t kTunedHz = 7050000;
constexpr int kStoredServerPort = 8014;
// Main window controls.
constexpr int kAbout = 148;
constexpr int kWav = 211;
constexpr int kNet = 212;
constexpr int kFile = 213;
constexpr int kRecord = 393;
constexpr int kBank = 404;
// The About box's buttons.
constexpr const char* kAboutButtons[] = {"Software Settings", "Network Settings"};

constexpr const char* kStateVariable = "TOLVANE_TEST_STOP_STATE";
constexpr const char* kPeerVariable = "TOLVANE_TEST_STOP_PEER";
constexpr const char* kAfterLimitVariable = "TOLVANE_TEST_STOP_AFTER_LIMIT";
constexpr rlim_t kFullFolderLimitBytes = 2048;
constexpr const char* kReady = "stop-test: ready";
// The last resort's times for the states that the exit ends by itself. The test tells that
// exit from the last resort by the lines the last resort writes; on a machine whose disk is
// busy with other work, the exit's own saves (each synced) can take longer than the program's
// 2 s, and the last resort would then hurry an exit that was ending by itself. Far longer
// than that here, and still shorter than any wait the exit must not make: the hand-shake's
// 10 s, and the connect's kConnectSeconds.
const platform::ExitDeadline::Times kExitOnItsOwn{std::chrono::seconds(6),
                                                  std::chrono::seconds(7)};
constexpr int kConnectSeconds = 30;
constexpr const char* kHurried = "tolvane: the exit is held up: saving now and ending";
constexpr const char* kTakenOver =
    "tolvane: the window does not answer: saving from another thread and ending";

// How the program gets into the state, in its own process.
enum class Opens {
    kClick,           // a click on `control`
    kAboutButton,     // About, then the About box's `control`
    kSourceThenFile,  // the source button `control`, then "File.."
    kBankMenu,        // "Bank", then a right click on the list panel's first line
    kBankLineDoubleClick,
    // a memory stored by a double-click, then "Bank" again, whose save waits for the lock on the
    // bank file that the test holds as another copy would, until the window has said it failed
    kBankSaveHeld,
    kRequest,               // the request "127.0.0.1:<peer's port>" (+ "P" with `password`)
    kRequestNameHangs,      // the request "hangs:<peer's port>" (+ "P", then "Connect"), whose
                            // lookup never ends
    kRequestsBehindOpen,    // "Wav", "File..", and three requests while its dialog is open
    kNestedLoop,            // a nested event loop that nothing ends
    kNestedLoopSlowDisk,    // the same, and an exit save that a slow disk holds past the hurry
    kBlockedWithRecording,  // a recording, then a window thread that turns no loop
    kFullSettingsFolder,    // writes fail beyond a size the new settings file passes
    kSlowExitSave,          // an exit save that a slow disk holds past the last resort's times
};

enum class Signals {
    kTerm,
    kTwoHangUps,
    kTermThenTermAfterGrace,
    kTermThenRecord,  // and CI-V `70 02` "late.wav" on the control port at once
};
// kSlowExit: the exit, under the last resort's own times, which it outlasts.
enum class Ending { kExit, kSlowExit, kHurried, kTakenOver, kSaveFails };

struct StopState {
    const char* name;
    Opens opens;
    int control;  // or, for kAboutButton, the index into kAboutButtons
    bool password;
    const char* window;  // title, "menu" or "file" of what must be open; "" for none
    Peer peer;
    bool nickname;  // the settings name the listener, so that no request asks for it
    Signals signals;
    Ending ending;
};

const StopState kStates[] = {
    {"AboutBox", Opens::kClick, kAbout, false, "About Tolvane V5", Peer::kNone, true,
     Signals::kTerm, Ending::kExit},
    {"SoftwareSettings", Opens::kAboutButton, 0, false, " Software Settings", Peer::kNone, true,
     Signals::kTerm, Ending::kExit},
    {"NetworkSettings", Opens::kAboutButton, 1, false, "Network Settings", Peer::kNone, true,
     Signals::kTerm, Ending::kExit},
    {"AddressDialog", Opens::kSourceThenFile, kNet, false, "Connect to Tolvane server", Peer::kNone,
     true, Signals::kTerm, Ending::kExit},
    {"OpenDialog", Opens::kSourceThenFile, kWav, false, "file", Peer::kNone, true, Signals::kTerm,
     Ending::kExit},
    {"SaveAsDialog", Opens::kClick, kRecord, false, "file", Peer::kNone, true, Signals::kTerm,
     Ending::kExit},
    {"SaveAsDialogRecordingAskedAfterTheSignal", Opens::kClick, kRecord, false, "file", Peer::kNone,
     true, Signals::kTermThenRecord, Ending::kExit},
    {"BankMenu", Opens::kBankMenu, 0, false, "menu", Peer::kNone, true, Signals::kTerm,
     Ending::kExit},
    {"MemoryDialog", Opens::kBankLineDoubleClick, 0, false, "User Memory Bank 01, memory #001",
     Peer::kNone, true, Signals::kTerm, Ending::kExit},
    {"RequestPasswordDialog", Opens::kRequest, 0, true, "Connect to Tolvane server", Peer::kSilent,
     true, Signals::kTerm, Ending::kExit},
    {"RequestPasswordDialogTwoHangUps", Opens::kRequest, 0, true, "Connect to Tolvane server",
     Peer::kSilent, true, Signals::kTwoHangUps, Ending::kExit},
    {"RequestNetworkSettings", Opens::kRequest, 0, false, "Network Settings", Peer::kSilent, false,
     Signals::kTerm, Ending::kExit},
    {"RequestsQueuedBehindOpen", Opens::kRequestsBehindOpen, 0, false, "file", Peer::kSilent, true,
     Signals::kTerm, Ending::kExit},
    {"ConnectUnderWay", Opens::kRequest, 0, false, "", Peer::kQueueFull, true, Signals::kTerm,
     Ending::kExit},
    {"SilentListener", Opens::kRequest, 0, false, "", Peer::kSilent, true, Signals::kTerm,
     Ending::kExit},
    {"SilentListenerTwoHangUps", Opens::kRequest, 0, false, "", Peer::kSilent, true,
     Signals::kTwoHangUps, Ending::kExit},
    {"HandShakeStalledAfterHello", Opens::kRequest, 0, false, "", Peer::kHelloThenSilent, true,
     Signals::kTerm, Ending::kExit},
    {"RequestNameLookupHangs", Opens::kRequestNameHangs, 0, false, "", Peer::kSilent, true,
     Signals::kTerm, Ending::kExit},
    {"RequestPasswordDialogNameLookupHangs", Opens::kRequestNameHangs, 0, true, "", Peer::kSilent,
     true, Signals::kTerm, Ending::kExit},
    {"NestedLoopNoCancelEnds", Opens::kNestedLoop, 0, false, "", Peer::kNone, true, Signals::kTerm,
     Ending::kHurried},
    {"NestedLoopSlowDisk", Opens::kNestedLoopSlowDisk, 0, false, "", Peer::kNone, true,
     Signals::kTerm, Ending::kHurried},
    {"WindowThreadBlocked", Opens::kBlockedWithRecording, 0, false, "", Peer::kNone, true,
     Signals::kTerm, Ending::kTakenOver},
    {"WindowThreadBlockedSecondSignal", Opens::kBlockedWithRecording, 0, false, "", Peer::kNone,
     true, Signals::kTermThenTermAfterGrace, Ending::kTakenOver},
    {"BankSaveWaitsForAnotherCopy", Opens::kBankSaveHeld, 0, false, "", Peer::kNone, true,
     Signals::kTerm, Ending::kTakenOver},
    {"SettingsFolderFull", Opens::kFullSettingsFolder, 0, false, "", Peer::kNone, true,
     Signals::kTerm, Ending::kSaveFails},
    {"ExitSaveOnASlowDisk", Opens::kSlowExitSave, 0, false, "", Peer::kNone, true, Signals::kTerm,
     Ending::kSlowExit},
};

void PrintTo(const StopState& state, std::ostream* out) { *out << state.name; }

const StopState* StateNamed(const std::string& name) {
    for (const StopState& s : kStates)
        if (name == s.name) return &s;
    return nullptr;
}

fs::path ControlPortLink() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return fs::path(runtime != nullptr ? runtime : "") / "tolvane-vcom10";
}

fs::path RecordingOf(const ScopedProgramHome& home) {
    return home.DataFolder() / "recordings" / "held_000.wav";
}

// ---- The program's side, in the child process ----

void Say(const char* line) {
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

void SendRequest(int requestPort, const std::string& text) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(requestPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

// The window the state waits for, open and shown.
bool WindowOpen(const std::string& window) {
    if (window == "menu") return QApplication::activePopupWidget() != nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (window == "file" ? qobject_cast<QFileDialog*>(w) != nullptr
                             : w->windowTitle().toStdString() == window)
            return true;
    }
    return false;
}

void ClickControl(CMainWnd& w, int id) {
    mainwnd::testing::ClickAsAPerson(w.ChildById(id)->Widget());
}

// Runs fn once `ready` holds, looking every 20 ms from whatever loop runs then.
void WhenReady(std::function<bool()> ready, std::function<void()> fn) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, ready = std::move(ready), fn = std::move(fn)] {
                         if (!ready()) return;
                         poll->stop();
                         poll->deleteLater();
                         fn();
                     });
    poll->start(20);
}

// Says "ready" once `ready` holds (looked at in the modal loop a click enters, too).
void SayReadyWhen(std::function<bool()> ready) {
    WhenReady(std::move(ready), [] { Say(kReady); });
}

// Presses the button labelled `label` of the modal dialog titled `title` once it is open.
void ClickInDialogWhenOpen(const std::string& title, const QString& label) {
    WhenReady(
        [title] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal != nullptr && modal->windowTitle().toStdString() == title;
        },
        [label] {
            for (QPushButton* b : QApplication::activeModalWidget()->findChildren<QPushButton*>()) {
                if (b->text() == label) return mainwnd::testing::ClickAsAPerson(b);
            }
            Say("stop-test: no such button");
        });
}

// The state's script, on the window thread from the program's event loop.
void EnterState(const StopState& state, CMainWnd& w, int peerPort) {
    CivLine civ(ControlPortLink());
    if (civ.Tune(kTunedHz) != CivLine::Bytes{0xFB}) {
        Say("stop-test: the tune was not taken");
        return;
    }
    const std::string request =
        "127.0.0.1:" + std::to_string(peerPort) + (state.password ? "P" : "");
    if (*state.window != '\0' && state.opens != Opens::kRequestsBehindOpen)
        SayReadyWhen([window = std::string(state.window)] { return WindowOpen(window); });
    switch (state.opens) {
        case Opens::kClick: ClickControl(w, state.control); break;
        case Opens::kAboutButton:
            ClickInDialogWhenOpen("About Tolvane V5", kAboutButtons[state.control]);
            ClickControl(w, kAbout);
            break;
        case Opens::kSourceThenFile:
            ClickControl(w, state.control);
            ClickControl(w, kFile);
            break;
        case Opens::kBankSaveHeld:
            ClickInDialogWhenOpen("User Memory Bank 01, memory #001", "Save");
            WhenReady([&w] { return w.ListPanel().Bank()->HasChanges(); },
                      [&w] {
                          Say(kReady);
                          ClickControl(w, kBank);
                      });
            [[fallthrough]];
        case Opens::kBankMenu:
        case Opens::kBankLineDoubleClick: {
            ClickControl(w, kBank);
            QWidget* panel = w.ListPanel().Widget();
            QWidget* top = panel->window();
            const QPoint firstLine = panel->mapTo(top, QPoint(40, 6));
            bench::Activate(top);
            if (state.opens == Opens::kBankMenu)
                QTest::mouseClick(top->windowHandle(), Qt::RightButton, Qt::NoModifier, firstLine);
            else
                QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, firstLine);
            break;
        }
        case Opens::kRequest: SendRequest(w.RequestPort(), request); break;
        case Opens::kRequestNameHangs:
            // Ready once the lookup waits: the test sees it reading the host aliases.
            if (state.password) ClickInDialogWhenOpen("Connect to Tolvane server", "Connect");
            SendRequest(w.RequestPort(),
                        "hangs:" + std::to_string(peerPort) + (state.password ? "P" : ""));
            break;
        case Opens::kRequestsBehindOpen:
            ClickControl(w, kWav);
            // Ready once the requests wait for the dialog to close.
            WhenReady([] { return WindowOpen("file"); },
                      [&w, request] {
                          for (int i = 0; i < 3; ++i) SendRequest(w.RequestPort(), request);
                          SayReadyWhen([] { return platform::gui::WaitingForModalEnd() == 3; });
                      });
            ClickControl(w, kFile);
            break;
        case Opens::kNestedLoopSlowDisk:
            // Still saving when the last resort's next step comes: the window thread answered.
            w.ExitSaves().Add("slow disk", [] {
                std::this_thread::sleep_for(platform::ExitDeadline::kTakeOverAfter -
                                            platform::ExitDeadline::kHurryAfter + 1s);
                return true;
            });
            [[fallthrough]];
        case Opens::kNestedLoop: {
            Say(kReady);
            QEventLoop loop;
            loop.exec();
            break;
        }
        case Opens::kBlockedWithRecording: {
            CivLine::Bytes record{0x70, 0x02};
            for (const char c : std::string("held.wav"))
                record.push_back(static_cast<std::uint8_t>(c));
            record.push_back(0x00);
            if (civ.Ask(record) != CivLine::Bytes{0xFB}) return Say("stop-test: no recording");
            Say(kReady);
            for (;;) std::this_thread::sleep_for(1h);
        }
        case Opens::kSlowExitSave:
            // Still saving when the last resort would take the saves over.
            w.ExitSaves().Add("slow disk", [] {
                std::this_thread::sleep_for(platform::ExitDeadline::kTakeOverAfter + 1500ms);
                return true;
            });
            Say(kReady);
            break;
        case Opens::kFullSettingsFolder: {
            // What the program says from here on goes to a file of its own, which the limit
            // leaves room for.
            const char* after = std::getenv(kAfterLimitVariable);
            const int fd = open(after != nullptr ? after : "/dev/null",
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
            // Past the file the test wrote, short of the one the exit writes (3 KB).
            static testsupport::ScopedFileSizeLimit limit(kFullFolderLimitBytes);
            Say(kReady);
            break;
        }
    }
}

// Run by the test below in a process of its own, once per state.
TEST(TolvaneProgramStopsChild, DISABLED_RunsOneStateUntilItsExit) {
    const char* name = std::getenv(kStateVariable);
    const StopState* state = StateNamed(name != nullptr ? name : "");
    ASSERT_NE(state, nullptr);
    const char* peer = std::getenv(kPeerVariable);
    const int peerPort = peer != nullptr ? std::atoi(peer) : 0;
    // As the program's main does.
    platform::PrepareStandardStreams();
    platform::CatchStopSignals();
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 1;
    {
        AppServices services = AppServices::System();
        services.receiver = SilentReceiver();
        CTolvaneApp app(std::move(services));
        platform::gui::CloseStartUpWindowsOnStopSignal();
        ASSERT_EQ(app.InitInstance(), 1);
        CMainWnd& w = *app.MainWnd();
        QTimer::singleShot(0, qApp, [state, &w, peerPort] { EnterState(*state, w, peerPort); });
        status = state->ending == Ending::kExit ? RunUntilExit(app, kExitOnItsOwn)
                                                : RunUntilExit(app);
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

// ---- The test's side ----

int SettingsInt(const std::string& settings, const std::string& name) {
    const std::size_t at = settings.find("\n" + name + "=");
    return at == std::string::npos ? -1 : std::atoi(settings.c_str() + at + name.size() + 2);
}

std::string StoredSettings(bool nickname) {
    std::string text = "[v5.0b - V5 alpha version]\nServerLastIpAddr=10.0.0.5\nServerLastPort=" +
                       std::to_string(kStoredServerPort) + "\n";
    // A client port of its own: the rows that connect run beside each other.
    text.append("ClientPort=").append(std::to_string(FreeUdpPort())).append("\n");
    text.append("NetConnTimeOut=").append(std::to_string(kConnectSeconds)).append("\n");
    if (nickname) text += "ClientNickname=Listener\n";
    return text;
}

class TolvaneProgramStops : public ::testing::TestWithParam<StopState> {};

TEST_P(TolvaneProgramStops, EndsThroughItsExitWithTheTuningSaved) {
    const StopState& state = GetParam();
    ScopedProgramHome home;
    fs::create_directories(home.SettingsFile().parent_path());
    const std::string stored = StoredSettings(state.nickname);
    std::ofstream(home.SettingsFile()) << stored;
    LoopbackServer peer(state.peer);
    ASSERT_TRUE(state.peer == Peer::kNone || peer.Port() != 0);
    const fs::path bank = home.DataFolder() / "membank1.dat";
    platform::FileLock otherCopy;
    if (state.opens == Opens::kBankSaveHeld) {
        fs::create_directories(bank.parent_path());
        ASSERT_TRUE(otherCopy.Acquire(bank, 0ms)) << otherCopy.LastError();
    }

    const fs::path afterLimit = home.DataFolder().parent_path() / "after-limit.txt";
    testsupport::ChildTest::Environment environment = {
        {kStateVariable, state.name},
        {kPeerVariable, std::to_string(peer.Port())},
        {kAfterLimitVariable, afterLimit.string()}};
    // The resolver reads the host aliases of a bare name from this FIFO, which no one writes:
    // its lookup waits for ever.
    const bool looksUp = state.opens == Opens::kRequestNameHangs;
    const fs::path aliases = home.RuntimeFolder().parent_path() / "host-aliases";
    if (looksUp) {
        ASSERT_EQ(mkfifo(aliases.c_str(), 0600), 0);
        environment.push_back({"HOSTALIASES", aliases.string()});
    }
    testsupport::ChildTest child("TolvaneProgramStopsChild.DISABLED_RunsOneStateUntilItsExit",
                                 environment);
    ASSERT_TRUE(child.Start());
    const bool byPeer = *state.window == '\0' && state.peer != Peer::kNone && !looksUp;
    // Held open once the lookup has the FIFO open: its read then never ends.
    int aliasWriter = -1;
    const bool ready = WaitFor(
        [&] {
            if (looksUp) {
                aliasWriter = open(aliases.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return child.Ended() || aliasWriter >= 0;
            }
            const std::string said = child.Output() + ReadAll(afterLimit);
            return child.Ended() ||
                   (byPeer ? peer.ProgramWaits() : said.find(kReady) != std::string::npos);
        },
        60s);
    ASSERT_TRUE(ready && !child.Ended()) << child.Output();
    if (looksUp) {
        // The window answers the control port while the lookup waits.
        CivLine civ(ControlPortLink());
        const CivLine::Bytes frequency = civ.Ask({0x03});
        EXPECT_TRUE(!frequency.empty() && frequency[0] == 0x03) << child.Output();
    }

    const pid_t pid = child.Pid();
    switch (state.signals) {
        case Signals::kTerm: ASSERT_EQ(::kill(pid, SIGTERM), 0); break;
        case Signals::kTwoHangUps:
            // A closing terminal's two.
            ASSERT_EQ(::kill(pid, SIGHUP), 0);
            std::this_thread::sleep_for(5ms);
            ::kill(pid, SIGHUP);
            break;
        case Signals::kTermThenTermAfterGrace:
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            // Past the grace period, in which a second one joins the exit.
            std::this_thread::sleep_for(platform::kStopSignalGrace + 200ms);
            ::kill(pid, SIGTERM);
            break;
        case Signals::kTermThenRecord: {
            const int port = open(ControlPortLink().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(port, 0);
            std::string frame = "\xFE\xFE\xE1\xE0\x70\x02late.wav";
            frame += '\0';
            frame += '\xFD';
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            EXPECT_EQ(write(port, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
            close(port);
            break;
        }
    }
    // Far beyond the exit's last resort; the waits the program must not make take longer.
    ASSERT_TRUE(WaitFor(
        [&] {
            // The window's own save has given up (its box is on standard error): the other
            // copy is done with the file, and the exit's save takes it.
            if (otherCopy.IsHeld() && child.Output().find(CDbUserMemFreqList::kSaveFailedText) !=
                                          std::string::npos)
                otherCopy.Release();
            return child.Ended();
        },
        30s))
        << child.Output();
    if (aliasWriter >= 0) close(aliasWriter);

    const std::string output = child.Output() + ReadAll(afterLimit);
    const std::string settings = ReadAll(home.SettingsFile());
    if (state.ending == Ending::kSaveFails) {
        EXPECT_EQ(child.ExitStatus(), 1) << output;
        EXPECT_NE(output.find("tolvane: settings not saved: "), std::string::npos) << output;
        EXPECT_NE(output.find("File too large"), std::string::npos) << output;
        EXPECT_EQ(settings, stored);
        return;
    }
    EXPECT_EQ(child.ExitStatus(), 0) << output;
    EXPECT_EQ(SettingsInt(settings, "CenterFreq") + SettingsInt(settings, "FreqOffset"), kTunedHz)
        << settings;
    // A request that waited is dropped, not run: it would have stored its server. One without
    // the password dialog stores it before its host is looked up.
    const bool requestRan = (state.opens == Opens::kRequest || looksUp) && !state.password &&
                            state.nickname;
    EXPECT_EQ(SettingsInt(settings, "ServerLastPort"), requestRan ? peer.Port() : kStoredServerPort)
        << settings;
    EXPECT_EQ(output.find("received: exiting"), output.rfind("received: exiting")) << output;
    if (state.opens == Opens::kBankSaveHeld) {
        // The window's bank save gives up 5 s after it began, the last resort takes over 3.5 s
        // after the signal: on a busy machine the signal may come late enough for the window
        // thread to come back first, and its own exit, whose bank save waits for the same lock,
        // is then hurried. A window thread that comes back while the saves are taken over may
        // take up the hurry too.
        EXPECT_TRUE(output.find(kTakenOver) != std::string::npos ||
                    output.find(kHurried) != std::string::npos)
            << output;
    } else {
        EXPECT_EQ(output.find(kHurried) != std::string::npos, state.ending == Ending::kHurried)
            << output;
        EXPECT_EQ(output.find(kTakenOver) != std::string::npos, state.ending == Ending::kTakenOver)
            << output;
    }
    if (state.opens == Opens::kRequestsBehindOpen) {
        EXPECT_EQ(peer.Connections(), 0);
    }
    if (state.signals == Signals::kTermThenRecord) {
        // Refused: the exit had begun.
        EXPECT_FALSE(fs::exists(home.DataFolder() / "recordings" / "late_000.wav")) << output;
    }
    if (state.opens == Opens::kBankSaveHeld) {
        const std::string saved = ReadAll(bank);
        ASSERT_GE(saved.size(), MemoryRecord::kBytes);
        const MemoryRecord first = MemoryRecord::Decode(reinterpret_cast<const std::uint8_t*>(saved.data()));
        EXPECT_EQ(first.used, 1);
        EXPECT_EQ(first.frequency, static_cast<std::uint32_t>(kTunedHz));
    }
    if (state.opens == Opens::kBlockedWithRecording) {
        // Closed whole on the last resort's thread: the header states what the file holds.
        const std::string file = ReadAll(RecordingOf(home));
        ASSERT_GT(file.size(), static_cast<std::size_t>(kRecordingHeaderBytes));
        const auto info =
            CheckRecordingHeader(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
        ASSERT_TRUE(info);
        EXPECT_EQ(static_cast<std::size_t>(info->dataBytes), file.size() - kRecordingHeaderBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(EachState, TolvaneProgramStops, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StopState>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace stopstates
}  // namespace ui::app::testing
