// tolvane: the receiver program. Starts the receiver with its window and runs until the
// window's exit; every thread the program started has ended when main returns.
#include <QApplication>

#include "platform/gui/gui_system.h"
#include "ui/app/tolvane_app.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    // The window closes only through its exit, which saves the settings first.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::gui::InitGuiLayer();

    int result = 1;
    {
        ui::app::CTolvaneApp app;
        if (app.InitInstance() == 1) result = QApplication::exec();
    }
    return result;
}
