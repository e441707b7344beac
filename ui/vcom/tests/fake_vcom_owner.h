/*
 * FakeVComOwner stands in for the VComOwner the port drives. Its getters hand back public fields
 * that a test fills before feeding frames, and its operations append one line each to calls.
 * Status() returns the status field by reference, so values the port stores there, such as an AGC
 * entry, can be checked afterwards. Tests compare calls with an expected list, so both the order
 * of the operations and their exact text matter.
 */
#pragma once

// A main window in a known state for the control port's tests: every operation is logged
// as one line of text, and the values it reports are plain fields.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "ui/vcom/vcom_owner.h"

namespace ui::vcom::testing {

class FakeVComOwner : public VComOwner {
public:
    CStatus status;
    // Read back by GetTunedFrequency and replaced only by an accepted TuneTo; the default is the
    // 7055000 Hz that the frequency read case expects.
    int tunedHz = 7055000;
    double lowestKhz = 0.0;     // TuneTo refuses outside [lowestKhz, highestKhz]
    double highestKhz = 40000.0;
    bool squelch = false;
    double levelDbm = -73.0;
    // Returned by StartRecording; a nonzero value also marks status.Recording.
    int recordingResult = 1;
    int sampleRateResult = 1;  // 0: the rate's configuration failed
    // RecordingsFolder returns this, and the recording tests point it at a fresh temporary
    // directory.
    std::string recordings;  // folder
    std::uint32_t libraryVersion = 0x00020005;
    // Empty by default, which ReceiverRecord reports as no receiver.
    std::optional<std::array<std::uint8_t, 12>> record;
    std::vector<std::string> calls;

    CStatus& Status() override { return status; }
    int GetTunedFrequency() override { return tunedHz; }
    int TuneTo(double kHz) override;
    // These three take no argument, so each line shows the value the port already wrote into
    // status before calling.
    void SetDemodMode() override { Log("SetDemodMode " + std::to_string(status.DemIdx)); }
    void UpdateCwReverse() override { Log("UpdateCwReverse " + std::to_string(status.CwReverse)); }
    void UpdateRttyReverse() override { Log("UpdateRttyReverse " + std::to_string(status.RttyReverse)); }
    void SetAttenuator(int index) override;
    void SetPreampAndDither(int preamp, int dither) override;
    void SetAgcMode(int agc) override { Log("SetAgcMode " + std::to_string(agc)); }
    // Logged before the result is returned, so a failing rate still shows up in calls.
    int SetSampleRate(int rateIndex) override {
        Log("SetSampleRate " + std::to_string(rateIndex));
        return sampleRateResult;
    }
    bool GetSquelch() override { return squelch; }
    double GetSignalLevel() override { return levelDbm; }
    int StartRecording(const std::string& path) override;
    void StopRecordAndPlay() override { Log("StopRecordAndPlay"); }
    std::string RecordingsFolder() override { return recordings; }
    void SetPassbandEdges(int bwIndex, int a, int b, int rangeHz) override;
    void SetAudioOn(int on) override { Log("SetAudioOn " + std::to_string(on)); }
    void SetNoiseBlankerType(int type) override { Log("SetNoiseBlankerType " + std::to_string(type)); }
    void SetNoiseBlankerOn(int on) override { Log("SetNoiseBlankerOn " + std::to_string(on)); }
    void SetNoiseReductionOn(int on) override { Log("SetNoiseReductionOn " + std::to_string(on)); }
    void SetAutoNotch(int on) override { Log("SetAutoNotch " + std::to_string(on)); }
    void SetCwPeak(int on) override { Log("SetCwPeak " + std::to_string(on)); }
    void ApplyVolumeSlider(double p) override { LogValue("ApplyVolumeSlider", p); }
    void ApplyNoiseBlanker(double p) override { LogValue("ApplyNoiseBlanker", p); }
    void ApplyNoiseRed(double p) override { LogValue("ApplyNoiseRed", p); }
    void ApplyAutoNotch(double p) override { LogValue("ApplyAutoNotch", p); }
    void ApplyCwPeak(double p) override { LogValue("ApplyCwPeak", p); }
    std::uint32_t LibraryVersion() override { return libraryVersion; }
    std::optional<std::array<std::uint8_t, 12>> ReceiverRecord() override { return record; }

private:
    // Every logged operation lands here in call order.
    void Log(std::string line) { calls.push_back(std::move(line)); }
    void LogValue(const char* name, double v);
};

}  // namespace ui::vcom::testing
