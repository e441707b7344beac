#include "platform/gui/stop_signal_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/stop_signals.h"
#include "testsupport/child_test.h"
#include "testsupport/time_scale.h"

namespace {

using namespace std::chrono_literals;

// Run by the test below in a process of its own, since a stop signal is once per process. A
// program is starting: its start-up dialog is open when SIGTERM comes. The dialog closes as
// Cancel closes it, and the program's exit runs once the program has one to take.
TEST(StopSignalWatch, DISABLED_ASignalDuringTheStartClosesItsDialogAndTheExitFollows) {
    ASSERT_TRUE(platform::gui::CloseStartUpWindowsOnStopSignal());
    QDialog box;
    QTimer::singleShot(0, &box, [] { raise(SIGTERM); });
    // Answers the dialog itself when the signal does not: the test then fails, not hangs.
    QTimer::singleShot(static_cast<int>(testsupport::Scaled(10s).count()), &box,
                       [&box] { box.accept(); });
    EXPECT_EQ(box.exec(), QDialog::Rejected);

    int stoppedBy = 0;
    ASSERT_TRUE(platform::gui::CallOnStopSignal([&stoppedBy](int signal) { stoppedBy = signal; }));
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(testsupport::Scaled(10s).count()), &loop,
                       &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stoppedBy != 0) loop.quit();
    });
    poll.start(10);
    loop.exec();
    EXPECT_EQ(stoppedBy, SIGTERM);
}

TEST(StopSignalWatch, ASignalDuringTheStartClosesItsDialogAndTheExitFollows) {
    testsupport::ChildTest child(
        "StopSignalWatch.DISABLED_ASignalDuringTheStartClosesItsDialogAndTheExitFollows", {});
    ASSERT_TRUE(child.Start());
    const auto until = std::chrono::steady_clock::now() + testsupport::Scaled(60s);
    while (!child.Ended() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(child.Passed()) << child.Output();
}

}  // namespace
