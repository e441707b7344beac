/*
 * Sends and applies the DSP chain's commands. Each sender writes its literal id and arguments with
 * CmdText and passes the text to SendCommand. Execute splits received text into id and arguments
 * and calls the handler at the id's position in a member-pointer table. Most handlers go through
 * ApplyInt, ApplyInts or ApplyReal, which parse, range-check against cmdlimits and call a
 * CTolvaneDsp member. The others validate by hand, some reading reals in single precision, and
 * wrap each spectrum change in that spectrum's lock and unlock calls.
 */
#include "engine/net/cmd_for_tolvane_dsp.h"

#include "engine/control/tolvane_dsp.h"
#include "engine/net/cmd_args.h"
#include "engine/net/cmd_limits.h"

using cmdargs::CmdText;

CCmdForTolvaneDsp::CCmdForTolvaneDsp(CCmdTable* table, CTolvaneDsp* target)
    : CCmdOverIp(table), target_(target) {}

// ---- Senders: the number in front is the command's id ----

int CCmdForTolvaneDsp::SetDemodulator(int mode) { return SendCommand(CmdText(0).Int(mode).View()); }
// The literal id in each sender must equal the position of the matching handler in kHandlers; a
// mismatch delivers the value to a different operation.
int CCmdForTolvaneDsp::SetBandwidthIndex(int index) {
    return SendCommand(CmdText(1).Int(index).View());
}
int CCmdForTolvaneDsp::SetNotchEnable(int on) { return SendCommand(CmdText(2).Int(on).View()); }
int CCmdForTolvaneDsp::SetNotchFrequency(double frequency) {
    return SendCommand(CmdText(3).Real(frequency).View());
}
int CCmdForTolvaneDsp::SetNotchWidth(double width) {
    return SendCommand(CmdText(4).Real(width).View());
}
int CCmdForTolvaneDsp::SetAmRejectLevel(double offset) {
    return SendCommand(CmdText(5).Real(offset).View());
}
int CCmdForTolvaneDsp::SetAmRejectEnable(int on) { return SendCommand(CmdText(6).Int(on).View()); }
int CCmdForTolvaneDsp::SetAfcEnable(int on) { return SendCommand(CmdText(7).Int(on).View()); }
int CCmdForTolvaneDsp::SetAutoNotch(int on) { return SendCommand(CmdText(8).Int(on).View()); }
int CCmdForTolvaneDsp::SetCwPeak(int on) { return SendCommand(CmdText(9).Int(on).View()); }
int CCmdForTolvaneDsp::SetAutoNotchGain(double exponent) {
    return SendCommand(CmdText(10).Real(exponent).View());
}
int CCmdForTolvaneDsp::SetCwPeakGain(double exponent) {
    return SendCommand(CmdText(11).Real(exponent).View());
}
int CCmdForTolvaneDsp::SetSpectrumSource(int source) {
    return SendCommand(CmdText(12).Int(source).View());
}
int CCmdForTolvaneDsp::SetAgcThreshold(double threshold) {
    return SendCommand(CmdText(13).Real(threshold).View());
}
int CCmdForTolvaneDsp::SetMuteAbove(int on, int levelDbm) {
    return SendCommand(CmdText(14).Int(on).Int(levelDbm).View());
}
int CCmdForTolvaneDsp::SetSquelch(int on, int levelDbm) {
    return SendCommand(CmdText(15).Int(on).Int(levelDbm).View());
}
int CCmdForTolvaneDsp::SetAgcRiseTime(int ms) { return SendCommand(CmdText(16).Int(ms).View()); }
// A command without arguments still carries the "$" after the id, which CmdText writes itself.
int CCmdForTolvaneDsp::ResetAgc() { return SendCommand(CmdText(17).View()); }
int CCmdForTolvaneDsp::SetAmPostAgc(int on) { return SendCommand(CmdText(18).Int(on).View()); }
int CCmdForTolvaneDsp::SetAgcDrakeMode(int on) { return SendCommand(CmdText(19).Int(on).View()); }
int CCmdForTolvaneDsp::SetNoiseBlanker(int blanker, int on) {
    return SendCommand(CmdText(20).Int(blanker).Int(on).View());
}
int CCmdForTolvaneDsp::SetNoiseBlankerLevel(int level) {
    return SendCommand(CmdText(21).Int(level).View());
}
int CCmdForTolvaneDsp::SetFrequencyOffset(int hz) {
    return SendCommand(CmdText(22).Int(hz).View());
}
int CCmdForTolvaneDsp::SetInputValue(int value) {
    return SendCommand(CmdText(23).Int(value).View());
}
int CCmdForTolvaneDsp::SetTuneMode(int mode) { return SendCommand(CmdText(24).Int(mode).View()); }
int CCmdForTolvaneDsp::SetFrequency(int hz) { return SendCommand(CmdText(25).Int(hz).View()); }
int CCmdForTolvaneDsp::ResetDemodulator() { return SendCommand(CmdText(26).View()); }
// The values travel as "27$size$blocks$points"; the handler also accepts the form without points.
int CCmdForTolvaneDsp::SetMainFFTSize(int size, int blocks, int points) {
    return SendCommand(CmdText(27).Int(size).Int(blocks).Int(points).View());
}
int CCmdForTolvaneDsp::SetMainSpectrumInterval(double seconds) {
    // 0.2509 s is sent as "28$250", truncated by TruncatedMs.
    return SendCommand(CmdText(28).Int(cmdargs::TruncatedMs(seconds)).View());
}
int CCmdForTolvaneDsp::SetMainSpectrumRatio(double ratio) {
    return SendCommand(CmdText(29).Real(ratio).View());
}
int CCmdForTolvaneDsp::SetSecFFTSize(int size, int blocks) {
    return SendCommand(CmdText(30).Int(size).Int(blocks).View());
}
int CCmdForTolvaneDsp::SetSecSpectrumInterval(double seconds) {
    return SendCommand(CmdText(31).Int(cmdargs::TruncatedMs(seconds)).View());
}
int CCmdForTolvaneDsp::SetMainAveraging(int a) { return SendCommand(CmdText(32).Int(a).View()); }
int CCmdForTolvaneDsp::SetSecAveraging(int a) { return SendCommand(CmdText(33).Int(a).View()); }
int CCmdForTolvaneDsp::KeepAlive() { return SendCommand(CmdText(34).View()); }
int CCmdForTolvaneDsp::SetPassband(double low, double high) {
    // Two reals with six decimals each: low 300 and high 2700 give "35$300.000000$2700.000000".
    return SendCommand(CmdText(35).Real(low).Real(high).View());
}
int CCmdForTolvaneDsp::SetModeShift(int hz, int realOutput) {
    return SendCommand(CmdText(36).Int(hz).Int(realOutput).View());
}
int CCmdForTolvaneDsp::SetSampleRate(int rateIndex) {
    return SendCommand(CmdText(37).Int(rateIndex).View());
}
int CCmdForTolvaneDsp::SetAgcMode(int speed) { return SendCommand(CmdText(38).Int(speed).View()); }
int CCmdForTolvaneDsp::SetSmeterMode(int mode) { return SendCommand(CmdText(39).Int(mode).View()); }
int CCmdForTolvaneDsp::SetStreamDelayEnable(int on) {
    return SendCommand(CmdText(40).Int(on).View());
}
int CCmdForTolvaneDsp::SetStreamDelayIndex(int index) {
    return SendCommand(CmdText(41).Int(index).View());
}
int CCmdForTolvaneDsp::SetFmDeemphasis(int microseconds) {
    return SendCommand(CmdText(42).Int(microseconds).View());
}
int CCmdForTolvaneDsp::SetMainSpectrumZoom(int z) { return SendCommand(CmdText(43).Int(z).View()); }

// ---- Dispatch ----

int CCmdForTolvaneDsp::Execute(std::string_view text) {
    using Handler = int (CCmdForTolvaneDsp::*)(std::string_view);
    // The entry at index i handles id i, so this order, the sender ids and kCommands must change
    // together.
    static constexpr Handler kHandlers[kCommands] = {
        &CCmdForTolvaneDsp::OnSetDemodulator,
        &CCmdForTolvaneDsp::OnSetBandwidthIndex,
        &CCmdForTolvaneDsp::OnSetNotchEnable,
        &CCmdForTolvaneDsp::OnSetNotchFrequency,
        &CCmdForTolvaneDsp::OnSetNotchWidth,
        &CCmdForTolvaneDsp::OnSetAmRejectLevel,
        &CCmdForTolvaneDsp::OnSetAmRejectEnable,
        &CCmdForTolvaneDsp::OnSetAfcEnable,
        &CCmdForTolvaneDsp::OnSetAutoNotch,
        &CCmdForTolvaneDsp::OnSetCwPeak,
        &CCmdForTolvaneDsp::OnSetAutoNotchGain,
        &CCmdForTolvaneDsp::OnSetCwPeakGain,
        &CCmdForTolvaneDsp::OnSetSpectrumSource,
        &CCmdForTolvaneDsp::OnSetAgcThreshold,
        &CCmdForTolvaneDsp::OnSetMuteAbove,
        &CCmdForTolvaneDsp::OnSetSquelch,
        &CCmdForTolvaneDsp::OnSetAgcRiseTime,
        &CCmdForTolvaneDsp::OnResetAgc,
        &CCmdForTolvaneDsp::OnSetAmPostAgc,
        &CCmdForTolvaneDsp::OnSetAgcDrakeMode,
        &CCmdForTolvaneDsp::OnSetNoiseBlanker,
        &CCmdForTolvaneDsp::OnSetNoiseBlankerLevel,
        &CCmdForTolvaneDsp::OnSetFrequencyOffset,
        &CCmdForTolvaneDsp::OnSetInputValue,
        &CCmdForTolvaneDsp::OnSetTuneMode,
        &CCmdForTolvaneDsp::OnSetFrequency,
        &CCmdForTolvaneDsp::OnResetDemodulator,
        &CCmdForTolvaneDsp::OnSetMainFFTSize,
        &CCmdForTolvaneDsp::OnSetMainSpectrumInterval,
        &CCmdForTolvaneDsp::OnSetMainSpectrumRatio,
        &CCmdForTolvaneDsp::OnSetSecFFTSize,
        &CCmdForTolvaneDsp::OnSetSecSpectrumInterval,
        &CCmdForTolvaneDsp::OnSetMainAveraging,
        &CCmdForTolvaneDsp::OnSetSecAveraging,
        &CCmdForTolvaneDsp::OnKeepAlive,
        &CCmdForTolvaneDsp::OnSetPassband,
        &CCmdForTolvaneDsp::OnSetModeShift,
        &CCmdForTolvaneDsp::OnSetSampleRate,
        &CCmdForTolvaneDsp::OnSetAgcMode,
        &CCmdForTolvaneDsp::OnSetSmeterMode,
        &CCmdForTolvaneDsp::OnSetStreamDelayEnable,
        &CCmdForTolvaneDsp::OnSetStreamDelayIndex,
        &CCmdForTolvaneDsp::OnSetFmDeemphasis,
        &CCmdForTolvaneDsp::OnSetMainSpectrumZoom,
    };
    int id = 0;
    std::string_view args;
    // target_ is null on the sender-only object, which refuses every command.
    if (target_ == nullptr || !SplitId(text, id, args)) return 0;
    // Negative or too-large ids are refused before they can index the table.
    if (id < 0 || id >= kCommands) return 0;
    return (this->*kHandlers[id])(args);
}

// ---- Handlers ----

namespace lim = cmdlimits;

// The value the CTolvaneDsp operation returns is discarded; 1 means only that the argument parsed
// and lay in range.
int CCmdForTolvaneDsp::ApplyInt(std::string_view args, IntOperation op, lim::IntRange range) {
    int v = 0;
    if (!cmdargs::ParseInt(args, v) || !range.Holds(v)) return 0;
    (target_->*op)(v);
    return 1;
}

// Both values are checked before the operation runs, so a pair with only the second out of range
// changes neither.
int CCmdForTolvaneDsp::ApplyInts(std::string_view args, IntPairOperation op, lim::IntRange first,
                                 lim::IntRange second) {
    int v[2];
    if (!cmdargs::ParseInts(args, v, 2) || !first.Holds(v[0]) || !second.Holds(v[1])) return 0;
    (target_->*op)(v[0], v[1]);
    return 1;
}

// Reads in double precision, unlike the handlers that use ParseSingle.
int CCmdForTolvaneDsp::ApplyReal(std::string_view args, RealOperation op, lim::RealRange range) {
    double v = 0.0;
    if (!cmdargs::ParseReal(args, v) || !range.Holds(v)) return 0;
    (target_->*op)(v);
    return 1;
}

int CCmdForTolvaneDsp::OnSetDemodulator(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetDemodulator, lim::kDemodulator);
}

int CCmdForTolvaneDsp::OnSetBandwidthIndex(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetBandwidthIndex, lim::kBandwidthIndex);
}

int CCmdForTolvaneDsp::OnSetNotchEnable(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetNotchEnable, lim::kSwitch);
}

// The notch frequency and the AM reject level share the kIfFraction range.
int CCmdForTolvaneDsp::OnSetNotchFrequency(std::string_view args) {
    return ApplyReal(args, &CTolvaneDsp::SetNotchFrequency, lim::kIfFraction);
}

int CCmdForTolvaneDsp::OnSetNotchWidth(std::string_view args) {
    return ApplyReal(args, &CTolvaneDsp::SetNotchWidth, lim::kNotchWidth);
}

int CCmdForTolvaneDsp::OnSetAmRejectLevel(std::string_view args) {
    return ApplyReal(args, &CTolvaneDsp::SetAmRejectLevel, lim::kIfFraction);
}

int CCmdForTolvaneDsp::OnSetAmRejectEnable(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetAmRejectEnable, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetAfcEnable(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetAfcEnable, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetAutoNotch(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetAutoNotch, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetCwPeak(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetCwPeak, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetAutoNotchGain(std::string_view args) {
    return ApplyReal(args, &CTolvaneDsp::SetAutoNotchGain, lim::kAutoNotchGain);
}

int CCmdForTolvaneDsp::OnSetCwPeakGain(std::string_view args) {
    return ApplyReal(args, &CTolvaneDsp::SetCwPeakGain, lim::kCwPeakGain);
}

int CCmdForTolvaneDsp::OnSetSpectrumSource(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetSpectrumSource, lim::kSwitch);
}

// Written out instead of using ApplyReal so the value is read in single precision with ParseSingle
// rather than as a double.
int CCmdForTolvaneDsp::OnSetAgcThreshold(std::string_view args) {
    double v = 0.0;
    if (!cmdargs::ParseSingle(args, v) || !lim::kAgcThreshold.Holds(v)) return 0;
    target_->SetAgcThreshold(v);
    return 1;
}

int CCmdForTolvaneDsp::OnSetMuteAbove(std::string_view args) {
    return ApplyInts(args, &CTolvaneDsp::SetMuteAbove, lim::kSwitch, lim::kMuteLevelDbm);
}

int CCmdForTolvaneDsp::OnSetSquelch(std::string_view args) {
    return ApplyInts(args, &CTolvaneDsp::SetSquelch, lim::kSwitch, lim::kMuteLevelDbm);
}

int CCmdForTolvaneDsp::OnSetAgcRiseTime(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetAgcRiseTime, lim::kAgcRiseTimeMs);
}

// Ignores any argument text after the id.
int CCmdForTolvaneDsp::OnResetAgc(std::string_view) {
    target_->ResetAgc();
    return 1;
}

int CCmdForTolvaneDsp::OnSetAmPostAgc(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetAmPostAgc, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetAgcDrakeMode(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetAgcDrakeMode, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetNoiseBlanker(std::string_view args) {
    return ApplyInts(args, &CTolvaneDsp::SetNoiseBlanker, lim::kNoiseBlanker, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetNoiseBlankerLevel(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetNoiseBlankerLevel, lim::kNoiseBlankerLevel);
}

int CCmdForTolvaneDsp::OnSetFrequencyOffset(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetFrequencyOffset, lim::kFrequencyOffsetHz);
}

int CCmdForTolvaneDsp::OnSetInputValue(std::string_view args) {
    // The range is kAnyInt, but the text must still be a whole decimal int.
    return ApplyInt(args, &CTolvaneDsp::SetInputValue, lim::kAnyInt);
}

int CCmdForTolvaneDsp::OnSetTuneMode(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetTuneMode, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetFrequency(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetFrequency, lim::kCentreHz);
}

int CCmdForTolvaneDsp::OnResetDemodulator(std::string_view) {
    target_->ResetDemodulator();
    return 1;
}

int CCmdForTolvaneDsp::OnSetMainFFTSize(std::string_view args) {
    // The point count is optional: a client that sends only size and blocks gets 822.
    int v[3] = {0, 0, kDefaultMainPoints};
    // The three-part form is tried first. If the text has only two parts, Split refuses it before
    // any value is written, so v[2] keeps kDefaultMainPoints for the two-part reading. Three parts
    // with a bad value fail both attempts, since the two-part Split sees the extra "$".
    if (!cmdargs::ParseInts(args, v, 3) && !cmdargs::ParseInts(args, v, 2)) return 0;
    // IsMainFFT judges the three values together rather than each against its own range.
    if (!lim::IsMainFFT(v[0], v[1], v[2])) return 0;
    // The lock is taken only after validation, so a refused command never touches it, and the path
    // that locks always reaches the unlock.
    target_->LockMainSpectrum();
    target_->SetMainFFTSize(v[0], v[1], v[2]);
    target_->UnlockMainSpectrum();
    return 1;
}

int CCmdForTolvaneDsp::OnSetMainSpectrumInterval(std::string_view args) {
    int ms = 0;
    if (!cmdargs::ParseInt(args, ms) || !lim::kSpectrumIntervalMs.Holds(ms)) return 0;
    target_->LockMainSpectrum();
    // Converts back to seconds: 250 ms gives 0.25.
    target_->SetMainSpectrumInterval(ms * 0.001);
    target_->UnlockMainSpectrum();
    return 1;
}

int CCmdForTolvaneDsp::OnSetMainSpectrumRatio(std::string_view args) {
    double v = 0.0;
    // Read in single precision, as the AGC threshold is.
    if (!cmdargs::ParseSingle(args, v) || !lim::kSpectrumRatio.Holds(v)) return 0;
    target_->LockMainSpectrum();
    target_->SetMainSpectrumRatio(v);
    target_->UnlockMainSpectrum();
    return 1;
}

int CCmdForTolvaneDsp::OnSetSecFFTSize(std::string_view args) {
    int v[2];
    // IsSecFFT judges size and blocks as a pair.
    if (!cmdargs::ParseInts(args, v, 2) || !lim::IsSecFFT(v[0], v[1])) return 0;
    target_->LockSecSpectrum();
    target_->SetSecFFTSize(v[0], v[1]);
    target_->UnlockSecSpectrum();
    return 1;
}

int CCmdForTolvaneDsp::OnSetSecSpectrumInterval(std::string_view args) {
    int ms = 0;
    if (!cmdargs::ParseInt(args, ms) || !lim::kSpectrumIntervalMs.Holds(ms)) return 0;
    target_->LockSecSpectrum();
    target_->SetSecSpectrumInterval(ms * 0.001);
    target_->UnlockSecSpectrum();
    return 1;
}

int CCmdForTolvaneDsp::OnSetMainAveraging(std::string_view args) {
    int a = 0;
    // IsAveraging is a predicate rather than a range, and the same test serves both spectra.
    if (!cmdargs::ParseInt(args, a) || !lim::IsAveraging(a)) return 0;
    target_->SetMainAveraging(a);
    return 1;
}

int CCmdForTolvaneDsp::OnSetSecAveraging(std::string_view args) {
    int a = 0;
    if (!cmdargs::ParseInt(args, a) || !lim::IsAveraging(a)) return 0;
    target_->SetSecAveraging(a);
    return 1;
}

// Needs no argument; any text after the id is ignored.
int CCmdForTolvaneDsp::OnKeepAlive(std::string_view) {
    target_->KeepAlive();
    return 1;
}

int CCmdForTolvaneDsp::OnSetPassband(std::string_view args) {
    std::string_view parts[2];
    double low = 0.0, high = 0.0;
    // Parsed by hand because ApplyInts handles only ints and ApplyReal reads doubles. Each edge is
    // read in single precision, and IsPassband checks low and high together.
    if (!cmdargs::Split(args, parts, 2) || !cmdargs::ParseSingle(parts[0], low) ||
        !cmdargs::ParseSingle(parts[1], high) || !lim::IsPassband(low, high)) {
        return 0;
    }
    target_->SetPassband(low, high);
    return 1;
}

int CCmdForTolvaneDsp::OnSetModeShift(std::string_view args) {
    // The command named ModeShift is applied through SetOutputShift, with the shift first and the
    // switch second.
    return ApplyInts(args, &CTolvaneDsp::SetOutputShift, lim::kOutputShiftHz, lim::kSwitch);
}

int CCmdForTolvaneDsp::OnSetSampleRate(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetSampleRate, lim::kRateIndex);
}

int CCmdForTolvaneDsp::OnSetAgcMode(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetAgcMode, lim::kAgcMode);
}

int CCmdForTolvaneDsp::OnSetSmeterMode(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetSmeterMode, lim::kSwitch);
}

// Written out instead of using ApplyInt because the value is changed before it is applied.
int CCmdForTolvaneDsp::OnSetStreamDelayEnable(std::string_view args) {
    int v = 0;
    if (!cmdargs::ParseInt(args, v) || !lim::kAnyInt.Holds(v)) return 0;
    // Any int is accepted and normalised: 5 or -1 becomes 1, and 0 stays 0.
    target_->SetStreamDelayEnable(v != 0 ? 1 : 0);
    return 1;
}

int CCmdForTolvaneDsp::OnSetStreamDelayIndex(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetStreamDelayIndex, lim::kStreamDelayIndex);
}

int CCmdForTolvaneDsp::OnSetFmDeemphasis(std::string_view args) {
    return ApplyInt(args, &CTolvaneDsp::SetFmDeemphasis, lim::kFmDeemphasisUs);
}

int CCmdForTolvaneDsp::OnSetMainSpectrumZoom(std::string_view args) {
    int z = 0;
    if (!cmdargs::ParseInt(args, z) || !lim::kMainSpectrumZoom.Holds(z)) return 0;
    // The zoom is changed under the main spectrum lock, as the main FFT settings and interval are.
    target_->LockMainSpectrum();
    target_->SetMainSpectrumZoom(z);
    target_->UnlockMainSpectrum();
    return 1;
}
