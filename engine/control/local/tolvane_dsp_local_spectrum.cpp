// The local controller's spectrum, display, stream-delay, recorder and playback operations.
#include <utility>

#include "engine/control/dsp_tables.h"
#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/status.h"
#include "engine/control/ui_views.h"
#include "engine/receiver/dsp_input.h"

double CTolvaneDspLocal::GetMainSpectrumPeriod() {
    CStatus& s = *GetSettings();
    if (!dsptables::InRange(s.DisplayMainRefreshRate,
                            static_cast<int>(dsptables::kMainSpectrumPeriod.size()))) {
        s.DisplayMainRefreshRate = 2;
    }
    return dsptables::kMainSpectrumPeriod[s.DisplayMainRefreshRate];
}

double CTolvaneDspLocal::GetSecSpectrumPeriod() { return dsptables::kSecSpectrumPeriod; }

double CTolvaneDspLocal::GetNoiseFloor() {
    return blocks_ != nullptr ? blocks_->mainQueue->GetNoiseFloor() : 0.0;
}

// ---- Displays ----

// The displays rebuild themselves under their spectrum queue's lock, and change the chain
// (the zoom) under the chain's lock inside it: a queue's lock is taken before the chain's,
// never after it. The refreshes therefore do not hold the chain's lock: the chain's stream
// would wait on it for a spectrum worker's whole frame, and the two orders could deadlock.
int CTolvaneDspLocal::RefreshMainDisplay() {
    if (blocks_ == nullptr) return 0;
    if (GetMainWindow() == nullptr) return 1;
    GetMainDisplay()->Refresh();
    return 1;
}

int CTolvaneDspLocal::RefreshSecDisplay() {
    if (blocks_ == nullptr) return 0;
    if (GetMainWindow() == nullptr) return 1;
    GetSecDisplay()->Reconfigure();
    return 1;
}

int CTolvaneDspLocal::SetSpectrumSource(int source) {
    if (blocks_ == nullptr || !dsptables::InRange(source, 2)) return 0;
    GetSettings()->FilteredIfSpectrum = source;
    // Position 0 of both switches is empty: one source feeds the zoom switch at a time, and
    // the one switched off first, so that the two never write into it together.
    if (source == 1) {
        blocks_->widebandSpectrumSwitch->Select(0);
        blocks_->spectrumIfSwitch->Select(1);
    } else {
        blocks_->spectrumIfSwitch->Select(0);
        blocks_->widebandSpectrumSwitch->Select(1);
    }
    RefreshMainDisplay();
    return 1;
}

// ---- Spectrum queues ----

int CTolvaneDspLocal::SetMainSpectrumCallback(SpectrumCallback callback, void* user) {
    if (blocks_ == nullptr) return 0;
    blocks_->mainQueue->SetCallback(callback, user);
    return 1;
}

int CTolvaneDspLocal::SetSecSpectrumCallback(SpectrumCallback callback, void* user) {
    if (blocks_ == nullptr) return 0;
    blocks_->passbandQueue->SetCallback(callback, user);
    return 1;
}

int CTolvaneDspLocal::LockMainSpectrum() {
    if (blocks_ == nullptr) return 0;
    blocks_->mainQueue->Lock();
    return 1;
}

int CTolvaneDspLocal::UnlockMainSpectrum() {
    if (blocks_ == nullptr) return 0;
    blocks_->mainQueue->Unlock();
    return 1;
}

int CTolvaneDspLocal::LockSecSpectrum() {
    if (blocks_ == nullptr) return 0;
    blocks_->passbandQueue->Lock();
    return 1;
}

int CTolvaneDspLocal::UnlockSecSpectrum() {
    if (blocks_ == nullptr) return 0;
    blocks_->passbandQueue->Unlock();
    return 1;
}

double CTolvaneDspLocal::GetMainSpectrumRate() {
    return blocks_ != nullptr ? blocks_->mainQueue->GetRateKHz() : 0.0;
}

double CTolvaneDspLocal::GetSecSpectrumRate() {
    return blocks_ != nullptr ? blocks_->passbandQueue->GetRateKHz() : 0.0;
}

// The point count is the remote controller's; here the queue's frame is size x blocks.
int CTolvaneDspLocal::SetMainFFTSize(int size, int blocks, int) {
    return blocks_ != nullptr ? blocks_->mainQueue->SetFFTSize(size, blocks) : 0;
}

int CTolvaneDspLocal::SetSecFFTSize(int size, int blocks) {
    return blocks_ != nullptr ? blocks_->passbandQueue->SetFFTSize(size, blocks) : 0;
}

int CTolvaneDspLocal::SetMainSpectrumZoom(int z) {
    if (blocks_ == nullptr || !dsptables::InRange(z, CLocalChainBlocks::kZoomDecimators + 1)) {
        return 0;
    }
    // Position 8 - z enters the zoom cascade z stages before its end.
    blocks_->zoomSwitch->Select(CLocalChainBlocks::kZoomDecimators - z);
    zoomFactor_ = 1 << z;
    return 1;
}

int CTolvaneDspLocal::SetMainSpectrumInterval(double seconds) {
    return blocks_ != nullptr && blocks_->mainQueue->SetInterval(seconds) ? 1 : 0;
}

int CTolvaneDspLocal::SetMainSpectrumRatio(double ratio) {
    if (blocks_ == nullptr) return 0;
    blocks_->mainQueue->SetIncrement(ratio);
    return 1;
}

int CTolvaneDspLocal::SetSecSpectrumInterval(double seconds) {
    return blocks_ != nullptr && blocks_->passbandQueue->SetInterval(seconds) ? 1 : 0;
}

int CTolvaneDspLocal::SetMainAveraging(int a) {
    if (blocks_ == nullptr) return 0;
    blocks_->mainQueue->SetAveraging(dsptables::AveragingFactor(a));
    return 1;
}

int CTolvaneDspLocal::SetSecAveraging(int a) {
    if (blocks_ == nullptr) return 0;
    blocks_->passbandQueue->SetAveraging(dsptables::AveragingFactor(a));
    return 1;
}

double CTolvaneDspLocal::GetMainSpectrumInterval() {
    return blocks_ != nullptr ? blocks_->mainQueue->GetInterval() : 0.0;
}

double CTolvaneDspLocal::GetSecSpectrumInterval() {
    return blocks_ != nullptr ? blocks_->passbandQueue->GetInterval() : 0.0;
}

double CTolvaneDspLocal::GetMainSpectrumRatio() {
    return blocks_ != nullptr ? blocks_->mainQueue->GetIncrement() : 0.0;
}

double CTolvaneDspLocal::GetSecSpectrumRatio() {
    return blocks_ != nullptr ? blocks_->passbandQueue->GetIncrement() : 0.0;
}

// ---- Stream delay ----

int CTolvaneDspLocal::SetStreamDelayEnable(int on) {
    if (blocks_ == nullptr) return 0;
    int seconds = 0;
    if (on != 0) {
        const std::optional<int> delay = dsptables::StreamDelaySeconds(GetSettings()->StrDelayIdx);
        if (!delay) return 0;
        seconds = *delay;
    }
    blocks_->delay->SetDelay(seconds);  // takes the chain lock
    return 1;
}

int CTolvaneDspLocal::SetStreamDelayIndex(int index) {
    if (!dsptables::StreamDelaySeconds(index)) return 0;
    GetSettings()->StrDelayIdx = index;
    return 1;
}

// ---- Recorder ----

std::uint64_t CTolvaneDspLocal::GetRecordedBytes() {
    return blocks_ != nullptr ? blocks_->recorder->GetDataBytes() : 0;
}

std::filesystem::path CTolvaneDspLocal::GetRecordFolder() {
    return blocks_ != nullptr ? blocks_->recorder->GetFolder() : std::filesystem::path();
}

std::filesystem::path CTolvaneDspLocal::GetRecordFileName() {
    return blocks_ != nullptr ? blocks_->recorder->GetFileName() : std::filesystem::path();
}

int CTolvaneDspLocal::SetRecordBits(int bits) {
    return blocks_ != nullptr ? blocks_->recorder->SetBits(bits) : 0;
}

int CTolvaneDspLocal::SetRecordFileTime(std::int64_t seconds) {
    if (blocks_ == nullptr) return 0;
    blocks_->recorder->SetFileTime(seconds);
    return 1;
}

std::uint64_t CTolvaneDspLocal::GetRecordFileLimit() {
    return blocks_ != nullptr ? blocks_->recorder->GetFileLimit() : 0;
}

// Starting or stopping a recording, and every change of playback, puts the input shifter
// back to 0 Hz.
int CTolvaneDspLocal::StopRecording() {
    if (blocks_ == nullptr) return 0;
    blocks_->recorder->Stop();
    SetInputShift(0);
    return 1;
}

int CTolvaneDspLocal::SetRecordingEndedCallback(CDspRecorder::EndedCallback callback) {
    if (blocks_ == nullptr) return 0;
    blocks_->recorder->SetEndedCallback(std::move(callback));
    return 1;
}

int CTolvaneDspLocal::StartRecording(const std::filesystem::path& path) {
    if (blocks_ == nullptr) return 0;
    const int result = blocks_->recorder->Start(path);
    SetInputShift(0);
    return result;
}

// ---- Playback ----

int CTolvaneDspLocal::ClosePlayback() {
    if (blocks_ == nullptr) return 0;
    SetInputShift(0);
    return input_->ClosePlayback();
}

int CTolvaneDspLocal::OpenPlayback(const std::filesystem::path& path) {
    if (blocks_ == nullptr || input_->OpenPlayback(path, GetSettings()) == 0) return 0;
    // The recording's receiver state is in the settings now, its converter offset and front
    // end with it.
    UpdateAgcCalibration();
    if (CSMeterView* meter = GetSMeter(); meter != nullptr) {
        meter->SetConverterScale(GetSettings()->ConverterOffset != 0 ? 1 : 0);
    }
    return 1;
}

int CTolvaneDspLocal::StopPlayback() {
    if (blocks_ == nullptr) return 0;
    input_->StopPlayback();
    SetInputShift(0);
    return 1;
}

int CTolvaneDspLocal::StartPlayback() {
    if (blocks_ == nullptr || input_->StartPlayback() == 0) return 0;
    SetInputShift(0);
    return 1;
}
