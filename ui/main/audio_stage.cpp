/*
 * Forwards the demodulator's audio settings to the local output chain, doing nothing while the
 * chain pointer is null. Volume and noise-reduction changes are made under the DSP element's own
 * lock, because the audio thread reads them per block. Stopping, latency, resampling and
 * playback-clock settings touch the wave outputs without any lock. The cable output is used only
 * when the chain reports a cable and the cable output object exists.
 */
#include "ui/main/audio_stage.h"

#include "engine/control/local/tolvane_out_local.h"
#include "engine/dsp/framework/critical_section.h"

namespace ui::mainwnd {

namespace {
// Volume changes take the chain's lock: the audio thread reads the gain per block.
template <class F>
void WithVolume(CDspVolumeCtl* v, F f) {
    // A missing volume control is skipped without error.
    if (v == nullptr) return;
    // The lock is held across the whole call of f and released when hold leaves scope.
    CDspLockGuard hold(v->GetLock());
    f(*v);
}
}  // namespace

void LocalAudioStage::SetMainVolume(double db) {
    if (out_ != nullptr) WithVolume(out_->GetVolume(), [db](CDspVolumeCtl& v) { v.SetVolume(db); });
}
void LocalAudioStage::SetCableVolume(double db) {
    if (out_ != nullptr)
        WithVolume(out_->GetVolumeCable(), [db](CDspVolumeCtl& v) { v.SetVolume(db); });
}
void LocalAudioStage::SetMainMuted(bool muted) {
    if (out_ != nullptr)
        WithVolume(out_->GetVolume(), [muted](CDspVolumeCtl& v) { v.SetMuted(muted ? 1 : 0); });
}
void LocalAudioStage::RestartFadeIn() {
    if (out_ == nullptr) return;
    // Each control is locked separately, so the two fade-ins do not start under one lock.
    WithVolume(out_->GetVolume(), [](CDspVolumeCtl& v) { v.StartFadeIn(); });
    WithVolume(out_->GetVolumeCable(), [](CDspVolumeCtl& v) { v.StartFadeIn(); });
}
void LocalAudioStage::SetNoiseReduction(bool on) {
    // Both the chain and its switch must exist before the switch's lock is taken.
    if (out_ == nullptr || out_->GetNoiseReductionSwitch() == nullptr) return;
    CDspLockGuard hold(out_->GetNoiseReductionSwitch()->GetLock());
    out_->GetNoiseReductionSwitch()->Select(on ? 1 : 0);
}
void LocalAudioStage::SetNoiseReductionLevel(double level) {
    if (out_ == nullptr || out_->GetNoiseReduction() == nullptr) return;
    CDspLockGuard hold(out_->GetNoiseReduction()->GetLock());
    out_->GetNoiseReduction()->SetLevel(level);
}
void LocalAudioStage::ResetNoiseReducer() {
    if (out_ == nullptr || out_->GetNoiseReduction() == nullptr) return;
    CDspLockGuard hold(out_->GetNoiseReduction()->GetLock());
    out_->GetNoiseReduction()->Reset();
}
void LocalAudioStage::StopSound() {
    if (out_ == nullptr) return;
    // Outside the chain's lock: stopping joins the device thread, which may wait for it.
    if (out_->GetWaveOut() != nullptr) out_->GetWaveOut()->Stop();
    // The cable output stops only when the chain reports a cable.
    if (out_->HasCable() != 0 && out_->GetWaveOutCable() != nullptr)
        out_->GetWaveOutCable()->Stop();
}

void LocalAudioStage::SetPlaybackClock(bool on) {
    if (out_ == nullptr) return;
    // With a cable, the cable output gets on and the main output 0; without one, the main output
    // gets on. Off gives 0 to both.
    CWaveOut* carrier = HasCable() ? out_->GetWaveOutCable() : out_->GetWaveOut();
    for (CWaveOut* w : {out_->GetWaveOut(), out_->GetWaveOutCable()})
        if (w != nullptr) w->SetListenerEnabled(on && w == carrier ? 1 : 0);
}

void LocalAudioStage::SetAdaptiveResampling(bool on) {
    // Only the main output gets adaptive resampling.
    if (out_ != nullptr && out_->GetWaveOut() != nullptr) out_->GetWaveOut()->SetAdaptive(on ? 1 : 0);
}

void LocalAudioStage::SetLatency(int buffers) {
    if (out_ == nullptr) return;
    if (out_->GetWaveOut() != nullptr) out_->GetWaveOut()->SetLatency(buffers);
    if (out_->HasCable() != 0 && out_->GetWaveOutCable() != nullptr) out_->GetWaveOutCable()->SetLatency(buffers);
}

// True only when the chain reports a cable and its output object exists.
bool LocalAudioStage::HasCable() const {
    return out_ != nullptr && out_->HasCable() != 0 && out_->GetWaveOutCable() != nullptr;
}

}  // namespace ui::mainwnd
