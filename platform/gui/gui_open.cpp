#include "platform/gui/gui_open.h"

#include <QApplication>
#include <QtGlobal>
#include <cstdlib>
#include <string>

#include "platform/program_name.h"

namespace platform::gui {
namespace {

// The handler in place before the application object was begun.
QtMessageHandler g_before = nullptr;

// "NAME=value", or "NAME unset" for a variable that is unset or empty (which the toolkit takes
// as unset).
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::string(name) + " unset";
    return std::string(name) + "=" + value;
}

// While the application object is made, the one fatal message the toolkit gives is that it
// could open no window system; the abort that would follow it is replaced by our line and
// status 1. Its other messages (why the display could not be reached) go on as before.
void WhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_before != nullptr) g_before(type, context, message);
        return;
    }
    WriteErrorLine("no display could be opened (" + Variable("DISPLAY") + ", " +
                   Variable("WAYLAND_DISPLAY") + ", " + Variable("QT_QPA_PLATFORM") +
                   "); to run without one, start it with QT_QPA_PLATFORM=offscreen");
    // Nothing has started that an exit would end or save; the toolkit is half made, so no
    // destructor runs.
    std::_Exit(1);
}

}  // namespace

std::unique_ptr<QApplication> OpenApplication(int& argc, char** argv) {
    g_before = qInstallMessageHandler(WhileOpening);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_before);
    return application;
}

}  // namespace platform::gui
