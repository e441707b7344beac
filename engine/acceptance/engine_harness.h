// The engine harness: drives the local receiver engine as the main window does, without a
// user interface. Start-up runs in the program's order (library, receiver, firmware, the
// acquisition object, its EEPROM, the DSP chain, the output stage on null or WAV-file sinks
// or on a capture of the output shifter, the stored settings through the controller's
// operations, the stream); Shutdown runs the exit order (recording and playback stopped,
// the input stopped, the receiver closed, the library freed). It adds nothing to the
// engine: everything goes through the interfaces the window uses.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/local/tolvane_out_local.h"
#include "engine/control/status.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/acq_board.h"
#include "engine/receiver/notifier.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_sink.h"

namespace acceptance {

// The stored receiver state the harness applies after the rate is loaded.
struct HarnessSetup {
    int rateIndex = 0;              // 0..4: 125 x 2^r kS/s
    int centerHz = 14000000;        // CenterFreq
    int offsetHz = 0;               // FreqOffset: tuned = CenterFreq - offset
    int mode = CDspDemodulator::kUsb;  // DemIdx (CDspDemodulator's numbering)
    int bandwidthIndex = 2;         // class t of the mode's group
    int cwPitchHz = 700;
    int attenuatorIdx = 0;          // 0..3: 0, 10, 20, 30 dB
    bool preamplifier = false;      // the ADC preamplifier (dither stays on)
    bool preselector = true;        // Preselector (on in the stored defaults)
    // The stored passband of the mode and class: centre from the middle of the IF (where the
    // mode's output shift puts it: 1500 Hz above the carrier in USB) and width, Hz.
    int passbandCentreHz = 0;
    int passbandWidthHz = 2400;
    int filterTaps = 128;           // band-pass length
    int spectrumSource = 0;         // main spectrum of 0 the input (wideband), 1 the IF
    int mainFftSize = 4096;         // main spectrum: points, blocks per transform, zoom
    int mainFftBlocks = 1;
    int mainZoom = 0;
    double mainIntervalS = 0.02;    // main spectrum frames asked for this far apart
    int audioLatencyBuffers = 9;    // AudioLatency: the sound outputs' queue target
    // FM de-emphasis through the controller, microseconds (0 switches it off); below 0 it is
    // not applied, as with the window's de-emphasis switch off (the demodulator keeps its own).
    int fmDeemphasisUs = -1;
};

enum class HarnessAudio {
    kCapture,   // the output shifter's audio kept in memory (no output stage's sound outputs)
    kNullSinks, // the output stage on null sound outputs running in real time
    kWavSink,   // the output stage, its main output writing a 16-bit stereo WAV file
};

struct HarnessOptions {
    // Fills the program's library table: 1 success (LibInit by default; TOLVANE_USB chooses
    // the receiver, "sim" the simulated one).
    std::function<int()> libInit;
    HarnessAudio audio = HarnessAudio::kCapture;
    std::filesystem::path wavPath;  // with kWavSink
    double sinkErrorPpm = 0;        // clock error of the null/WAV sinks
    // The null/WAV sinks on a simulated clock; never advanced, they stand for a stalled device.
    bool sinkSimulatedClock = false;
    // Part of the name of the second (cable) output's device; empty: none. Every null sink
    // answers to "Null".
    std::string cableDevice;
};

class CEngineHarness {
public:
    // `window`: the views the engine reports to (a recording fake in the tests); the caller
    // keeps it alive.
    CEngineHarness(CMainWndView* window, HarnessOptions options);
    // Runs Shutdown.
    ~CEngineHarness();
    CEngineHarness(const CEngineHarness&) = delete;
    CEngineHarness& operator=(const CEngineHarness&) = delete;

    // The whole start-up; 1, or 0 with FailedStep() naming the step that failed (nothing
    // after it is run; Shutdown undoes what was done).
    int Start(const HarnessSetup& setup);
    // The stored settings through the controller's operations (Start runs it); 1 or 0.
    int ApplySettings(const HarnessSetup& setup);
    // The exit order; safe to call twice.
    void Shutdown();

    const std::string& FailedStep() const { return failedStep_; }
    CTolvaneDspLocal& Dsp() { return *dsp_; }
    CAcqBoard& Board() { return *board_; }
    CStatus& Settings() { return settings_; }
    CTolvaneOutLocal* Out() { return outLocal_.get(); }
    // The main output's WAV file (kWavSink), owned by the output stage; null otherwise.
    platform::WavFileSink* WavSink() { return wavSink_; }
    // The main output's device (null or WAV-file sink), owned by the output stage; null with
    // kCapture.
    platform::NullAudioSink* MainSink() { return sinks_.empty() ? nullptr : sinks_.front(); }
    // With sinkSimulatedClock: `seconds` pass on every sound output's clock, each pulling on
    // the calling thread what its device plays meanwhile.
    void AdvanceSoundClocks(double seconds);

    // ---- Captures (thread-safe; filled on the stream thread and the spectrum worker) ----
    // Audio from the output shifter (kCapture): the real parts at 31.25 kS/s.
    std::vector<double> Audio();
    // Waits until `samples` audio samples were captured since the last ClearAudio.
    bool WaitForAudio(std::size_t samples, double timeoutS = 30);
    void ClearAudio();
    // Main spectra: waits for `count` frames delivered since ClearSpectra, returns the last.
    bool WaitForMainSpectra(int count, double timeoutS = 30);
    std::vector<double> LastMainSpectrum(double* rateKHz = nullptr);
    void ClearSpectra();

private:
    class AudioCapture;
    class CaptureOut;
    static void OnMainSpectrum(const double* db, int32_t n, double rateKHz, void* user);
    int Fail(const char* step);

    CMainWndView* window_;
    HarnessOptions options_;
    CStatus settings_;
    CSinCosTable table_;
    std::unique_ptr<CAcqBoard> board_;
    std::unique_ptr<CTolvaneDspLocal> dsp_;
    std::unique_ptr<CaptureOut> captureOut_;
    std::unique_ptr<CTolvaneOutLocal> outLocal_;
    platform::WavFileSink* wavSink_ = nullptr;
    std::vector<platform::NullAudioSink*> sinks_;  // in the order made: the main output first
    bool libraryOpen_ = false;
    bool started_ = false;
    std::string failedStep_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<double> audio_;
    std::vector<double> lastSpectrum_;
    double lastSpectrumRateKHz_ = 0;
    int spectra_ = 0;
};

}  // namespace acceptance
