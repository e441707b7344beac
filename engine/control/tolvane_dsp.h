// The DSP controller: the one interface through which the user interface (and, in the
// server, the client's commands) drives the active receiver chain, whichever it is: the local
// chain on the receiver or a recording, the remote chain of a server session, or the server's
// own chain. Each controller builds its chain with a BuildChain of its own (its inputs
// differ) and implements every operation below; only AttachOutput and SetFrequency have a
// body here.
//
// The operations keep a fixed order, which the command table and the three controllers
// follow; the comment of each starts with its slot number (0, the destructor, to 88).
// Units: frequencies in Hz, levels in dB (dBm where calibrated), times in seconds unless a
// name or line says otherwise; filter edges, notch and AM-rejection positions are fractions
// of the IF rate (cycles per sample at the passband filter, -0.5..0.5). Every operation that
// returns int and names no other result returns 1 when it was applied; an index outside the
// range its line gives changes nothing and gives 0.
//
// Operations are called on the user-interface thread (in the server, on the session's command
// thread). Those that change running blocks take the chain's lock or hold the input; spectrum
// callbacks run on the spectrum workers, bracketed by the spectrum locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/dsp/spectrum/spectrum_queue.h"

class CDsp;
class CDspInput;
class CDisplay2View;
class CDisplaySecView;
class CMainWndView;
class CSMeterView;
class CStatus;
class CTolvaneOut;

class CTolvaneDsp {
public:
    // Window pointers stay null until AttachOutput.
    explicit CTolvaneDsp(CStatus* settings) : settings_(settings) {}
    // 0.
    virtual ~CTolvaneDsp() = default;
    CTolvaneDsp(const CTolvaneDsp&) = delete;
    CTolvaneDsp& operator=(const CTolvaneDsp&) = delete;

    // 1. Makes this chain the one that feeds `out`: takes the main window, its displays and
    // S-meter from it, disconnects the output block of the controller attached before, and
    // connects this chain's output block to the stage's consumer. Returns out->AttachDsp(this).
    virtual int AttachOutput(CTolvaneOut* out);
    // 2. Signal level for the S-meter, dB before calibration (peak or average by SmtrMode).
    virtual double GetSignalLevel() = 0;
    // 3. The chain's head.
    virtual CDspInput* GetInput() = 0;
    // 4. The chain's last block, whose output goes to the output stage.
    virtual CDsp* GetOutput() = 0;
    // 5. Starts the input (`argument`: the server's address for the network input). 1, or 0
    // when it does not start.
    virtual int StartInput(const std::string& argument) = 0;
    // 6. Seconds between main spectrum frames.
    virtual double GetMainSpectrumPeriod() = 0;
    // 7. Seconds between passband spectrum frames.
    virtual double GetSecSpectrumPeriod() = 0;
    // 8. The client is alive (the remote controller sends it to the server every 5 s).
    virtual int KeepAlive() = 0;
    // 9. Noise floor of the main spectrum, a linear power level.
    virtual double GetNoiseFloor() = 0;

    // ---- AGC, squelch, S-meter, noise blankers ----
    // 10. AGC threshold, linear amplitude.
    virtual int SetAgcThreshold(double threshold) = 0;
    // 11. Mutes (on 1) while the calibrated level is above levelDbm.
    virtual int SetMuteAbove(int on, int levelDbm) = 0;
    // 12. Mutes (on 1) while the calibrated level is below levelDbm (squelch).
    virtual int SetSquelch(int on, int levelDbm) = 0;
    // 13. AGC rise time in ms (5..100).
    virtual int SetAgcRiseTime(int ms) = 0;
    // 14. Clears the AGC's state.
    virtual int ResetAgc() = 0;
    // 15. Second AGC after the AM low-pass filter, 1 in, 0 bypassed.
    virtual int SetAmPostAgc(int on) = 0;
    // 16. AGC Drake mode, 1 on.
    virtual int SetAgcDrakeMode(int on) = 0;
    // 17. AGC speed 0..3.
    virtual int SetAgcMode(int speed) = 0;
    // 18. S-meter detector: 0 average, 1 peak.
    virtual int SetSmeterMode(int mode) = 0;
    // 19. Noise blanker 0 (wideband), 1 (IF) or 2 (predictive) on (1) or off (0).
    virtual int SetNoiseBlanker(int blanker, int on) = 0;
    // 20. Threshold level of all three blankers.
    virtual int SetNoiseBlankerLevel(int level) = 0;

    // ---- Rate and tuning ----
    // 21. Loads the converter configuration of rate index 0..4 (125 x 2^index kS/s). The
    // loader's code: 0 loaded, 1 file missing or refused, other codes its errors (CDspInput
    // slot 17); -1 for an index outside 0..4, where 0 would read as loaded.
    virtual int SetSampleRate(int rateIndex) = 0;
    // 22. Offset of the demodulated signal from CenterFreq, Hz (tuned = CenterFreq - offset).
    virtual int SetFrequencyOffset(int hz) = 0;
    // 23. The current offset, Hz.
    virtual double GetFrequencyOffset() = 0;
    // 24. Passed to CDspInput::SetInputValue.
    virtual int SetInputValue(int value) = 0;
    // 25. Tuning mode (TuneMode); 1 (centre tuning) folds the offset into CenterFreq. 0 with
    // nothing changed for a mode other than 0 and 1.
    virtual int SetTuneMode(int mode) = 0;
    // 26. Tunes: CDspInput::ClampFrequency(hz) on the input (here); the local controller also
    // clears the demodulator's lock counters. 1, or 0 before the chain has an input.
    virtual int SetFrequency(int hz);
    // 27. Shift of the input frequency shifter, Hz.
    virtual int SetInputShift(int hz) = 0;
    // 28. The last input shift set, Hz.
    virtual int GetInputShift() = 0;
    // 29. Clears the demodulator's lock counters (after retuning).
    virtual int ResetDemodulator() = 0;
    // 30. The FM AFC estimate as the demodulator keeps it: twice its smoothed discriminator
    // output, 4 f / fs for an offset f at its rate fs, not Hz. The AFC follow-up is scaled to
    // this value; do not convert it.
    virtual double GetAfcFrequency() = 0;
    // 31. FM de-emphasis time constant in microseconds, 0 off.
    virtual int SetFmDeemphasis(int microseconds) = 0;

    // ---- I/Q recorder (byte counts are 64-bit: a file may pass 2 GiB) ----
    // 32. Bytes of sample data in the current recording file.
    virtual std::uint64_t GetRecordedBytes() = 0;
    // 33. Folder of the recording (for its free space); empty without a recorder.
    virtual std::filesystem::path GetRecordFolder() = 0;
    // 34. The recording file written now (or last); empty without a recorder.
    virtual std::filesystem::path GetRecordFileName() = 0;
    // 35. Bits per recorded value, 16 or 24. 1, or 0 when refused (while recording, other
    // widths, no recorder).
    virtual int SetRecordBits(int bits) = 0;
    // 36. Length of one recording file in seconds at the current rate and width. 1, or 0
    // without a recorder.
    virtual int SetRecordFileTime(std::int64_t seconds) = 0;
    // 37. Bytes of sample data after which the next file starts; 0 without a recorder.
    virtual std::uint64_t GetRecordFileLimit() = 0;

    // ---- Displays ----
    // 38. Redraws the main display; nothing without a main window.
    virtual int RefreshMainDisplay() = 0;
    // 39. Rebuilds the passband display; nothing without one.
    virtual int RefreshSecDisplay() = 0;

    // ---- Notch, CW peak, automatic notch ----
    // 40. Manual notch position, a fraction of the IF rate; switches the notch on first.
    virtual int SetNotchFrequency(double frequency) = 0;
    // 41. Manual notch on (1) or off (0).
    virtual int SetNotchEnable(int on) = 0;
    // 42. Manual notch width, the cut-off of its high-pass as a fraction of the IF rate.
    virtual int SetNotchWidth(double width) = 0;
    // 43. CW peak filter on (1) or off (0).
    virtual int SetCwPeak(int on) = 0;
    // 44. Its adaptation step, 10^exponent.
    virtual int SetCwPeakGain(double exponent) = 0;
    // 45. Automatic notch on (1) or off (0).
    virtual int SetAutoNotch(int on) = 0;
    // 46. Its adaptation step, 10^exponent.
    virtual int SetAutoNotchGain(double exponent) = 0;

    // ---- Demodulator and passband ----
    // 47. Demodulator 0..8: AM, SAM, CW, RTTY, USB, LSB, FM, DRM, USER.
    virtual int SetDemodulator(int mode) = 0;
    // 48. FM AFC on (1) or off (0).
    virtual int SetAfcEnable(int on) = 0;
    // 49. Filter edges low < high, fractions of the IF rate; stores the centre and width in
    // Hz for the demodulator group and bandwidth class, and sets the AM low-pass. 0 with
    // nothing changed for edges controllertables::IsPassband refuses.
    virtual int SetPassband(double low, double high) = 0;
    // 50. Bandwidth class 0..6 of the demodulator group: IF rate 62.5 / 2^class kS/s.
    virtual int SetBandwidthIndex(int bandwidthIndex) = 0;
    // 51. Shift of the output frequency shifter, Hz; realOutput 1 gives real audio.
    virtual int SetOutputShift(int hz, int realOutput) = 0;
    // 52. The output shift of demodulator 0..8 (pitch of CW and RTTY, 1500 Hz for USB...).
    virtual int SetModeShift(int mode) = 0;
    // 53. Passband centre and width in Hz from the settings: moves the passband display's
    // marks (which applies SetPassband) and sets the AM high-pass.
    virtual int UpdatePassband(int centreHz, int widthHz) = 0;
    // 54. Hook after a change of input or rate; does nothing in the receiver program. 1.
    virtual int OnInputChanged() = 0;
    // 55. Source of the main spectrum: 0 the wideband input, 1 the filtered IF.
    virtual int SetSpectrumSource(int source) = 0;
    // 56. AM splatter rejection on (1) or off (0); the passband display shows it.
    virtual int SetAmRejectEnable(int on) = 0;
    // 57. Its carrier offset, a fraction of the IF rate.
    virtual int SetAmRejectLevel(double offset) = 0;

    // ---- S-meter ----
    // 58. Periodic S-meter update (every 100 ms): calibrated level, overload and lock to the
    // meter, then the input's overload flag cleared.
    virtual int UpdateSMeter() = 0;
    // 59. The S-meter's reading in dBm (its kept tenths x 0.1).
    virtual double GetSMeterValue() = 0;

    // ---- Recording and playback ----
    // 60. Stops the I/Q recorder.
    virtual int StopRecording() = 0;
    // 61. Starts recording to the series `path` names. 1, or 0 when it does not start.
    virtual int StartRecording(const std::filesystem::path& path) = 0;
    // 62. Closes the playback file.
    virtual int ClosePlayback() = 0;
    // 63. Opens a recording for playback. 1, or 0 when it cannot be played.
    virtual int OpenPlayback(const std::filesystem::path& path) = 0;
    // 64. Stops playback.
    virtual int StopPlayback() = 0;
    // 65. Starts playback. 1, or 0 when it does not start.
    virtual int StartPlayback() = 0;

    // ---- Spectra ----
    // 66. Receiver of main spectra and its user value (null callback: none).
    virtual int SetMainSpectrumCallback(SpectrumCallback callback, void* user) = 0;
    // 67. The same for passband spectra.
    virtual int SetSecSpectrumCallback(SpectrumCallback callback, void* user) = 0;
    // 68-71. Enter and leave the main and the passband spectrum queue's lock. The local and
    // the server's controllers take it before their chain's lock, never after it: a spectrum
    // worker holds it for a whole frame, which the chain's stream must not wait for. (The
    // remote controller's chain delivers its spectra itself, on its receive thread under the
    // chain's lock, and takes the queue's lock after it.)
    virtual int LockMainSpectrum() = 0;
    virtual int UnlockMainSpectrum() = 0;
    virtual int LockSecSpectrum() = 0;
    virtual int UnlockSecSpectrum() = 0;
    // 72. Sample rate feeding the main spectrum, kHz.
    virtual double GetMainSpectrumRate() = 0;
    // 73. Sample rate feeding the passband spectrum, kHz.
    virtual double GetSecSpectrumRate() = 0;
    // 74. Main FFT of `size` points over `blocks` (1, 2 or 4) transforms per frame; `points`
    // is the count the server sends (used by the remote controller only). Input blocks per
    // frame, 0 when refused.
    virtual int SetMainFFTSize(int size, int blocks, int points) = 0;
    // 75. Main spectrum zoom: it shows the input rate / 2^z (z 0..8). Nonzero when applied
    // (the remote controller returns 2^z), 0 when refused.
    virtual int SetMainSpectrumZoom(int z) = 0;
    // 76. Passband FFT of `size` points over `blocks` per frame. Input blocks per frame, 0 when
    // refused.
    virtual int SetSecFFTSize(int size, int blocks) = 0;
    // 77. Seconds between main spectrum frames asked for, kept until the stream's rate counts
    // them. 0 with nothing changed for seconds that are negative or not a finite number.
    virtual int SetMainSpectrumInterval(double seconds) = 0;
    // 78. Main spectrum output increment (1/k delivers the mean of every k frames).
    virtual int SetMainSpectrumRatio(double ratio) = 0;
    // 79. Seconds between passband spectrum frames asked for, as 77.
    virtual int SetSecSpectrumInterval(double seconds) = 0;
    // 80. Main spectrum averaging a: factor 1 - 2^(-0.01 a), 0 off.
    virtual int SetMainAveraging(int a) = 0;
    // 81. The same for the passband spectrum.
    virtual int SetSecAveraging(int a) = 0;
    // 82. Seconds between main spectrum frames as applied (as asked while no rate counts them).
    virtual double GetMainSpectrumInterval() = 0;
    // 83. Seconds between passband spectrum frames as applied.
    virtual double GetSecSpectrumInterval() = 0;
    // 84. Main spectrum increment as applied.
    virtual double GetMainSpectrumRatio() = 0;
    // 85. Passband spectrum increment as applied.
    virtual double GetSecSpectrumRatio() = 0;

    // ---- Audio delay and AM low-pass ----
    // 86. Audio delay line on (1, by the delay of StrDelayIdx) or off (0).
    virtual int SetStreamDelayEnable(int on) = 0;
    // 87. Delay step 0..5 (1, 2, 5, 10, 20, 30 s), applied at the next enable.
    virtual int SetStreamDelayIndex(int index) = 0;
    // 88. AM low-pass cut-off from the filter edges (fractions of the IF rate).
    virtual int UpdateLowPass(double low, double high) = 0;

    // The operations above, the destructor included.
    static constexpr int kOperationCount = 89;

    CStatus* GetSettings() const { return settings_; }
    // Null until AttachOutput, and after one with an output stage without main window.
    CMainWndView* GetMainWindow() const { return mainWindow_; }
    CDisplay2View* GetMainDisplay() const { return mainDisplay_; }
    CDisplaySecView* GetSecDisplay() const { return secDisplay_; }
    CSMeterView* GetSMeter() const { return sMeter_; }

private:
    // Under its chain's lock, stops this chain's output block feeding anything.
    void DisconnectOutput();

    CStatus* const settings_;
    CMainWndView* mainWindow_ = nullptr;
    CDisplay2View* mainDisplay_ = nullptr;
    CDisplaySecView* secDisplay_ = nullptr;
    CSMeterView* sMeter_ = nullptr;
};
