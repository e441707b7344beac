#pragma once

// The DSP chain's commands (object 1): one sender per controller operation the client
// forwards, and one handler per command that applies it to the server's controller. The
// senders are named as the commands, the handlers "On" and the command name; ids 0..43 in
// the order below. Every handler reads all its arguments and checks each against its range
// in the table of limits (cmd_limits.h) before it applies anything.

#include <string_view>

#include "engine/net/cmd_limits.h"
#include "engine/net/cmd_table.h"

class CTolvaneDsp;

class CCmdForTolvaneDsp : public CCmdOverIp {
public:
    static constexpr int kCommands = 44;
    // Spectrum points of a main FFT command that carries only size and blocks.
    static constexpr int kDefaultMainPoints = 822;

    // target: the controller the handlers act on; the client's object, which only sends, may
    // have none.
    CCmdForTolvaneDsp(CCmdTable* table, CTolvaneDsp* target);

    // ---- Senders (id in front); reals travel with six decimals, intervals as whole ms ----
    int SetDemodulator(int mode);                          // 0
    int SetBandwidthIndex(int index);                      // 1
    int SetNotchEnable(int on);                            // 2
    int SetNotchFrequency(double frequency);               // 3
    int SetNotchWidth(double width);                       // 4
    int SetAmRejectLevel(double offset);                   // 5
    int SetAmRejectEnable(int on);                         // 6
    int SetAfcEnable(int on);                              // 7
    int SetAutoNotch(int on);                              // 8
    int SetCwPeak(int on);                                 // 9
    int SetAutoNotchGain(double exponent);                 // 10
    int SetCwPeakGain(double exponent);                    // 11
    int SetSpectrumSource(int source);                     // 12
    int SetAgcThreshold(double threshold);                 // 13
    int SetMuteAbove(int on, int levelDbm);                // 14
    int SetSquelch(int on, int levelDbm);                  // 15
    int SetAgcRiseTime(int ms);                            // 16
    int ResetAgc();                                        // 17
    int SetAmPostAgc(int on);                              // 18
    int SetAgcDrakeMode(int on);                           // 19
    int SetNoiseBlanker(int blanker, int on);              // 20
    int SetNoiseBlankerLevel(int level);                   // 21
    int SetFrequencyOffset(int hz);                        // 22
    int SetInputValue(int value);                          // 23
    int SetTuneMode(int mode);                             // 24
    int SetFrequency(int hz);                              // 25
    int ResetDemodulator();                                // 26
    int SetMainFFTSize(int size, int blocks, int points);  // 27
    int SetMainSpectrumInterval(double seconds);           // 28
    int SetMainSpectrumRatio(double ratio);                // 29
    int SetSecFFTSize(int size, int blocks);               // 30
    int SetSecSpectrumInterval(double seconds);            // 31
    int SetMainAveraging(int a);                           // 32
    int SetSecAveraging(int a);                            // 33
    int KeepAlive();                                       // 34
    int SetPassband(double low, double high);              // 35
    int SetModeShift(int hz, int realOutput);              // 36
    int SetSampleRate(int rateIndex);                      // 37
    int SetAgcMode(int speed);                             // 38
    int SetSmeterMode(int mode);                           // 39
    int SetStreamDelayEnable(int on);                      // 40
    int SetStreamDelayIndex(int index);                    // 41
    int SetFmDeemphasis(int microseconds);                 // 42
    int SetMainSpectrumZoom(int z);                        // 43

    int Execute(std::string_view text) override;

    // ---- Handlers: 1 applied, 0 refused with nothing applied ----
    int OnSetDemodulator(std::string_view args);
    int OnSetBandwidthIndex(std::string_view args);
    int OnSetNotchEnable(std::string_view args);
    int OnSetNotchFrequency(std::string_view args);
    int OnSetNotchWidth(std::string_view args);
    int OnSetAmRejectLevel(std::string_view args);
    int OnSetAmRejectEnable(std::string_view args);
    int OnSetAfcEnable(std::string_view args);
    int OnSetAutoNotch(std::string_view args);
    int OnSetCwPeak(std::string_view args);
    int OnSetAutoNotchGain(std::string_view args);
    int OnSetCwPeakGain(std::string_view args);
    int OnSetSpectrumSource(std::string_view args);
    int OnSetAgcThreshold(std::string_view args);
    int OnSetMuteAbove(std::string_view args);
    int OnSetSquelch(std::string_view args);
    int OnSetAgcRiseTime(std::string_view args);
    int OnResetAgc(std::string_view args);
    int OnSetAmPostAgc(std::string_view args);
    int OnSetAgcDrakeMode(std::string_view args);
    int OnSetNoiseBlanker(std::string_view args);
    int OnSetNoiseBlankerLevel(std::string_view args);
    int OnSetFrequencyOffset(std::string_view args);
    int OnSetInputValue(std::string_view args);
    int OnSetTuneMode(std::string_view args);
    int OnSetFrequency(std::string_view args);
    int OnResetDemodulator(std::string_view args);
    int OnSetMainFFTSize(std::string_view args);
    int OnSetMainSpectrumInterval(std::string_view args);
    int OnSetMainSpectrumRatio(std::string_view args);
    int OnSetSecFFTSize(std::string_view args);
    int OnSetSecSpectrumInterval(std::string_view args);
    int OnSetMainAveraging(std::string_view args);
    int OnSetSecAveraging(std::string_view args);
    int OnKeepAlive(std::string_view args);
    int OnSetPassband(std::string_view args);
    int OnSetModeShift(std::string_view args);
    int OnSetSampleRate(std::string_view args);
    int OnSetAgcMode(std::string_view args);
    int OnSetSmeterMode(std::string_view args);
    int OnSetStreamDelayEnable(std::string_view args);
    int OnSetStreamDelayIndex(std::string_view args);
    int OnSetFmDeemphasis(std::string_view args);
    int OnSetMainSpectrumZoom(std::string_view args);

private:
    using IntOperation = int (CTolvaneDsp::*)(int);
    using IntPairOperation = int (CTolvaneDsp::*)(int, int);
    using RealOperation = int (CTolvaneDsp::*)(double);
    // Each reads its arguments, checks each against its range and applies only when all hold.
    int ApplyInt(std::string_view args, IntOperation op, cmdlimits::IntRange range);
    int ApplyInts(std::string_view args, IntPairOperation op, cmdlimits::IntRange first,
                  cmdlimits::IntRange second);
    int ApplyReal(std::string_view args, RealOperation op, cmdlimits::RealRange range);

    CTolvaneDsp* target_;
};
