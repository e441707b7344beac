// The receiver program's output stage: the audio chain behind the active DSP controller's
// output block, and the link between that controller and the main window's displays.
//
//   DSP output -> input (512) -> nrSwitch -0-------------------------> nrJoin (256)
//                                         -1-> noiseReduction -------->
//   nrJoin -> volume      -> waveOut       (default device, adaptive resampling)
//   nrJoin -> volumeCable -> waveOutCable  (cable device at 0 dB, fixed rate; only when
//                                           a cable device is named and opens)
//
// Every block here belongs to the chain of the controller attached last: connecting the
// controller's output to `input` hands that chain's lock down to the sound outputs, so the
// stage moves between controllers as a whole.
//
// The main window reaches the members directly: the noise-reduction switch (position 1 =
// on), the level of the noise reduction, the two volume controls and the two sound outputs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/control/tolvane_out.h"
#include "engine/dsp/demod/volume.h"
#include "engine/dsp/framework/dsp_dummy.h"
#include "engine/dsp/framework/dsp_switch.h"
#include "engine/dsp/noise/lms_noise_red.h"
#include "engine/receiver/wave_out.h"
#include "platform/audio/audio_sink.h"

class CDsp;

class CTolvaneOutLocal : public CTolvaneOut {
public:
    // Makes the device a sound output plays on; null gives the sound card.
    using SinkFactory = std::function<std::unique_ptr<platform::AudioSink>()>;

    struct Options {
        // Part of the name of the device that receives a copy of the audio at 0 dB (a
        // loopback cable into decoding software); empty: no second output.
        std::string cableDevice;
        // The devices of both outputs (null or empty: the sound card).
        SinkFactory makeSink;
    };

    CTolvaneOutLocal(CMainWndView* mainWindow, void* userData);
    CTolvaneOutLocal(CMainWndView* mainWindow, void* userData, Options options);
    // The sound outputs close (their device threads joined) before the blocks feeding them
    // go. The attached controller's output block still feeds `input`: stop its input (or
    // attach another stage) first. The stage does not reach back into a controller, which
    // may already be gone.
    ~CTolvaneOutLocal() override;

    // Builds the audio chain behind `dspOutput` (null: the chain is built, unconnected) and
    // opens the default device. 1; 0 when that device does not open (the notifier has been
    // told): the audio then ends at `volume` and the program runs without sound. A cable
    // device that does not open is silently left out. `listener` (the acquisition object)
    // is told the latency of the cable output when there is one, else of the main output.
    // A second call changes nothing and returns 0.
    int BuildChain(CWaveOutListener* listener, CDsp* dspOutput);

    // Notes the controller, hands it the displays' spectrum callbacks (each display its own
    // user value) and binds the displays to it. 1.
    int AttachDsp(CTolvaneDsp* dsp) override;
    // `input`, or none before BuildChain.
    CDspConsumer* GetConsumer() override;

    // ---- Members the main window drives (null before BuildChain; both sound outputs exist
    // after it, opened or not, so the window's stop and latency calls need no check) ----
    CDspSwitch* GetNoiseReductionSwitch() const { return nrSwitch_.get(); }
    CDspLMSNoiseRedSubSampled* GetNoiseReduction() const { return noiseReduction_.get(); }
    CDspVolumeCtl* GetVolume() const { return volume_.get(); }
    CDspVolumeCtl* GetVolumeCable() const { return volumeCable_.get(); }
    CWaveOut* GetWaveOut() const { return waveOut_.get(); }
    CWaveOut* GetWaveOutCable() const { return waveOutCable_.get(); }
    int HasCable() const { return hasCable_; }

    // ---- Blocks of the chain, for inspection ----
    CDspDummy* GetInput() const { return input_.get(); }
    CDspDummy* GetNoiseReductionJoin() const { return nrJoin_.get(); }

private:
    std::unique_ptr<CWaveOut> MakeWaveOut();

    Options options_;
    // Declared upstream first, so that destruction runs from the sound outputs upwards.
    std::unique_ptr<CDspDummy> input_;
    std::unique_ptr<CDspSwitch> nrSwitch_;
    std::unique_ptr<CDspLMSNoiseRedSubSampled> noiseReduction_;
    std::unique_ptr<CDspDummy> nrJoin_;
    std::unique_ptr<CDspVolumeCtl> volume_;
    std::unique_ptr<CDspVolumeCtl> volumeCable_;
    std::unique_ptr<CWaveOut> waveOut_;
    std::unique_ptr<CWaveOut> waveOutCable_;
    int hasCable_ = 0;
};

// The cable device named in the program's settings (section "Sound", value "CableDevice"),
// empty when none is set. Reads quietly: what the file is has been said when the settings loaded.
std::string ReadCableDevice(std::string_view applicationTitle);
