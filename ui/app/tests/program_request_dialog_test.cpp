// The password dialog that a connection request opens, in the receiver program started on the
// simulated receiver: the request arrives as another program sends it, the dialog runs its own
// modal loop, and a person clicks on the main window meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <fstream>

#include "ui/app/tests/app_fixture.h"
#include "ui/main/tests/person_clicks.h"

namespace ui::app::testing {
namespace requestdialog {

namespace bench = platform::gui::bench;

constexpr int kWav = 211;
constexpr const char* kDialogTitle = "Connect to Tolvane server";

void SendDatagram(int port, const std::string& text) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

QWidget* OpenDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == kDialogTitle) return w;
    return nullptr;
}

// The dialog opens in front, before its modal loop runs; from then on the main window under
// it takes no click: "Wav" pressed there leaves the network source the request chose, which
// the dialog's answer is for.
TEST_F(ProgramTest, ARequestsPasswordDialogIsModalFromTheMomentItShows) {
    fs::create_directories(home.SettingsFile().parent_path());
    std::ofstream(home.SettingsFile()) << "[v5.0b - V5 alpha version]\nClientNickname=Listener\n";
    CMainWnd* w = StartProgram();
    ASSERT_NE(w, nullptr);
    // The dialog runs as the program runs it, in a modal loop of its own.
    platform::gui::GuiHooks hooks = platform::gui::CurrentGuiHooks();
    hooks.runModal = nullptr;
    const platform::gui::GuiHooks fakes = platform::gui::SetGuiHooks(hooks);

    int sourceWhileOpen = -1;
    bool blockedUnderIt = false;
    bool done = false;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, &person, [&] {
        QWidget* dialog = OpenDialog();
        if (dialog == nullptr) return;
        person.stop();
        blockedUnderIt = QApplication::activeModalWidget() == dialog;
        mainwnd::testing::ClickAsAPerson(w->ChildById(kWav)->Widget());
        sourceWhileOpen = w->Settings().InputSource;
        // Closed as its "Close" button closes it, if the click has not ended it.
        if (QWidget* still = OpenDialog()) still->close();
        done = true;
    });
    person.start(20);
    SendDatagram(w->RequestPort(), "10.0.0.5:8014P");
    const bool answered = bench::PumpUntil([&] { return done && OpenDialog() == nullptr; }, 20000);
    platform::gui::SetGuiHooks(fakes);
    ASSERT_TRUE(answered);

    EXPECT_TRUE(blockedUnderIt);
    EXPECT_EQ(sourceWhileOpen, CMainWnd::kSourceNetwork);
    EXPECT_EQ(w->Settings().InputSource, CMainWnd::kSourceNetwork);
}

}  // namespace requestdialog
}  // namespace ui::app::testing
