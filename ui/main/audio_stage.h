#pragma once
// What the demodulator controls drive in the output stage: the main and virtual-cable volume
// controls, the noise-reduction switch and level, and the two sound outputs. The receiver's
// stage is LocalAudioStage; tests record the calls instead.

class CTolvaneOutLocal;

namespace ui::mainwnd {

class AudioStage {
public:
    virtual ~AudioStage() = default;
    // Gains in dB relative to full scale.
    virtual void SetMainVolume(double db) = 0;
    virtual void SetCableVolume(double db) = 0;
    // Mutes the main volume control only; the cable copy keeps playing.
    virtual void SetMainMuted(bool muted) = 0;
    // Both volume controls start their fade-in again.
    virtual void RestartFadeIn() = 0;
    // The noise reducer in (true) or out of the audio path.
    virtual void SetNoiseReduction(bool on) = 0;
    // Level 0..1 of the LMS noise reducer.
    virtual void SetNoiseReductionLevel(double level) = 0;
    virtual void ResetNoiseReducer() = 0;
    // Both sound outputs stop (they restart with the next block at the new rate).
    virtual void StopSound() = 0;
    // on: the sound output that carries the audio (the cable copy when there is one, else
    // the main one) paces a playback with its played buffers; off: neither does.
    virtual void SetPlaybackClock(bool on) = 0;
    // The main output follows the receiver's clock by resampling (on) or plays at its fixed
    // ratio (off).
    virtual void SetAdaptiveResampling(bool on) = 0;
    // Whether the cable copy exists.
    virtual bool HasCable() const = 0;
    // Sound output latency in buffers, of both outputs.
    virtual void SetLatency(int buffers) { (void)buffers; }
};

// The receiver program's output stage; every call does nothing before its chain is built.
class LocalAudioStage : public AudioStage {
public:
    explicit LocalAudioStage(CTolvaneOutLocal* out) : out_(out) {}
    void SetMainVolume(double db) override;
    void SetCableVolume(double db) override;
    void SetMainMuted(bool muted) override;
    void RestartFadeIn() override;
    void SetNoiseReduction(bool on) override;
    void SetNoiseReductionLevel(double level) override;
    void ResetNoiseReducer() override;
    void StopSound() override;
    void SetPlaybackClock(bool on) override;
    void SetAdaptiveResampling(bool on) override;
    bool HasCable() const override;
    void SetLatency(int buffers) override;

private:
    CTolvaneOutLocal* out_;
};

}  // namespace ui::mainwnd
