#include "platform/gui/gui_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/program_name.h"
namespace platform::gui {
namespace {

std::mutex g_mutex;
GuiLogSink g_sink;

}  // namespace

GuiLogSink SetGuiLogSink(GuiLogSink sink) {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_sink, std::move(sink));
}

void GuiLog(const std::string& line) {
    std::lock_guard lock(g_mutex);
    if (g_sink)
        g_sink(line);
    else
        std::fprintf(stderr, "%s gui: %s\n", platform::ProgramName().c_str(), line.c_str());
}

}  // namespace platform::gui
