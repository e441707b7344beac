// main() of GUI test executables: an offscreen application with pixel ratio 1 and the
// stand-in fonts registered, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/gui/gui_system.h"

namespace {

// The offscreen platform cannot raise windows or grab the mouse and says so at every call;
// those lines tell a test nothing. Everything else goes to stderr as usual.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (msg.startsWith("This plugin does not support") || msg.startsWith("QStandardPaths: XDG_RUNTIME_DIR"))
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, msg).toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(FilterMessages);
    // No test may open a window on a real display, whatever the environment says.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_FONT_DPI");
    QApplication app(argc, argv);
    platform::gui::InitGuiLayer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
