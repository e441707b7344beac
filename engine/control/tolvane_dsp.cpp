#include "engine/control/tolvane_dsp.h"

#include <cassert>

#include "engine/control/tolvane_out.h"
#include "engine/control/ui_views.h"
#include "engine/dsp/framework/critical_section.h"
#include "engine/receiver/dsp_input.h"

int CTolvaneDsp::AttachOutput(CTolvaneOut* out) {
    assert(out != nullptr);
    mainWindow_ = out->GetMainWindow();
    mainDisplay_ = mainWindow_ != nullptr ? mainWindow_->GetMainDisplay() : nullptr;
    secDisplay_ = mainWindow_ != nullptr ? mainWindow_->GetSecDisplay() : nullptr;
    sMeter_ = mainWindow_ != nullptr ? mainWindow_->GetSMeter() : nullptr;

    // Exactly one chain feeds the stage: the controller attached before lets go first, or its
    // thread would keep writing into the stage's buffer beside ours, under another lock.
    CTolvaneDsp* previous = out->GetDsp();
    if (previous != nullptr && previous != this) previous->DisconnectOutput();

    if (CDsp* output = GetOutput(); output != nullptr) {
        // The chain may be running: its thread must not be inside the output block while
        // the block changes its consumer.
        CDspLockGuard hold(output->GetLock());
        output->Disconnect();
        // A stage without a consumer (no audio chain) leaves the output unconnected.
        if (CDspConsumer* consumer = out->GetConsumer(); consumer != nullptr) {
            output->Connect(consumer);
        }
    }
    return out->AttachDsp(this);
}

int CTolvaneDsp::SetFrequency(int hz) {
    CDspInput* input = GetInput();
    if (input == nullptr) return 0;
    input->ClampFrequency(hz);
    return 1;
}

void CTolvaneDsp::DisconnectOutput() {
    CDsp* output = GetOutput();
    if (output == nullptr) return;
    CDspLockGuard hold(output->GetLock());
    output->Disconnect();
}
