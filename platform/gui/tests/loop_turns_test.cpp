// Work at every turn of the GUI thread's event loops: what an event left is handed on before a
// later event is taken up, in a nested loop too, and nothing once the watch has gone.
#include "platform/gui/loop_turns.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <memory>

#include "platform/gui/gui_thread.h"
#include "platform/gui/testbench/gui_bench.h"

namespace {

using platform::gui::EachLoopTurn;
namespace bench = platform::gui::bench;

TEST(EachLoopTurn, HandsOnWhatAnEventLeftBeforeALaterEventInANestedLoop) {
    int value = 0;
    int handed = -1;
    auto watch = std::make_unique<EachLoopTurn>([&] { handed = value; });
    int handedAtLaterEvent = -1;
    QEventLoop nested;
    QTimer::singleShot(0, [&] {
        platform::gui::PostToGui([&] { value = 1; });
        QTimer::singleShot(20, [&] {
            handedAtLaterEvent = handed;
            nested.quit();
        });
    });
    nested.exec();
    EXPECT_EQ(handedAtLaterEvent, 1);

    watch.reset();
    value = 2;
    platform::gui::PostToGui([&] { value = 3; });
    EXPECT_TRUE(bench::PumpUntil([&] { return value == 3; }));
    bench::Pump();
    EXPECT_EQ(handed, 1);
}

}  // namespace
