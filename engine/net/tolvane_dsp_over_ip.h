// The DSP controller while the receiver program is the client of a server. The signal
// processing runs on the server, so most operations become commands of the DSP object; a few
// stay here (the frequency offset, the notch flag, the passband records, the spectrum
// buffers); the rest give neutral answers. Locally it builds only a short chain behind the
// network input: up to two half-band interpolators that bring the server's audio back to the
// output rate,
//
//   input -> switchA -0-> switchB -0-> output
//                    -1-> interpA (x2) -> switchB -1-> interpB (x2) -> output
//
// and it decodes the server's wavelet-coded spectrum lines into the buffers the displays draw.
//
// Operations run on the user-interface thread; the record handlers run on the UDP receive
// thread with the chain lock held, and take the spectrum queue's lock (after the chain lock)
// around the buffers, decoders and callbacks that the size operations change.
#pragma once

#include <atomic>
#include <vector>

#include "engine/control/tolvane_dsp.h"
#include "engine/dsp/filters/interpolator.h"
#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/dsp_switch.h"
#include "engine/dsp/spectrum/spectrum_queue.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/wavelet_codec.h"

class CAcqBoardOverIp;
class CCmdForTolvaneDsp;
class CDataFFTOverIp;

class CTolvaneDspOverIp : public CTolvaneDsp {
public:
    // Points of the server's main and passband spectrum lines.
    static constexpr int kMainPoints = 822;
    static constexpr int kSecPoints = 206;
    // Fill of the buffer values no line covers (dB).
    static constexpr double kMainFill = -500.0;
    static constexpr double kSecFill = -130.0;
    // The caption of the refusals of recording and playback.
    static constexpr const char* kRefusalCaption = "Recording";
    // A legacy server's main line starts this many values before the buffer's middle.
    static constexpr int kLegacyMainHalf = 411;
    static constexpr int kSecHalf = 103;

    explicit CTolvaneDspOverIp(CStatus* settings);
    // Detaches the chain from the input (and so from the output stage's consumer, which must
    // still exist, or have been given to another controller).
    ~CTolvaneDspOverIp() override;

    // Builds the chain below `input` and registers with it. 1.
    int BuildChain(CAcqBoardOverIp* input);
    // Where the commands go (null: nowhere).
    void SetCommandObject(CCmdForTolvaneDsp* commands) { commands_ = commands; }

    // One received spectrum line (UDP receive thread, chain lock held).
    void OnMainSpectrumRecord(CDataFFTOverIp& packet);
    void OnSecSpectrumRecord(CDataFFTOverIp& packet);

    // For the tests: the switch positions and the buffers.
    int GetSwitchA() const { return switchA_.GetSelected(); }
    int GetSwitchB() const { return switchB_.GetSelected(); }
    const std::vector<double>& GetMainBuffer() const { return mainBuffer_; }
    const std::vector<double>& GetSecBuffer() const { return secBuffer_; }
    int GetZoomFactor() const { return zoom_.load(); }
    int GetZoomDecoderCount() const { return zoomDecoder_.GetCount(); }

    // ---- CTolvaneDsp ----
    double GetSignalLevel() override;
    CDspInput* GetInput() override;
    CDsp* GetOutput() override { return &output_; }
    int StartInput(const std::string& host) override;
    double GetMainSpectrumPeriod() override;
    double GetSecSpectrumPeriod() override;
    int KeepAlive() override;
    double GetNoiseFloor() override { return -70.0; }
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
    int SetInputShift(int) override { return 1; }
    int GetInputShift() override { return 0; }
    int ResetDemodulator() override;
    double GetAfcFrequency() override { return 0.0; }
    int SetFmDeemphasis(int microseconds) override;
    std::uint64_t GetRecordedBytes() override { return 0; }
    std::filesystem::path GetRecordFolder() override { return {}; }
    std::filesystem::path GetRecordFileName() override { return {}; }
    int SetRecordBits(int) override { return 0; }
    int SetRecordFileTime(std::int64_t) override { return 0; }
    std::uint64_t GetRecordFileLimit() override { return 0; }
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
    int SetOutputShift(int, int) override { return 1; }
    int SetModeShift(int mode) override;
    int UpdatePassband(int centreHz, int widthHz) override;
    int OnInputChanged() override { return 1; }
    int SetSpectrumSource(int source) override;
    int SetAmRejectEnable(int on) override;
    int SetAmRejectLevel(double offset) override;
    int UpdateSMeter() override;
    double GetSMeterValue() override;
    int StopRecording() override { return 1; }
    // A server sends sound and spectra, never the receiver's samples: there is nothing here to
    // record, and a recording plays in the WAV source. Both are refused (0), and the main
    // window's notifier is told why.
    int StartRecording(const std::filesystem::path&) override;
    int ClosePlayback() override;
    int OpenPlayback(const std::filesystem::path&) override;
    int StopPlayback() override;
    int StartPlayback() override { return 0; }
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
    double GetSecSpectrumInterval() override { return 1.0; }
    double GetMainSpectrumRatio() override { return 1.0; }
    double GetSecSpectrumRatio() override { return 1.0; }
    int SetStreamDelayEnable(int on) override;
    int SetStreamDelayIndex(int index) override;
    int UpdateLowPass(double, double) override { return 1; }

private:
    // Sends a command when there is a command object. 1.
    template <class Send>
    int Forward(Send&& send) {
        if (commands_ != nullptr) send(*commands_);
        return 1;
    }
    // IF rate in Hz of the current demodulator's bandwidth class.
    double IfRateHz() const;
    bool Legacy() const;

    CAcqBoardOverIp* input_ = nullptr;
    CCmdForTolvaneDsp* commands_ = nullptr;
    CDspDummy output_{256};
    CDspHBFInterpCpx interpA_;
    CDspHBFInterpCpx interpB_;
    CDspSwitch switchA_{2};
    CDspSwitch switchB_{2};
    // Nothing feeds them: they serve for their locks, which guard the buffers, the
    // decoders and the callbacks below.
    CDspFFTQueue mainQueue_;
    CDspFFTQueue secQueue_;

    std::vector<double> mainBuffer_;
    std::vector<double> secBuffer_;
    SpectrumCallback mainCallback_ = nullptr;
    void* mainUser_ = nullptr;
    SpectrumCallback secCallback_ = nullptr;
    void* secUser_ = nullptr;
    // Scales of the last lines (UDP receive thread only).
    double mainScale_ = 0.0;
    double secScale_ = 0.0;
    CQmWaveletCodec mainDecoder_{kMainPoints};
    CQmWaveletCodec zoomDecoder_{kMainPoints};
    CQmWaveletCodec secDecoder_{kSecPoints};

    std::atomic<int> zoom_{1};
    // The main interval asked for last, seconds.
    double mainIntervalS_ = 0.0;
};
