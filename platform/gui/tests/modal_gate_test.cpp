#include "platform/gui/modal_gate.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/boxes.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "testsupport/time_scale.h"

namespace {

using namespace platform::gui;
namespace bench = platform::gui::bench;

// Runs the event loop, and with it the posted work, until pred holds.
bool RunPostedUntil(const std::function<bool()>& pred) { return bench::PumpUntil(pred); }

// A box of this layer, its loop standing in for the window system's: work posted outside
// modal windows waits for its answer and then runs in order; other posted work runs in it.
TEST(ModalGate, WorkPostedOutsideModalWindowsWaitsForTheBoxInOrder) {
    bench::FakeGui fake;
    std::vector<std::string> ran;
    GuiHooks hooks = CurrentGuiHooks();
    hooks.messageBox = [&](Wnd*, const MessageBoxCall&) {
        PostToGuiOutsideModal([&] { ran.push_back("first"); });
        PostToGuiOutsideModal([&] { ran.push_back("second"); });
        PostToGui([&] { ran.push_back("plain"); });
        EXPECT_TRUE(RunPostedUntil([&] { return WaitingForModalEnd() == 2 && ran.size() == 1; }));
        ran.push_back("answered");
        return kIdOk;
    };
    SetGuiHooks(hooks);
    ShowMessageBox(nullptr, "text", "caption");
    EXPECT_TRUE(RunPostedUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"plain", "answered", "first", "second"}));
    EXPECT_EQ(WaitingForModalEnd(), 0u);
}

// A modal dialog of the toolkit's own, which this layer never sees open or close.
TEST(ModalGate, WorkPostedOutsideModalWindowsWaitsForTheToolkitsOwnDialog) {
    bool ran = false;
    bool ranWhileOpen = false;
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        PostToGuiOutsideModal([&] { ran = true; });
        EXPECT_TRUE(RunPostedUntil([&] { return WaitingForModalEnd() == 1; }));
        ranWhileOpen = ran;
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(ranWhileOpen);
    EXPECT_TRUE(RunPostedUntil([&] { return ran; }));
}

// A function so posted that opens a modal window of its own leaves the GUI thread's queue
// serving the other threads while the window is open (a control port's requests, say).
TEST(ModalGate, AFunctionThatOpensAModalWindowLeavesTheQueueServingOtherThreads) {
    bool innerRan = false;
    bool ranWhileOpen = false;
    bool done = false;
    PostToGuiOutsideModal([&] {
        QDialog dialog;
        std::thread poster([&] { PostToGui([&] { innerRan = true; }); });
        poster.join();
        const auto giveUp = std::chrono::steady_clock::now() + testsupport::Scaled(std::chrono::seconds(10));
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (innerRan || std::chrono::steady_clock::now() >= giveUp) dialog.accept();
        });
        poll.start(10);
        dialog.exec();
        ranWhileOpen = innerRan;
        done = true;
    });
    ASSERT_TRUE(RunPostedUntil([&] { return done; }));
    EXPECT_TRUE(ranWhileOpen);
}

}  // namespace
