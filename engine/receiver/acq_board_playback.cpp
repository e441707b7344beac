// The board's playback side: the player's blocks into the chain, and what the board tells
// of the recording it plays (or the one being recorded).
#include "engine/receiver/acq_board.h"

#include <algorithm>

#include "engine/control/status.h"
#include "engine/receiver/dsp_recorder.h"

void CAcqBoard::OnPlayedBlock(const std::complex<double>* samples, int count, bool overload) {
    // The player's consumer waits out holds (nothing is lost), but gives up once playback
    // is being stopped: the stop joins this thread, perhaps while holding the lock.
    if (!AcquireForDelivery([&] { return playbackStopping_.load(std::memory_order_acquire); })) return;
    if (overload) overload_.store(true, std::memory_order_relaxed);
    PushSamples(samples, count);
    lock_.unlock();
}

int CAcqBoard::OpenPlayback(const std::filesystem::path& path, CStatus* settings) {
    if (!settings) settings = settings_;
    if (!playback_.Open(path, settings)) return 0;
    AnnounceRate();
    return 1;
}

int CAcqBoard::ClosePlayback() {
    playbackStopping_.store(true, std::memory_order_release);
    playback_.Close();
    playbackStopping_.store(false, std::memory_order_release);
    return 1;
}

int CAcqBoard::StartPlayback() {
    AnnounceRate();
    return playback_.Start();
}

// A stop of playback leaves the board not streaming: a receiver stream still running beside
// the player (started and never stopped) is stopped with it, rather than left pushing into
// the chain, or left running unseen once the flag is down.
int CAcqBoard::StopPlayback() {
    playbackStopping_.store(true, std::memory_order_release);
    playback_.Stop();
    playbackStopping_.store(false, std::memory_order_release);
    if (streaming_.load(std::memory_order_acquire)) Stop();
    return 1;
}

int CAcqBoard::SetPlaybackLoop(std::int64_t startBytes, std::int64_t endBytes) {
    return playback_.SetLoop(startBytes, endBytes);
}

int CAcqBoard::SeekPlayback(std::int64_t positionBytes) { return playback_.Seek(positionBytes); }

int CAcqBoard::GetPlaybackFileChanged() {
    if (!playback_.GetFileChanged()) return 0;
    if (settings_) CopyRecordingSettings(playback_.GetInfo(), *settings_, false);
    return 1;
}

int CAcqBoard::SetPlaybackFileChanged(int changed) {
    playback_.SetFileChanged(changed);
    return 1;
}

int CAcqBoard::SetPlaybackPreBuffer(double seconds) {
    playback_.SetPreBuffer(seconds);
    return 1;
}

bool CAcqBoard::FileSourceActive() const {
    return settings_ && (settings_->PlaybackOpen || settings_->Playing || settings_->Recording);
}

int CAcqBoard::GetCenterFrequency() {
    if (settings_ && settings_->Recording) {
        // The receiver stays on the recording's centre; the settings' centre is where the
        // window shows the band, which the input shifter moves there digitally.
        if (const CDspRecorder* recorder = recorder_.load(std::memory_order_acquire)) {
            return recorder->GetCenterFrequency();
        }
        return settings_->CenterFreq;
    }
    return playback_.GetFileName().empty() ? 0 : playback_.GetInfo().centerFreqHz;
}

int CAcqBoard::GetSampleRate() {
    if (settings_ && settings_->Recording) {
        const int index = std::clamp(settings_->DdcSamplingRateIdx, 0, kAcqRateCount - 1);
        return static_cast<int>(kAcqRatesKsps[static_cast<std::size_t>(index)] * 1000.0);
    }
    return playback_.GetFileName().empty() ? 0 : static_cast<int>(playback_.GetInfo().RateHz());
}

int CAcqBoard::GetSpan(int& lowHz, int& highHz) {
    // In 64 bits: the edges of a band centred near either end of the int range lie beyond it.
    const std::int64_t centre = GetCenterFrequency();
    const std::int64_t half = static_cast<std::int64_t>(0.8 * GetSampleRate()) / 2;
    lowHz = ClampHzToInt(centre - half);
    highHz = ClampHzToInt(centre + half);
    return highHz;
}

int CAcqBoard::IsFrequencyInRange(int hz) {
    if (!FileSourceActive()) {
        const std::int64_t r = ReceiverHz(hz);
        return r >= 0 && r <= kAcqMaxReceiverHz ? 1 : 0;
    }
    const double centre = GetCenterFrequency();
    const double rate = GetSampleRate();
    const auto low = static_cast<std::int64_t>(centre - 0.4 * rate);
    const auto high = static_cast<std::int64_t>(centre + 0.4 * rate);
    return hz >= low && hz <= high ? 1 : 0;
}

