// Routes its input to one of n consumers.
#pragma once

#include <vector>

#include "engine/dsp/framework/dsp_block.h"

// Holds no data of its own: the upstream producer writes straight into the selected output's
// buffer (GetInputBuffer hands it out) and the switch passes each full block on to that
// output. With no position selected, or an empty one, the upstream block drops its output.
class CDspSwitch : public CDsp {
public:
    explicit CDspSwitch(int outputs);

    void Connect(CDspConsumer* /*consumer*/) override {}  // outputs are set with SetOutput
    CDspDataBuffer* GetInputBuffer() override;
    void Consume() override;
    int GetOutputType() const override { return InputBuffer().GetType(); }
    void ProcessBlock(void* /*output*/, void* /*input*/, int /*count*/) override {}
    const char* GetName() const override { return "CDspSwitch"; }
    void SetLock(CCriticalSection* lock) override;

    // Puts `consumer` (or null: empty) at position `index` and gives it the switch's lock.
    // -1 with nothing changed for an index outside 0..n-1.
    int SetOutput(int index, CDspConsumer* consumer);
    // Under the switch's lock: routes to position `index`; a new position that holds a
    // consumer has its buffer reset and receives the switch's input rate. Selecting the
    // current position changes nothing. -1 with nothing changed for an index outside 0..n-1.
    int Select(int index);

    int GetSelected() const { return selected_; }  // -1 until a position is selected
    int GetOutputCount() const { return static_cast<int>(outputs_.size()); }
    CDspConsumer* GetOutput(int index) const { return outputs_[index]; }

private:
    CDspConsumer* Selected() const { return selected_ >= 0 ? outputs_[selected_] : nullptr; }

    std::vector<CDspConsumer*> outputs_;
    int selected_ = -1;
};
