#pragma once

// The main window's operations that the serial control port calls. The main window
// implements this interface; tests use a fake in known states. Every call comes on the GUI
// thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class CStatus;

namespace ui::vcom {

class VComOwner {
public:
    virtual ~VComOwner() = default;

    // The program's settings record: DemIdx, CwReverse, RttyReverse, AttenuatorIdx,
    // AdcPreamp, AdcDither, DemAgcIdx, FileMode and Recording are read and written here.
    virtual CStatus& Status() = 0;

    virtual int GetTunedFrequency() = 0;  // Hz
    // 1 when tuned, 0 when the frequency is refused (outside what the receiver and the
    // selected down-converter cover).
    virtual int TuneTo(double kHz) = 0;
    // Applies Status().DemIdx as if its mode button had been pressed.
    virtual void SetDemodMode() = 0;
    // Apply the reverse flag just changed in the record (and its caption).
    virtual void UpdateCwReverse() = 0;
    virtual void UpdateRttyReverse() = 0;

    virtual void SetAttenuator(int index) = 0;  // 0..3: 0, 10, 20, 30 dB
    virtual void SetPreampAndDither(int preamp, int dither) = 0;
    virtual void SetAgcMode(int agc) = 0;     // the AGC button: 0 fast, 1 medium, 2 slow, 3 off
    // 0..4: 125 .. 2000 kS/s. 1 when that rate's configuration loaded, 0 when it failed.
    virtual int SetSampleRate(int rateIndex) = 0;

    virtual bool GetSquelch() = 0;           // squelch switched on at the S-meter
    virtual double GetSignalLevel() = 0;     // dBm, calibrated

    // Starts a recording into path (a file name in the recordings folder); 1 when started.
    // A recording that cannot start shows nothing: the request is answered at once.
    virtual int StartRecording(const std::string& path) = 0;
    virtual void StopRecordAndPlay() = 0;
    virtual std::string RecordingsFolder() = 0;

    // Presses bandwidth button bwIndex and sets the passband from the audio edges a and b
    // (USB, LSB: low and high edge in Hz) or the width a and centre b (other modes), over a
    // span of rangeHz; see PassbandEdgeFractions.
    virtual void SetPassbandEdges(int bwIndex, int a, int b, int rangeHz) = 0;

    virtual void SetAudioOn(int on) = 0;
    virtual void SetNoiseBlankerType(int type) = 0;  // 0..2
    virtual void SetNoiseBlankerOn(int on) = 0;
    virtual void SetNoiseReductionOn(int on) = 0;
    virtual void SetAutoNotch(int on) = 0;
    virtual void SetCwPeak(int on) = 0;
    // Move the slider to position and apply it, as the user's drag would.
    virtual void ApplyVolumeSlider(double position) = 0;      // -500..0
    virtual void ApplyNoiseBlanker(double position) = 0;      // -200..-50
    virtual void ApplyNoiseRed(double position) = 0;          // 100..200
    virtual void ApplyAutoNotch(double position) = 0;         // -3.0..-0.2
    virtual void ApplyCwPeak(double position) = 0;            // -4.0..-1.0

    // The receiver library's version: major in the high 16 bits, minor in the low ones.
    virtual std::uint32_t LibraryVersion() = 0;
    // The receiver's 12-byte record from its EEPROM (address 8); nothing without a receiver.
    virtual std::optional<std::array<std::uint8_t, 12>> ReceiverRecord() = 0;
};

}  // namespace ui::vcom
