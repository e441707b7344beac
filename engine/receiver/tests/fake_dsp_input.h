// A chain head for tests: a CDspInput that logs every operation with its arguments, answers
// with values the test sets, owns the chain's lock and pushes the samples a test gives it
// down the chain as an acquisition thread would. Suites of the controllers and the command
// table build their chains on it. The flags a delivering thread reads are atomics; the other
// answers are set by the test before the calls that read them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/receiver/dsp_input.h"
#include "testsupport/call_log.h"
#include "primitives/copy.h"

class CFakeDspInput : public CDspInput {
public:
    // Complex doubles in blocks of `blockLength` at `rateKHz`.
    explicit CFakeDspInput(int blockLength = 1024, double rateKHz = 125.0)
        : CDspInput(kDspType64fc, 0, blockLength), rateKHz(rateKHz) {}

    // ---- Answers (set them before the call) ----
    double rateKHz;
    int startResult = 1;
    std::atomic<int> running{0};
    int centerFrequencyHz = 0;
    int sampleRateHz = 0;
    int spanLowHz = 0;
    int spanHighHz = 0;
    int eepromResult = 1;
    EepromBlock eeprom{};
    int fpgaResult = 0;
    std::string bitstreamFileError;  // BitstreamFileError's answer
    // ClampFrequency stores its result here and returns it; 0..maxHz without a converter.
    int centerFreqHz = 0;
    int maxHz = 40000000;
    int inRange = 1;
    std::atomic<int> overload{0};
    double adcClockKHz = 80000.0;
    int playbackResult = 1;  // SetPlaybackLoop, SeekPlayback, OpenPlayback, StartPlayback
    std::int64_t playbackLength = 0;
    std::int64_t playbackPosition = 0;
    std::filesystem::path playbackFileName;
    int playbackFileChanged = 0;
    CDspRecorder* recorder = nullptr;
    double preBufferSeconds = 0.0;
    std::atomic<int> held{0};

    CCallLog log;

    // ---- Block ----
    CCriticalSection* GetLock() const override { return &lock_; }
    int GetOutputType() const override { return kDspType64fc; }
    double GetOutputSampleRate() const override { return rateKHz; }
    void ProcessBlock(void* output, void* input, int count) override {
        vspCopy_64fc(static_cast<const Vsp64fc*>(input), static_cast<Vsp64fc*>(output), count);
    }
    const char* GetName() const override { return "CFakeDspInput"; }

    // Writes `count` samples into the input buffer under the chain lock, running the chain
    // at each full block.
    void Push(const Vsp64fc* x, std::size_t count) {
        CDspLockGuard hold(&lock_);
        CDspDataBuffer& in = InputBuffer();
        while (count > 0) {
            const int k = in.GetFreeCount(static_cast<int>(std::min<std::size_t>(count, 1 << 20)));
            vspCopy_64fc(x, static_cast<Vsp64fc*>(in.AdvanceWrite(k)), k);
            x += k;
            count -= static_cast<std::size_t>(k);
            if (in.IsFull()) Consume();
        }
    }
    // Announces rateKHz down the chain, as a start does.
    void AnnounceRate() { SetSampleRate(rateKHz); }

    // ---- Operations ----
    int Start(const std::string& argument) override {
        log.Add("Start", argument);
        if (startResult != 0) running = 1;
        return startResult;
    }
    int Stop() override {
        log.Add("Stop");
        running = 0;
        return 1;
    }
    int IsRunning() override { return running; }
    int GetCenterFrequency() override { return centerFrequencyHz; }
    int GetSampleRate() override { return sampleRateHz; }
    int GetSpan(int& lowHz, int& highHz) override {
        lowHz = spanLowHz;
        highHz = spanHighHz;
        return highHz;
    }
    int ReadEeprom(EepromBlock& block) override {
        log.Add("ReadEeprom");
        block = eeprom;
        return eepromResult;
    }
    int ConfigureFpga(int rateIndex) override {
        log.Add("ConfigureFpga", rateIndex);
        return fpgaResult;
    }
    std::string BitstreamFileError() override { return bitstreamFileError; }
    int ApplyFrequency() override {
        log.Add("ApplyFrequency");
        return 1;
    }
    int ClampFrequency(int hz) override {
        log.Add("ClampFrequency", hz);
        centerFreqHz = std::clamp(hz, 0, maxHz);
        return centerFreqHz;
    }
    int IsFrequencyInRange(int hz) override {
        log.Add("IsFrequencyInRange", hz);
        return inRange;
    }
    int SetAdcFlags(int preamplifier, int dither) override {
        log.Add("SetAdcFlags", preamplifier, dither);
        return 1;
    }
    int SetAttenuator(int index) override {
        log.Add("SetAttenuator", index);
        return 1;
    }
    int SetPreselector(int on) override {
        log.Add("SetPreselector", on);
        return 1;
    }
    int GetOverload() override { return overload; }
    int ResetOverload() override {
        log.Add("ResetOverload");
        overload = 0;
        return 1;
    }
    int SetInputValue(int value) override {
        log.Add("SetInputValue", value);
        return 1;
    }
    double GetAdcClockKHz() override { return adcClockKHz; }
    double GetAdcClockRatio() override { return adcClockKHz * 1.25e-5; }
    int SetAdcClock(double kHz) override {
        log.Add("SetAdcClock", kHz);
        adcClockKHz = kHz;
        return 1;
    }
    int ResetAdcClock() override {
        log.Add("ResetAdcClock");
        adcClockKHz = 80000.0;
        return 1;
    }
    int SetPlaybackLoop(std::int64_t startBytes, std::int64_t endBytes) override {
        log.Add("SetPlaybackLoop", startBytes, endBytes);
        return playbackResult;
    }
    int SeekPlayback(std::int64_t positionBytes) override {
        log.Add("SeekPlayback", positionBytes);
        return playbackResult;
    }
    std::int64_t GetPlaybackLength() override { return playbackLength; }
    std::int64_t GetPlaybackPosition() override { return playbackPosition; }
    int OpenPlayback(const std::filesystem::path& path, CStatus* settings) override {
        log.Add("OpenPlayback", path, settings);
        return playbackResult;
    }
    int ClosePlayback() override {
        log.Add("ClosePlayback");
        return 1;
    }
    int StartPlayback() override {
        log.Add("StartPlayback");
        return playbackResult;
    }
    int StopPlayback() override {
        log.Add("StopPlayback");
        return 1;
    }
    std::filesystem::path GetPlaybackFileName() override { return playbackFileName; }
    int GetPlaybackFileChanged() override { return playbackFileChanged; }
    int SetPlaybackFileChanged(int changed) override {
        log.Add("SetPlaybackFileChanged", changed);
        playbackFileChanged = changed;
        return 1;
    }
    int SetRecorder(CDspRecorder* r) override {
        log.Add("SetRecorder", r);
        recorder = r;
        return 1;
    }
    int SetPlaybackPreBuffer(double seconds) override {
        log.Add("SetPlaybackPreBuffer", seconds);
        preBufferSeconds = seconds;
        return 1;
    }
    void Lock() override {
        log.Add("Lock");
        held = 1;
        lock_.lock();
    }
    void Unlock() override {
        log.Add("Unlock");
        lock_.unlock();
        held = 0;
    }

private:
    mutable CCriticalSection lock_;
};
