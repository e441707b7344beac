/*
 * Runs the engine's start-up and exit in the program's order and collects its audio and main
 * spectra for tests. Start fills settings_, opens the library and receiver, builds the board and
 * DSP chain, attaches either the in-memory capture or the local output stage with a sink factory,
 * registers the harness as the main display, applies the stored settings and starts the stream.
 * AudioCapture::Consume on the stream thread and OnMainSpectrum on the spectrum worker fill
 * audio_, lastSpectrum_ and spectra_ under lock_ and then signal changed_, which the Wait methods
 * block on. Shutdown tears everything down in reverse, and the destructor runs it.
 */
#include "engine/acceptance/engine_harness.h"

#include <chrono>
#include <utility>

#include "engine/control/controller_tables.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/stream_entries.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/audio/wav_file_sink.h"

namespace acceptance {

// Keeps the real parts of the output shifter's blocks (the shifter writes real audio into
// both components) in the harness, under its lock.
class CEngineHarness::AudioCapture : public CDspConsumer {
public:
    explicit AudioCapture(CEngineHarness& owner) : CDspConsumer(kDspType64fc, 0, 512), owner_(owner) {}
    void OnSampleRateChanged() override {}
    const char* GetName() const override { return "HarnessAudioCapture"; }
    // Copies only the real part of each complex sample, holding the owner's lock, then notifies
    // after the lock is released so that woken waiters do not block on it; the block is then
    // handed on to the base class's Consume.
    void Consume() override {
        const auto* x = static_cast<const Vsp64fc*>(InputBuffer().GetData());
        {
            std::lock_guard hold(owner_.lock_);
            for (int i = 0; i < InputBuffer().GetBlockLength(); ++i) owner_.audio_.push_back(x[i].re);
        }
        owner_.changed_.notify_all();
        CDspConsumer::Consume();
    }

private:
    CEngineHarness& owner_;
};

// An output stage that is only the capture.
class CEngineHarness::CaptureOut : public CTolvaneOut {
public:
    CaptureOut(CMainWndView* window, CEngineHarness& owner) : CTolvaneOut(window, nullptr), consumer_(owner) {}
    CDspConsumer* GetConsumer() override { return &consumer_; }

private:
    AudioCapture consumer_;
};

CEngineHarness::CEngineHarness(CMainWndView* window, HarnessOptions options)
    : window_(window), options_(std::move(options)) {
    // With no libInit given, the program's own LibInit fills the table.
    if (!options_.libInit) options_.libInit = &LibInit;
}

CEngineHarness::~CEngineHarness() { Shutdown(); }

// Records the failing step and returns 0, so that each step in Start can end it with `return
// Fail(...)`.
int CEngineHarness::Fail(const char* step) {
    failedStep_ = step;
    return 0;
}

int CEngineHarness::Start(const HarnessSetup& setup) {
    failedStep_.clear();
    settings_.DdcSamplingRateIdx = setup.rateIndex;
    // As the settings load derives it: the rate the board announces down the chain.
    settings_.CurrentRateKsps = 125.0 * (1 << setup.rateIndex);
    settings_.VBFilterTaps = setup.filterTaps;
    settings_.CenterFreq = setup.centerHz;
    settings_.FreqOffset = setup.offsetHz;
    settings_.CWPitch = setup.cwPitchHz;
    // As the settings load derives the meter's calibration from the preamplifier.
    settings_.AdcPreamp = setup.preamplifier ? 1 : 0;
    settings_.SmeterCalOffset = setup.preamplifier ? -7.5 : -4.0;

    if (options_.libInit() != 1) return Fail("LibInit");
    // This is set as soon as LibInit succeeds and before LibOpen, so Shutdown still closes and
    // frees the library when a later step fails.
    libraryOpen_ = true;
    if (LibOpen() != 1) return Fail("LibOpen");
    // Unlike the steps around it, the firmware download reports success as 0.
    if (LibFirmwareDownload() != 0) return Fail("LibFirmwareDownload");

    board_ = std::make_unique<CAcqBoard>();
    board_->SetStreamStatusSource(&tolvaneusb::GetStreamStatus);
    if (board_->Init(window_->GetNotifier(), &settings_) != 1) return Fail("CAcqBoard::Init");
    CDspInput::EepromBlock eeprom{};
    if (board_->ReadEeprom(eeprom) != 1) return Fail("ReadEeprom");

    // Recording failures go to the window, as they do in the program.
    dsp_ = std::make_unique<CTolvaneDspLocal>(&settings_, window_->GetNotifier());
    if (dsp_->BuildChain(board_.get(), &table_) != 1) return Fail("CTolvaneDspLocal::BuildChain");

    if (options_.audio == HarnessAudio::kCapture) {
        captureOut_ = std::make_unique<CaptureOut>(window_, *this);
        dsp_->AttachOutput(captureOut_.get());
    } else {
        // The main output first (the WAV file when asked for), any second output on a null sink.
        auto made = std::make_shared<int>(0);
        CTolvaneOutLocal::Options out;
        out.cableDevice = options_.cableDevice;
        out.makeSink = [this, made]() -> std::unique_ptr<platform::AudioSink> {
            platform::NullAudioSink::Options sink;
            sink.nativeRateHz = 31250;
            sink.errorPpm = options_.sinkErrorPpm;
            sink.simulatedClock = options_.sinkSimulatedClock;
            const bool first = (*made)++ == 0;
            if (first && options_.audio == HarnessAudio::kWavSink) {
                auto wav = std::make_unique<platform::WavFileSink>(options_.wavPath.string(), sink);
                wavSink_ = wav.get();
                // Every sink made goes into sinks_ in order, so MainSink() is the first; the
                // pointers are not owning, since the output stage owns the sinks.
                sinks_.push_back(wav.get());
                return wav;
            }
            auto null = std::make_unique<platform::NullAudioSink>(sink);
            sinks_.push_back(null.get());
            return null;
        };
        outLocal_ = std::make_unique<CTolvaneOutLocal>(window_, nullptr, std::move(out));
        if (outLocal_->BuildChain(board_.get(), dsp_->GetOutput()) != 1) return Fail("CTolvaneOutLocal::BuildChain");
        dsp_->AttachOutput(outLocal_.get());
    }
    // The window's displays were handed the callbacks at AttachOutput; the harness is the
    // display here.
    dsp_->SetMainSpectrumCallback(&CEngineHarness::OnMainSpectrum, this);

    // SetSampleRate reports success as 0.
    if (dsp_->SetSampleRate(setup.rateIndex) != 0) return Fail("SetSampleRate");
    if (ApplySettings(setup) != 1) return Fail("ApplySettings");
    // The window's start: the sound outputs' latency, then the stored de-emphasis.
    settings_.AudioLatency = setup.audioLatencyBuffers;
    // Only the output stage has sound outputs; with kCapture there is no latency to set.
    if (outLocal_) {
        outLocal_->GetWaveOut()->SetLatency(settings_.AudioLatency);
        outLocal_->GetWaveOutCable()->SetLatency(settings_.AudioLatency);
    }
    if (setup.fmDeemphasisUs >= 0) dsp_->SetFmDeemphasis(setup.fmDeemphasisUs);
    if (dsp_->StartInput("") != 1) return Fail("StartInput");
    // started_ becomes true only once the stream is running.
    started_ = true;
    return 1;
}

int CEngineHarness::ApplySettings(const HarnessSetup& setup) {
    CTolvaneDspLocal& d = *dsp_;
    settings_.CWPitch = setup.cwPitchHz;
    settings_.DemIdx = setup.mode;
    // The bandwidth class is stored per mode group, not per mode.
    settings_.DemBwIdx[controllertables::DemodulatorGroup(setup.mode)] = setup.bandwidthIndex;
    d.SetTuneMode(0);
    d.SetFrequency(setup.centerHz);
    board_->SetAttenuator(setup.attenuatorIdx);  // the window sets the front end on the input
    board_->SetAdcFlags(setup.preamplifier ? 1 : 0, 1);
    board_->SetPreselector(setup.preselector ? 1 : 0);
    if (d.SetBandwidthIndex(setup.bandwidthIndex) != 1) return 0;
    d.SetDemodulator(setup.mode);
    d.SetModeShift(setup.mode);
    d.SetFrequencyOffset(setup.offsetHz);
    // The passband display places the filter from the stored centre and width.
    const double ifRateHz = 62500.0 / (1 << setup.bandwidthIndex);
    double low = 0;
    double high = 0;
    // If the edges cannot be placed for this centre, width and IF rate, ApplySettings stops here
    // and returns 0.
    if (!controllertables::PassbandEdges(setup.passbandCentreHz, setup.passbandWidthHz,
                                         setup.mode == CDspDemodulator::kLsb, ifRateHz, low, high))
        return 0;
    d.SetPassband(low, high);
    d.UpdatePassband(setup.passbandCentreHz, setup.passbandWidthHz);
    if (d.SetSpectrumSource(setup.spectrumSource) != 1) return 0;
    // The FFT size and zoom calls are checked for 0 rather than for 1.
    if (d.SetMainFFTSize(setup.mainFftSize, setup.mainFftBlocks, setup.mainFftSize) == 0) return 0;
    if (d.SetMainSpectrumZoom(setup.mainZoom) == 0) return 0;
    d.SetMainSpectrumInterval(setup.mainIntervalS);
    d.SetMainSpectrumRatio(1.0);
    d.SetMainAveraging(0);
    return 1;
}

void CEngineHarness::Shutdown() {
    // Recording and playback are stopped before the board, so that neither is left running on a
    // stopped input.
    if (dsp_) {
        dsp_->StopRecording();
        dsp_->StopPlayback();
    }
    if (board_) board_->Stop();
    // The controller detaches its chain from the board and its output from the stage.
    dsp_.reset();
    outLocal_.reset();
    captureOut_.reset();
    wavSink_ = nullptr;
    sinks_.clear();
    board_.reset();
    if (libraryOpen_) {
        LibClose();
        tolvaneusb::LibraryFree();
        // The table is emptied, so a later Start fills it again through libInit.
        LibTable() = LibFunctionTable{};
        // Clearing libraryOpen_ and resetting every pointer makes a second call do nothing beyond
        // stopping what is gone.
        libraryOpen_ = false;
    }
    started_ = false;
}

void CEngineHarness::AdvanceSoundClocks(double seconds) {
    // The WAV sink is in sinks_ too, so its clock advances along with the null sinks.
    for (platform::NullAudioSink* sink : sinks_) sink->AdvanceClock(seconds);
}

std::vector<double> CEngineHarness::Audio() {
    std::lock_guard hold(lock_);
    // Returns a copy, so the caller can read it without holding the lock while the stream thread
    // keeps appending.
    return audio_;
}

bool CEngineHarness::WaitForAudio(std::size_t samples, double timeoutS) {
    std::unique_lock hold(lock_);
    // Returns false if the timeout passes first; the count starts from the last ClearAudio, since
    // that empties audio_.
    return changed_.wait_for(hold, std::chrono::duration<double>(timeoutS),
                             [&] { return audio_.size() >= samples; });
}

void CEngineHarness::ClearAudio() {
    std::lock_guard hold(lock_);
    audio_.clear();
}

// `user` is the harness registered in Start; the n values are copied because the engine's buffer
// is not kept.
void CEngineHarness::OnMainSpectrum(const double* db, int32_t n, double rateKHz, void* user) {
    auto* self = static_cast<CEngineHarness*>(user);
    {
        std::lock_guard hold(self->lock_);
        self->lastSpectrum_.assign(db, db + n);
        self->lastSpectrumRateKHz_ = rateKHz;
        ++self->spectra_;
    }
    self->changed_.notify_all();
}

bool CEngineHarness::WaitForMainSpectra(int count, double timeoutS) {
    std::unique_lock hold(lock_);
    // spectra_ counts frames since the last ClearSpectra and returns false on timeout.
    return changed_.wait_for(hold, std::chrono::duration<double>(timeoutS), [&] { return spectra_ >= count; });
}

std::vector<double> CEngineHarness::LastMainSpectrum(double* rateKHz) {
    std::lock_guard hold(lock_);
    if (rateKHz != nullptr) *rateKHz = lastSpectrumRateKHz_;
    return lastSpectrum_;
}

void CEngineHarness::ClearSpectra() {
    std::lock_guard hold(lock_);
    // Only the count and the last frame are cleared; the last rate is kept until the next frame.
    spectra_ = 0;
    lastSpectrum_.clear();
}

}  // namespace acceptance
