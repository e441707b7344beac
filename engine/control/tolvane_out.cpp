/*
 * Implements the output-stage base: the displays come from the main window (null without one), and
 * AttachDsp publishes the controller that GetDsp returns.
 */
#include "engine/control/tolvane_out.h"

CTolvaneOut::CTolvaneOut(CMainWndView* mainWindow, void* userData)
    : mainWindow_(mainWindow),
      mainDisplay_(mainWindow != nullptr ? mainWindow->GetMainDisplay() : nullptr),
      secDisplay_(mainWindow != nullptr ? mainWindow->GetSecDisplay() : nullptr),
      userData_(userData) {}

int CTolvaneOut::AttachDsp(CTolvaneDsp* dsp) {
    // The release store pairs with GetDsp's acquire load on the other thread.
    dsp_.store(dsp, std::memory_order_release);
    return 1;
}

CDspConsumer* CTolvaneOut::GetConsumer() { return nullptr; }
