// The DSP controller of the local receiver and of recording playback: it builds the receiver
// chain below the chain head it is given (the receiver's acquisition object, or a test's
// input) and drives its blocks.
//
//   input -> input shifter -> wide blanker -+-> tuning shifter -> channel switch -> Dp..D10
//                                           +-> wideband-spectrum switch [1] -> zoom switch
//   zoom switch [8 - z] -> Z(8-z) .. Z7 -> main queue     (position 8: the queue directly)
//   D10 -> delay -> narrow blanker -> predictive blanker -> AM-reject switch
//        [0] -> notch switch, [1] -> AM reject -> notch switch
//   notch switch [0] -> IF tap, [1] -> notch -> IF tap
//   IF tap -+-> passband tap -+-> spectrum-IF switch [1] -> zoom switch
//           |                 +-> passband queue
//           +-> band-pass -> auto notch -> CW peak -> main AGC -> pre-demodulator switch
//   pre-demodulator switch [0] -> interpolator -> demodulator, [1] -> demodulator
//   demodulator -> post-demodulator switch [0] -> AM audio switch, [1] -> decimator -> AM audio
//   AM audio switch [0] -> S1, [1] -> AM high-pass -> AM low-pass -> post-AGC switch
//   post-AGC switch [0] -> audio tap -> S1, [1] -> post AGC -> S1
//   Sk [0] -> S(k+1), [1] -> Ik -> S(k+1) for k = 1..4 (S5 being the output shifter)
//
// Rates: the input delivers 125 x 2^r kS/s (r = DdcSamplingRateIdx). With bandwidth class t
// the channel switch stands at p = 10 - r - t, so 1 + r + t half-band stages bring the IF to
// 62.5 / 2^t kS/s; the audio leaves the output shifter at 31.25 kS/s for every r and t.
//
// Locking: the head owns the chain's lock and hands it to every block as the chain is
// connected. Each operation that changes a running block takes that lock (the lock is
// recursive, so setters that take it themselves may be called under it); block lengths
// change only while the input is held. Lock order: chain, then spectrum queue, then the
// displays' plot locks.
//
// Operations are called on the user-interface thread. Before BuildChain they change nothing
// and return 0 (or a neutral value).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/control/tolvane_dsp.h"
#include "engine/dsp/demod/agc.h"
#include "engine/dsp/demod/am_splatter_rej.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/dsp/filters/adaptive_fir.h"
#include "engine/dsp/filters/decimator.h"
#include "engine/dsp/filters/delay.h"
#include "engine/dsp/filters/freq_shift.h"
#include "engine/dsp/filters/iir_filter.h"
#include "engine/dsp/filters/interpolator.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/dsp_switch.h"
#include "engine/dsp/noise/noise_blanker.h"
#include "engine/dsp/noise/noise_blanker_vs.h"
#include "engine/dsp/spectrum/spectrum_queue.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/notifier.h"

class CSinCosTable;

// Every block of the local chain. The controller owns them; they are deleted with it. The
// server's controller builds the same set without the first input shifter, the output
// interpolators and the output shifter (those stay null; its session output takes their
// place), so that it runs the operations below on its own chain.
struct CLocalChainBlocks {
    static constexpr int kZoomDecimators = 8;
    static constexpr int kChannelDecimators = 11;
    static constexpr int kOutputInterpolators = 4;

    std::unique_ptr<CDspFFTQueue> mainQueue;
    std::unique_ptr<CDspFFTQueue> passbandQueue;
    std::unique_ptr<CDspRecorder> recorder;
    std::unique_ptr<CDspNoiseBlanker> wideBlanker;
    std::unique_ptr<CDspTabFreqShift> tuningShifter;
    std::unique_ptr<CDspTabFreqShift> inputShifter;
    std::unique_ptr<CDspSwitch> zoomSwitch;
    std::array<std::unique_ptr<CDspHBFDecimCpx>, kZoomDecimators> zoomDecimators;
    std::unique_ptr<CDspSwitch> channelSwitch;
    std::array<std::unique_ptr<CDspHBFDecimCpx>, kChannelDecimators> channelDecimators;
    std::unique_ptr<CDspNoiseBlanker> narrowBlanker;
    std::unique_ptr<CDspNoiseBlankerVS> predictiveBlanker;
    std::unique_ptr<CDspDelay> delay;
    std::unique_ptr<CDspSwitch> amRejectSwitch;
    std::unique_ptr<CDspAMSplatterRej> amReject;
    std::unique_ptr<CDspSwitch> notchSwitch;
    std::unique_ptr<CDspBPFNotch> notch;
    std::unique_ptr<CDspDummy> ifTap;
    std::unique_ptr<CDspDummy> passbandTap;
    std::unique_ptr<CDspKaiserBPFFir> bandPass;
    std::unique_ptr<CDspVsaFir> autoNotch;
    std::unique_ptr<CDspVsaFir> cwPeak;
    std::unique_ptr<CDspAgcCtlMuted> mainAgc;
    std::unique_ptr<CDspSwitch> preDemodSwitch;
    std::unique_ptr<CDspHBFInterpCpx> preDemodInterpolator;
    std::unique_ptr<CDspDemodulator> demodulator;
    std::unique_ptr<CDspSwitch> postDemodSwitch;
    std::unique_ptr<CDspHBFDecimCpx> postDemodDecimator;
    std::unique_ptr<CDspSwitch> amAudioSwitch;
    std::unique_ptr<CDspHP3ButtCpxReal> amHighPass;
    std::unique_ptr<CDspKaiserLPFFir> amLowPass;
    std::unique_ptr<CDspSwitch> postAgcSwitch;
    std::unique_ptr<CDspAgcCtl> postAgc;
    std::unique_ptr<CDspDummy> audioTap;
    std::unique_ptr<CDspSwitch> spectrumIfSwitch;
    std::unique_ptr<CDspSwitch> widebandSpectrumSwitch;
    std::array<std::unique_ptr<CDspHBFInterpCpx>, kOutputInterpolators> outputInterpolators;
    std::array<std::unique_ptr<CDspSwitch>, kOutputInterpolators> interpolationSwitches;
    std::unique_ptr<CDspTabFreqShift> outputShifter;
};

class CTolvaneDspLocal : public CTolvaneDsp {
public:
    // Recording failures go to `notifier`, which must outlive the controller.
    explicit CTolvaneDspLocal(CStatus* settings, CNotifier& notifier = NullNotifier());
    // Detaches the chain from the input (under its lock) and from the output stage, then
    // deletes the blocks; the spectrum workers and the recorder's writer are joined. The input
    // may still be running: it then feeds nothing.
    ~CTolvaneDspLocal() override;

    // Creates every block, connects them below `input` and selects the initial switch
    // positions (the main spectrum receives nothing until SetSpectrumSource). `table` must
    // outlive the controller. 1; 0 with nothing changed for a null argument or a second call.
    int BuildChain(CDspInput* input, const CSinCosTable* table);

    // The blocks, for the window's and tests' inspection; null before BuildChain.
    const CLocalChainBlocks* GetBlocks() const { return blocks_.get(); }
    // 2^z of the last zoom applied (1 at construction).
    int GetZoomFactor() const { return zoomFactor_; }
    // 1 after KeepAlive (and at construction).
    int GetAlive() const { return alive_; }
    // Who is told when a recording ends by itself (CDspRecorder::SetEndedCallback): after
    // BuildChain, while no recording runs. 1, or 0 before BuildChain.
    int SetRecordingEndedCallback(CDspRecorder::EndedCallback callback);

    // Hands the main AGC the settings' S-meter calibration, attenuator, converter gain and
    // preselector state (under the chain lock) when they differ from what it holds. Called by
    // BuildChain and each S-meter update; the window calls it after changing one of them.
    void UpdateAgcCalibration();

    double GetSignalLevel() override;
    CDspInput* GetInput() override { return input_; }
    CDsp* GetOutput() override;
    int StartInput(const std::string& argument) override;
    double GetMainSpectrumPeriod() override;
    double GetSecSpectrumPeriod() override;
    int KeepAlive() override;
    double GetNoiseFloor() override;

    int SetAgcThreshold(double threshold) override;
    int SetMuteAbove(int on, int levelDbm) override;
    int SetSquelch(int on, int levelDbm) override;
    int SetAgcRiseTime(int ms) override;
    int ResetAgc() override;
    int SetAmPostAgc(int on) override;
    int SetAgcDrakeMode(int on) override;
    int SetAgcMode(int speed) override;
    int SetSmeterMode(int mode) override;
    int SetNoiseBlanker(int blanker, int on) override;
    int SetNoiseBlankerLevel(int level) override;

    int SetSampleRate(int rateIndex) override;
    int SetFrequencyOffset(int hz) override;
    double GetFrequencyOffset() override;
    int SetInputValue(int value) override;
    int SetTuneMode(int mode) override;
    int SetFrequency(int hz) override;
    int SetInputShift(int hz) override;
    int GetInputShift() override { return inputShiftHz_.load(); }
    int ResetDemodulator() override;
    // In the demodulator's own scale, 4 f / fs, not Hz: the AFC follow-up relies on it.
    double GetAfcFrequency() override;
    int SetFmDeemphasis(int microseconds) override;

    std::uint64_t GetRecordedBytes() override;
    std::filesystem::path GetRecordFolder() override;
    std::filesystem::path GetRecordFileName() override;
    int SetRecordBits(int bits) override;
    int SetRecordFileTime(std::int64_t seconds) override;
    std::uint64_t GetRecordFileLimit() override;

    int RefreshMainDisplay() override;
    int RefreshSecDisplay() override;

    int SetNotchFrequency(double frequency) override;
    int SetNotchEnable(int on) override;
    int SetNotchWidth(double width) override;
    int SetCwPeak(int on) override;
    int SetCwPeakGain(double exponent) override;
    int SetAutoNotch(int on) override;
    int SetAutoNotchGain(double exponent) override;

    int SetDemodulator(int mode) override;
    int SetAfcEnable(int on) override;
    int SetPassband(double low, double high) override;
    int SetBandwidthIndex(int bandwidthIndex) override;
    int SetOutputShift(int hz, int realOutput) override;
    int SetModeShift(int mode) override;
    int UpdatePassband(int centreHz, int widthHz) override;
    int OnInputChanged() override { return 1; }
    int SetSpectrumSource(int source) override;
    int SetAmRejectEnable(int on) override;
    int SetAmRejectLevel(double offset) override;

    int UpdateSMeter() override;
    double GetSMeterValue() override;

    int StopRecording() override;
    int StartRecording(const std::filesystem::path& path) override;
    int ClosePlayback() override;
    int OpenPlayback(const std::filesystem::path& path) override;
    int StopPlayback() override;
    int StartPlayback() override;

    int SetMainSpectrumCallback(SpectrumCallback callback, void* user) override;
    int SetSecSpectrumCallback(SpectrumCallback callback, void* user) override;
    int LockMainSpectrum() override;
    int UnlockMainSpectrum() override;
    int LockSecSpectrum() override;
    int UnlockSecSpectrum() override;
    double GetMainSpectrumRate() override;
    double GetSecSpectrumRate() override;
    int SetMainFFTSize(int size, int blocks, int points) override;
    int SetMainSpectrumZoom(int z) override;
    int SetSecFFTSize(int size, int blocks) override;
    int SetMainSpectrumInterval(double seconds) override;
    int SetMainSpectrumRatio(double ratio) override;
    int SetSecSpectrumInterval(double seconds) override;
    int SetMainAveraging(int a) override;
    int SetSecAveraging(int a) override;
    double GetMainSpectrumInterval() override;
    double GetSecSpectrumInterval() override;
    double GetMainSpectrumRatio() override;
    double GetSecSpectrumRatio() override;

    int SetStreamDelayEnable(int on) override;
    int SetStreamDelayIndex(int index) override;
    int UpdateLowPass(double low, double high) override;

protected:
    // The chain's lock (the input's); null before BuildChain.
    CCriticalSection* ChainLock() const;
    // Bandwidth class of the current demodulator's group (DemIdx, DemBwIdx), -1 when either
    // index is out of range.
    int CurrentBandwidthClass() const;
    // The band-pass filter's input rate in Hz (the IF rate), read under the chain lock.
    double IfRateHz() const;
    CNotifier& Notifier() const { return notifier_; }

    CDspInput* input_ = nullptr;
    std::unique_ptr<CLocalChainBlocks> blocks_;

private:
    CNotifier& notifier_;
    int alive_ = 1;
    int zoomFactor_ = 1;
    // Atomic: a recording's stop at the exit may set it from the exit's last resort's thread.
    std::atomic<int> inputShiftHz_{0};
    // The calibration the main AGC was given last.
    CDspAgcCalibration agcCalibration_;
    bool agcCalibrationGiven_ = false;
};
