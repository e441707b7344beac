// The output stage: what consumes a DSP controller's results. The receiver program's
// version owns the audio chain behind the controller's output block and hands the displays'
// spectrum callbacks to the controller; the server's sends the audio to its client. This
// base holds what every output stage shares: the main window (null in the server and in
// headless use), its two displays, and the controller attached last.
#pragma once

#include <atomic>

#include "engine/control/ui_views.h"

class CDspConsumer;
class CTolvaneDsp;

class CTolvaneOut {
public:
    // Takes the two displays from `mainWindow` (none without one). `userData` is kept for
    // the derived stage, which gives it its meaning.
    CTolvaneOut(CMainWndView* mainWindow, void* userData);
    virtual ~CTolvaneOut() = default;
    CTolvaneOut(const CTolvaneOut&) = delete;
    CTolvaneOut& operator=(const CTolvaneOut&) = delete;

    // Notes the controller whose output now feeds this stage (called by
    // CTolvaneDsp::AttachOutput after the connection is made). 1.
    virtual int AttachDsp(CTolvaneDsp* dsp);
    // The consumer that receives the controller's output block; none in the base.
    virtual CDspConsumer* GetConsumer();

    CMainWndView* GetMainWindow() const { return mainWindow_; }
    CDisplay2View* GetMainDisplay() const { return mainDisplay_; }
    CDisplaySecView* GetSecDisplay() const { return secDisplay_; }
    void* GetUserData() const { return userData_; }
    // The controller attached last, null before the first. Read by the thread that pushes
    // the chain (the server's audio header) while another may attach a controller.
    CTolvaneDsp* GetDsp() const { return dsp_.load(std::memory_order_acquire); }

private:
    CMainWndView* const mainWindow_;
    CDisplay2View* const mainDisplay_;
    CDisplaySecView* const secDisplay_;
    void* const userData_;
    std::atomic<CTolvaneDsp*> dsp_{nullptr};
};
