// The server's DSP controller: the receive chain of the local controller below the server's
// acquisition object, without the output interpolators and output shifter (the session
// output chain takes their place), driven by the client's commands. The operations it shares
// with the local controller run the local bodies on this chain; those below differ.
//
//   input -> input blanker -+-> input shifter (offset + mode shift) -> bandwidth switch -> ...
//                           +-> wideband spectrum switch [1] -> main decimation switch
//   ... (as the local chain) ... post-AGC switch [0] -> bypass, [1] -> post AGC -> output tap
//
// The chain's output is `outputTap` (GetOutput); its audio runs at 31.25 kS/s for bandwidth
// indices 0..2, 15.625 for 3, 7.8125 for 4, 3.90625 for 5 and 1.953125 for 6, and the
// session output's rate path (SelectRatePath) makes of it what the server mode sends.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/control/local/tolvane_dsp_local.h"
#include "server/session_dsp_state.h"

namespace server {

class CStatus;
class CTolvaneOutOverIp;

class CTolvaneDsp : public ::CTolvaneDspLocal, public ISessionDspState {
public:
    // One line of the server's log (e.g. the session owner's AddLogLine).
    using LogSink = std::function<void(std::string_view)>;

    // Point count of the main spectrum line sent to the client at start.
    static constexpr int kInitialMainPoints = 822;
    // The transforms each session starts with: the smallest each command takes, one block.
    static constexpr int kInitialMainFFTSize = 1024;
    static constexpr int kInitialSecFFTSize = 256;

    CTolvaneDsp(CStatus* settings, LogSink log);
    // Lets go of the session output and the input first, then the shared blocks go.
    ~CTolvaneDsp() override;

    // Creates the blocks, connects them below `input` and selects the initial positions.
    // 1; 0 with nothing changed for a null argument or a second call.
    int BuildChain(CDspInput* input, const CSinCosTable* table);

    // The main decimation switch's output 0..8 directly (8: the queue without decimation).
    // 1; 0 with nothing changed outside the range.
    int SelectMainDecimation(int output);

    // What a client's commands may have changed and its configuration does not set, back to
    // where the chain starts (BuildChain ends with it): muting and squelch off; notch, AM
    // rejection, automatic notch and CW peak off at their first positions and steps; FM
    // de-emphasis 45 us; the passband filter and AM low-pass at their first designs; the main
    // transform kInitialMainFFTSize x 1 with kInitialMainPoints points and no zoom, the
    // passband one kInitialSecFFTSize x 1, both intervals 1 s asked and the main ratio 1; the
    // input's spare value 0; the ADC clock and the stream delay step as configured. The next
    // session then starts from what a fresh server has, whatever the last one sent. Control
    // thread, between sessions (the input stopped).
    void ResetSessionControls();

    // Takes and clears the keep-alive flag: 1 when KeepAlive came since the last call.
    int TakeKeepAlive() { return keepAliveFlag_.exchange(0); }
    int GetMainPoints() const { return mainPoints_; }
    int GetMainZoomFactor() const { return mainZoomFactor_.load(); }

    // ISessionDspState.
    int GetMainSpectrumZoom() const override { return mainZoom_.load(); }
    bool GetSmeterOverload() const override { return smeterOverload_.load() != 0; }
    bool GetSmeterLock() const override { return smeterLock_.load() != 0; }

    int AttachOutput(CTolvaneOut* out) override;
    CDsp* GetOutput() override { return outputTap_.get(); }
    int StartInput(const std::string& argument) override;
    double GetSecSpectrumPeriod() override { return 0.03; }
    int KeepAlive() override;

    // No server counterpart: neutral answers, nothing changed.
    double GetMainSpectrumPeriod() override { return 0.0; }
    double GetNoiseFloor() override { return 0.0; }
    int SetInputShift(int) override { return 0; }
    int GetInputShift() override { return 0; }
    int SetModeShift(int) override { return 0; }

    // Nothing to show in the server: 1.
    int RefreshMainDisplay() override { return 1; }
    int RefreshSecDisplay() override { return 1; }
    int OnInputChanged() override { return 1; }
    double GetSMeterValue() override { return 0.0; }

    // Stores the rate index and its rate (CurrentRateKsps; the ADC clock is left alone) and
    // loads the rate's configuration. On failure logs which and drops the client, returning
    // the loader's code; on success retunes to the folded centre frequency and restarts.
    int SetSampleRate(int rateIndex) override;
    int SetDemodulator(int mode) override;
    int SetBandwidthIndex(int bandwidthIndex) override;
    int SetOutputShift(int hz, int realOutput) override;
    int SetSpectrumSource(int source) override;
    int UpdateSMeter() override;
    double GetMainSpectrumRate() override;
    int SetMainFFTSize(int size, int blocks, int points) override;
    int SetMainSpectrumZoom(int z) override;
    // The frame intervals the client asks for, raised only as far as the mode's shortest
    // line interval (output_caps.h) times the queue's ratio: a client's 1 ms does not make
    // the spectrum workers transform frames for lines the session would drop, and the line
    // rate asked for (ratio / interval) is sent whole up to the mode's. A new ratio applies
    // the main interval asked for again.
    int SetMainSpectrumInterval(double seconds) override;
    int SetMainSpectrumRatio(double ratio) override;
    int SetSecSpectrumInterval(double seconds) override;
    int SetStreamDelayEnable(int on) override;
    int SetStreamDelayIndex(int index) override;

private:
    // The AM high-pass cut-off from AMHighPass at the current IF rate and class.
    void UpdateHighPass();
    // The intervals asked for, raised as SetMainSpectrumInterval says, to the queues.
    int ApplyMainSpectrumInterval();
    int ApplySecSpectrumInterval();

    CStatus* const serverSettings_;
    LogSink log_;
    CTolvaneOutOverIp* session_ = nullptr;
    std::unique_ptr<CDspDummy> outputTap_;
    std::atomic<int> keepAliveFlag_{1};
    std::atomic<int> smeterOverload_{0};
    std::atomic<int> smeterLock_{0};
    std::atomic<int> mainZoomFactor_{1};
    std::atomic<int> mainZoom_{0};
    int mainPoints_ = kInitialMainPoints;
    // Seconds between frames the client last asked for (the queues' 1.0 until then).
    double mainIntervalAsked_ = 1.0;
    double secIntervalAsked_ = 1.0;
};

}  // namespace server
