// tolvanesvr: the server program. Starts the server with its window and runs until the
// window's exit button.
#include <QApplication>

#include "platform/gui/gui_system.h"
#include "server/ui/server_program.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    // The window goes only through its exit, which saves the settings first.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::gui::InitGuiLayer();

    server::CServerProgram program;
    if (program.Start() != 1) return 1;
    const int result = QApplication::exec();
    program.Finish();
    return result;
}
