/*
 * Routes a producer's blocks to one selected consumer: the selected consumer's buffer is lent to
 * the producer, and Consume is forwarded to it, while every held consumer shares the switch's
 * lock. downstream_, which receives rate announcements, tracks whatever sits in the selected
 * position.
 */
#include "engine/dsp/framework/dsp_switch.h"

// The switch's own buffer never carries data: one complex element, no history.
CDspSwitch::CDspSwitch(int outputs) : CDsp(kDspType64fc, 0, 1), outputs_(outputs, nullptr) {}

CDspDataBuffer* CDspSwitch::GetInputBuffer() {
    CDspConsumer* out = Selected();
    return out != nullptr ? out->GetInputBuffer() : nullptr;
}

void CDspSwitch::Consume() {
    CDspConsumer* out = Selected();
    // A selected consumer whose enabled flag is anything but 1 is not run.
    if (out != nullptr && out->GetEnabled() == 1) out->Consume();
}

void CDspSwitch::SetLock(CCriticalSection* lock) {
    CDspConsumer::SetLock(lock);
    // Consumers already placed get the new lock here; later ones get it in SetOutput.
    for (CDspConsumer* out : outputs_) {
        if (out != nullptr) out->SetLock(lock);
    }
}

int CDspSwitch::SetOutput(int index, CDspConsumer* consumer) {
    if (index < 0 || index >= GetOutputCount()) return -1;
    outputs_[index] = consumer;
    if (consumer != nullptr) consumer->SetLock(GetLock());
    // Rate announcements follow the position, whatever consumer it holds now.
    if (index == selected_) downstream_ = consumer;
    return 0;
}

int CDspSwitch::Select(int index) {
    if (index < 0 || index >= GetOutputCount()) return -1;
    CDspLockGuard guard(GetLock());
    if (index != selected_) {
        downstream_ = outputs_[index];
        if (downstream_ != nullptr) {
            if (CDspDataBuffer* buffer = downstream_->GetInputBuffer()) buffer->Reset();
            OnSampleRateChanged();
        }
        selected_ = index;
    }
    return 0;
}
