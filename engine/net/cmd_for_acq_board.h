#pragma once

// The receiver front end's commands (object 0). The client sends them through the senders;
// the server applies them through the handlers to the input of its DSP controller.
//
//   id  command         arguments
//   0   SetAttenuator   index 0..3
//   1   SetPreselector  1 on, 0 off
//   2   ApplyFrequency  none
//   3   SetAdcOptions   preamplifier, dither (1 on, 0 off)
//   4   SetAdcClock     Hz, 80000000 nominal; applied in kHz

#include <string_view>

#include "engine/net/cmd_table.h"

class CTolvaneDsp;

class CCmdForAcqBoard : public CCmdOverIp {
public:
    static constexpr int kCommands = 5;

    // target: the controller whose input the handlers act on; the client's object, which
    // only sends, may have none.
    CCmdForAcqBoard(CCmdTable* table, CTolvaneDsp* target);

    // ---- Senders ----
    int SetAttenuator(int index);
    int SetPreselector(int on);
    int ApplyFrequency();
    int SetAdcOptions(int preamplifier, int dither);
    int SetAdcClock(int hz);

    int Execute(std::string_view text) override;

    // ---- Handlers: 1 applied, 0 refused with nothing applied ----
    int OnSetAttenuator(std::string_view args);
    int OnSetPreselector(std::string_view args);
    int OnApplyFrequency(std::string_view args);
    int OnSetAdcOptions(std::string_view args);
    int OnSetAdcClock(std::string_view args);

private:
    CTolvaneDsp* target_;
};
