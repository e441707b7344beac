#include "engine/control/local/tolvane_out_local.h"

#include "engine/control/status.h"
#include "engine/control/tolvane_dsp.h"
#include "platform/profile_store.h"

namespace {

// nrSwitch positions.
constexpr int kNoiseReductionOff = 0;
constexpr int kNoiseReductionOn = 1;

// Block lengths in complex samples: the controller's output arrives in blocks of 512 at
// 31.25 kS/s; the noise reduction works in blocks of 256, so both paths join at 256.
constexpr int kInputBlock = 512;
constexpr int kJoinBlock = 256;

}  // namespace

CTolvaneOutLocal::CTolvaneOutLocal(CMainWndView* mainWindow, void* userData)
    : CTolvaneOutLocal(mainWindow, userData, Options{}) {}

CTolvaneOutLocal::CTolvaneOutLocal(CMainWndView* mainWindow, void* userData, Options options)
    : CTolvaneOut(mainWindow, userData), options_(std::move(options)) {}

// Members go in reverse order: the sound outputs first.
CTolvaneOutLocal::~CTolvaneOutLocal() = default;

std::unique_ptr<CWaveOut> CTolvaneOutLocal::MakeWaveOut() {
    CNotifier& notifier =
        GetMainWindow() != nullptr ? GetMainWindow()->GetNotifier() : NullNotifier();
    return std::make_unique<CWaveOut>(notifier,
                                      options_.makeSink ? options_.makeSink() : nullptr);
}

int CTolvaneOutLocal::BuildChain(CWaveOutListener* listener, CDsp* dspOutput) {
    if (input_ != nullptr) return 0;  // built already
    input_ = std::make_unique<CDspDummy>(kInputBlock);
    nrSwitch_ = std::make_unique<CDspSwitch>(2);
    noiseReduction_ = std::make_unique<CDspLMSNoiseRedSubSampled>();
    nrJoin_ = std::make_unique<CDspDummy>(kJoinBlock);
    volume_ = std::make_unique<CDspVolumeCtl>();
    volumeCable_ = std::make_unique<CDspVolumeCtl>();

    input_->Connect(nrSwitch_.get());
    nrSwitch_->SetOutput(kNoiseReductionOff, nrJoin_.get());
    nrSwitch_->SetOutput(kNoiseReductionOn, noiseReduction_.get());
    noiseReduction_->Connect(nrJoin_.get());
    // On until the main window applies the user's setting.
    nrSwitch_->Select(kNoiseReductionOn);
    nrJoin_->Connect(volume_.get());

    waveOut_ = MakeWaveOut();
    waveOutCable_ = MakeWaveOut();
    int result = 0;
    if (waveOut_->Open() != 0) {
        result = 1;
        waveOut_->SetAdaptive(1);
        volume_->Connect(waveOut_.get());
        // An empty name would open the default device a second time.
        hasCable_ = !options_.cableDevice.empty() && waveOutCable_->Open(options_.cableDevice);
        if (hasCable_) {
            waveOutCable_->SetListener(listener);
            // The second consumer of nrJoin: the framework inserts the copy that feeds both.
            nrJoin_->Connect(volumeCable_.get());
            volumeCable_->Connect(waveOutCable_.get());
            volumeCable_->SetVolume(0.0);
        } else {
            waveOut_->SetListener(listener);
        }
    }

    // Last, once the stage is whole: the controller's chain may already run, and its lock
    // then reaches every block of the stage in this one step. Its thread must not be inside
    // the output block while the block gains a consumer.
    if (dspOutput != nullptr) {
        CDspLockGuard hold(dspOutput->GetLock());
        dspOutput->Connect(input_.get());
    }
    return result;
}

// Without a main window there are no displays to hand over.
int CTolvaneOutLocal::AttachDsp(CTolvaneDsp* dsp) {
    CTolvaneOut::AttachDsp(dsp);
    CDisplay2View* mainDisplay = GetMainDisplay();
    CDisplaySecView* secDisplay = GetSecDisplay();
    if (mainDisplay != nullptr) {
        dsp->SetMainSpectrumCallback(mainDisplay->GetSpectrumCallback(), mainDisplay);
    }
    if (secDisplay != nullptr) {
        dsp->SetSecSpectrumCallback(secDisplay->GetSpectrumCallback(), secDisplay);
    }
    if (GetMainWindow() != nullptr) {
        if (secDisplay != nullptr) secDisplay->SetDsp(dsp);
        if (mainDisplay != nullptr) mainDisplay->SetDsp(dsp);
    }
    return 1;
}

CDspConsumer* CTolvaneOutLocal::GetConsumer() { return input_.get(); }

std::string ReadCableDevice(std::string_view applicationTitle) {
    const platform::ProfileStore store(CStatus::kCompanyKey, applicationTitle,
                                       platform::ProfileStore::ReadOnly{});
    return store.GetProfileString("Sound", "CableDevice", "");
}
