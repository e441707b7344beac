/*
 * Sends and applies the front-end commands. Each sender builds its id and arguments with CmdText
 * and passes the text to SendCommand. Execute splits incoming text into id and arguments, then
 * calls the handler at that id's position in a member-pointer table. Handlers parse and
 * range-check the arguments, then act on the input reached through target_.
 */
#include "engine/net/cmd_for_acq_board.h"

#include "engine/control/status.h"
#include "engine/control/tolvane_dsp.h"
#include "engine/net/cmd_args.h"
#include "engine/net/cmd_limits.h"
#include "engine/receiver/dsp_input.h"

using cmdargs::CmdText;

namespace {
// The enumerator values are the wire ids and must stay in the same order as kHandlers in Execute.
enum Id { kSetAttenuator, kSetPreselector, kApplyFrequency, kSetAdcOptions, kSetAdcClock };
}  // namespace

CCmdForAcqBoard::CCmdForAcqBoard(CCmdTable* table, CTolvaneDsp* target)
    : CCmdOverIp(table), target_(target) {}

int CCmdForAcqBoard::SetAttenuator(int index) {
    return SendCommand(CmdText(kSetAttenuator).Int(index).View());
}
int CCmdForAcqBoard::SetPreselector(int on) {
    return SendCommand(CmdText(kSetPreselector).Int(on).View());
}
int CCmdForAcqBoard::ApplyFrequency() { return SendCommand(CmdText(kApplyFrequency).View()); }
int CCmdForAcqBoard::SetAdcOptions(int preamplifier, int dither) {
    return SendCommand(CmdText(kSetAdcOptions).Int(preamplifier).Int(dither).View());
}
int CCmdForAcqBoard::SetAdcClock(int hz) {
    return SendCommand(CmdText(kSetAdcClock).Int(hz).View());
}

int CCmdForAcqBoard::Execute(std::string_view text) {
    using Handler = int (CCmdForAcqBoard::*)(std::string_view);
    // The position in this table is the command id; the table has kCommands entries.
    static constexpr Handler kHandlers[kCommands] = {
        &CCmdForAcqBoard::OnSetAttenuator,  &CCmdForAcqBoard::OnSetPreselector,
        &CCmdForAcqBoard::OnApplyFrequency, &CCmdForAcqBoard::OnSetAdcOptions,
        &CCmdForAcqBoard::OnSetAdcClock,
    };
    int id = 0;
    std::string_view args;
    // A missing target_ refuses every command, as on a sender-only object.
    if (target_ == nullptr || !SplitId(text, id, args)) return 0;
    if (id < 0 || id >= kCommands) return 0;
    // The server's controller always has its input.
    if (target_->GetInput() == nullptr) return 0;
    // GetInput() was checked just above, so the handlers call it without testing it again.
    return (this->*kHandlers[id])(args);
}

int CCmdForAcqBoard::OnSetAttenuator(std::string_view args) {
    int v = 0;
    if (!cmdargs::ParseInt(args, v) || !cmdlimits::kAttenuator.Holds(v)) return 0;
    // The setting is recorded only when a settings object exists; the input is changed either way.
    if (CStatus* s = target_->GetSettings()) s->AttenuatorIdx = v;
    target_->GetInput()->SetAttenuator(v);
    return 1;
}

int CCmdForAcqBoard::OnSetPreselector(std::string_view args) {
    int v = 0;
    if (!cmdargs::ParseInt(args, v) || !cmdlimits::kSwitch.Holds(v)) return 0;
    if (CStatus* s = target_->GetSettings()) s->Preselector = v;
    target_->GetInput()->SetPreselector(v);
    return 1;
}

// Takes no arguments; any text after the id is ignored.
int CCmdForAcqBoard::OnApplyFrequency(std::string_view) {
    target_->GetInput()->ApplyFrequency();
    return 1;
}

int CCmdForAcqBoard::OnSetAdcOptions(std::string_view args) {
    int v[2];
    if (!cmdargs::ParseInts(args, v, 2) || !cmdlimits::kSwitch.Holds(v[0]) ||
        !cmdlimits::kSwitch.Holds(v[1])) {
        return 0;
    }
    // Both flags passed kSwitch before this single call, so neither is applied alone.
    target_->GetInput()->SetAdcFlags(v[0], v[1]);
    return 1;
}

int CCmdForAcqBoard::OnSetAdcClock(std::string_view args) {
    int hz = 0;
    if (!cmdargs::ParseInt(args, hz) || !cmdlimits::kAdcClockHz.Holds(hz)) return 0;
    // Converts Hz to kHz: 80000000 gives 80000.0.
    target_->GetInput()->SetAdcClock(hz * 0.001);
    return 1;
}
