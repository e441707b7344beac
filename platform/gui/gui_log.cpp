/*
 * Sends each window-layer line to an installed sink, or else to standard error prefixed with the
 * program name. One mutex guards the sink for both setting and logging. A separate call routes
 * Qt's own messages to standard error, formatted by Qt.
 */
#include "platform/gui/gui_log.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <mutex>
#include <utility>

#include "platform/error_output.h"
#include "platform/program_name.h"

namespace platform::gui {
namespace {

// Guards g_sink; the sink runs while the lock is held.
std::mutex g_mutex;
GuiLogSink g_sink;

void ToStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    platform::WriteErrorLineAsIs(qFormatLogMessage(type, context, message).toLocal8Bit().toStdString());
}

}  // namespace

GuiLogSink SetGuiLogSink(GuiLogSink sink) {
    std::lock_guard lock(g_mutex);
    // Swaps in the new sink and hands back the old one.
    return std::exchange(g_sink, std::move(sink));
}

void GuiLog(const std::string& line) {
    std::lock_guard lock(g_mutex);
    if (g_sink)
        g_sink(line);
    else
        platform::WriteErrorLineAsIs(platform::ProgramName() + " gui: " + line);
}

// Replaces the process-wide Qt handler, discarding the one before it.
void SendToolkitMessagesToStandardError() { qInstallMessageHandler(ToStandardError); }

}  // namespace platform::gui
