// Recording fakes of the controller interface, the user-interface views and the output stage,
// for suites that drive or are driven by a DSP controller (command table, output stage,
// windows). Each logs every call with its arguments (see call_log.h) and answers with values
// the test sets. The controller fake runs the base bodies of AttachOutput and SetFrequency
// after logging them, on the input and output block the test gives it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/control/tolvane_dsp.h"
#include "engine/control/tolvane_out.h"
#include "engine/control/ui_views.h"
#include "engine/dsp/framework/dsp_block.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/notifier.h"
#include "engine/receiver/tests/call_log.h"

// Each override either logs its call and answers from a field, or only answers from a field (the
// getters, which are never logged). AttachOutput and SetFrequency also run the CTolvaneDsp bodies,
// and return whatever those bodies return rather than result.
class CFakeTolvaneDsp : public CTolvaneDsp {
public:
    // settings goes to CTolvaneDsp. input and output default to null and are handed back unchanged
    // by GetInput and GetOutput, so a test whose base bodies need a real chain must supply both.
    explicit CFakeTolvaneDsp(CStatus* settings = nullptr, CDspInput* input = nullptr,
                             CDsp* output = nullptr)
        : CTolvaneDsp(settings), input(input), output(output) {}

    // ---- The chain the base bodies work on ----
    CDspInput* input;
    // Neither pointer is owned here. Nothing in this fake deletes them, so the test keeps them
    // alive for the fake's lifetime.
    CDsp* output;

    // ---- Answers ----
    int result = 1;  // of every operation returning int that has no field of its own
    // Each getter below returns its field as it stands at the call, so a test changes what the
    // controller sees by assigning the field between calls.
    double signalLevelDb = -130.0;
    // StartInput logs its argument and answers with this, not with result, so a test can make only
    // the start answer differently.
    int startInputResult = 1;
    double mainSpectrumPeriod = 0.032768;
    double secSpectrumPeriod = 0.049;
    double noiseFloor = 1e-10;
    // The answer of SetSampleRate, which is 0 here while result is 1. A test that needs both the
    // same must set one of them.
    int sampleRateResult = 0;
    // Setters never write these fields. SetFrequencyOffset and SetInputShift only log, so
    // GetFrequencyOffset and GetInputShift keep returning these values until the test assigns
    // them.
    double frequencyOffsetHz = 0.0;
    int inputShiftHz = 0;
    double afcFrequency = 0.0;
    std::uint64_t recordedBytes = 0;
    // GetRecordFolder and GetRecordFileName return these paths by value. Both are empty until the
    // test sets them.
    std::filesystem::path recordFolder;
    std::filesystem::path recordFileName;
    std::uint64_t recordFileLimit = 0;
    double sMeterDbm = -200.0;
    double mainSpectrumRateKHz = 125.0;
    double secSpectrumRateKHz = 62.5;
    double mainSpectrumInterval = 1.0;
    double secSpectrumInterval = 1.0;
    double mainSpectrumRatio = 1.0;
    double secSpectrumRatio = 1.0;

    // Every logged call of this fake in call order, each entry holding the name and then the
    // arguments.
    CCallLog log;

    // The entry is added before the base body runs, so it is there whatever the base returns, and
    // any calls that body makes on this fake are logged after it.
    int AttachOutput(CTolvaneOut* out) override {
        log.Add("AttachOutput", out);
        return CTolvaneDsp::AttachOutput(out);
    }
    double GetSignalLevel() override { return signalLevelDb; }
    CDspInput* GetInput() override { return input; }
    CDsp* GetOutput() override { return output; }
    int StartInput(const std::string& argument) override {
        log.Add("StartInput", argument);
        return startInputResult;
    }
    double GetMainSpectrumPeriod() override { return mainSpectrumPeriod; }
    double GetSecSpectrumPeriod() override { return secSpectrumPeriod; }
    int KeepAlive() override { return Logged("KeepAlive"); }
    double GetNoiseFloor() override { return noiseFloor; }
    int SetAgcThreshold(double threshold) override { return Logged("SetAgcThreshold", threshold); }
    int SetMuteAbove(int on, int levelDbm) override { return Logged("SetMuteAbove", on, levelDbm); }
    int SetSquelch(int on, int levelDbm) override { return Logged("SetSquelch", on, levelDbm); }
    int SetAgcRiseTime(int ms) override { return Logged("SetAgcRiseTime", ms); }
    int ResetAgc() override { return Logged("ResetAgc"); }
    int SetAmPostAgc(int on) override { return Logged("SetAmPostAgc", on); }
    int SetAgcDrakeMode(int on) override { return Logged("SetAgcDrakeMode", on); }
    int SetAgcMode(int speed) override { return Logged("SetAgcMode", speed); }
    int SetSmeterMode(int mode) override { return Logged("SetSmeterMode", mode); }
    int SetNoiseBlanker(int blanker, int on) override { return Logged("SetNoiseBlanker", blanker, on); }
    int SetNoiseBlankerLevel(int level) override { return Logged("SetNoiseBlankerLevel", level); }
    // Logs directly rather than through Logged, because its answer is sampleRateResult rather than
    // result.
    int SetSampleRate(int rateIndex) override {
        log.Add("SetSampleRate", rateIndex);
        return sampleRateResult;
    }
    int SetFrequencyOffset(int hz) override { return Logged("SetFrequencyOffset", hz); }
    double GetFrequencyOffset() override { return frequencyOffsetHz; }
    int SetInputValue(int value) override { return Logged("SetInputValue", value); }
    int SetTuneMode(int mode) override { return Logged("SetTuneMode", mode); }
    // As with AttachOutput, the log entry comes first, and the base body's result is passed back.
    int SetFrequency(int hz) override {
        log.Add("SetFrequency", hz);
        return CTolvaneDsp::SetFrequency(hz);
    }
    int SetInputShift(int hz) override { return Logged("SetInputShift", hz); }
    int GetInputShift() override { return inputShiftHz; }
    int ResetDemodulator() override { return Logged("ResetDemodulator"); }
    double GetAfcFrequency() override { return afcFrequency; }
    int SetFmDeemphasis(int microseconds) override { return Logged("SetFmDeemphasis", microseconds); }
    std::uint64_t GetRecordedBytes() override { return recordedBytes; }
    std::filesystem::path GetRecordFolder() override { return recordFolder; }
    std::filesystem::path GetRecordFileName() override { return recordFileName; }
    int SetRecordBits(int bits) override { return Logged("SetRecordBits", bits); }
    int SetRecordFileTime(std::int64_t seconds) override { return Logged("SetRecordFileTime", seconds); }
    std::uint64_t GetRecordFileLimit() override { return recordFileLimit; }
    int RefreshMainDisplay() override { return Logged("RefreshMainDisplay"); }
    int RefreshSecDisplay() override { return Logged("RefreshSecDisplay"); }
    int SetNotchFrequency(double frequency) override { return Logged("SetNotchFrequency", frequency); }
    int SetNotchEnable(int on) override { return Logged("SetNotchEnable", on); }
    int SetNotchWidth(double width) override { return Logged("SetNotchWidth", width); }
    int SetCwPeak(int on) override { return Logged("SetCwPeak", on); }
    int SetCwPeakGain(double exponent) override { return Logged("SetCwPeakGain", exponent); }
    int SetAutoNotch(int on) override { return Logged("SetAutoNotch", on); }
    int SetAutoNotchGain(double exponent) override { return Logged("SetAutoNotchGain", exponent); }
    int SetDemodulator(int mode) override { return Logged("SetDemodulator", mode); }
    int SetAfcEnable(int on) override { return Logged("SetAfcEnable", on); }
    int SetPassband(double low, double high) override { return Logged("SetPassband", low, high); }
    int SetBandwidthIndex(int bandwidthIndex) override {
        return Logged("SetBandwidthIndex", bandwidthIndex);
    }
    int SetOutputShift(int hz, int realOutput) override { return Logged("SetOutputShift", hz, realOutput); }
    int SetModeShift(int mode) override { return Logged("SetModeShift", mode); }
    int UpdatePassband(int centreHz, int widthHz) override {
        return Logged("UpdatePassband", centreHz, widthHz);
    }
    int OnInputChanged() override { return Logged("OnInputChanged"); }
    int SetSpectrumSource(int source) override { return Logged("SetSpectrumSource", source); }
    int SetAmRejectEnable(int on) override { return Logged("SetAmRejectEnable", on); }
    int SetAmRejectLevel(double offset) override { return Logged("SetAmRejectLevel", offset); }
    int UpdateSMeter() override { return Logged("UpdateSMeter"); }
    double GetSMeterValue() override { return sMeterDbm; }
    int StopRecording() override { return Logged("StopRecording"); }
    int StartRecording(const std::filesystem::path& path) override {
        return Logged("StartRecording", path);
    }
    int ClosePlayback() override { return Logged("ClosePlayback"); }
    int OpenPlayback(const std::filesystem::path& path) override { return Logged("OpenPlayback", path); }
    int StopPlayback() override { return Logged("StopPlayback"); }
    int StartPlayback() override { return Logged("StartPlayback"); }
    // The callback is logged as an address, so a test can compare it with what a view's
    // GetSpectrumCallback gave.
    int SetMainSpectrumCallback(SpectrumCallback callback, void* user) override {
        return Logged("SetMainSpectrumCallback", reinterpret_cast<void*>(callback), user);
    }
    int SetSecSpectrumCallback(SpectrumCallback callback, void* user) override {
        return Logged("SetSecSpectrumCallback", reinterpret_cast<void*>(callback), user);
    }
    int LockMainSpectrum() override { return Logged("LockMainSpectrum"); }
    int UnlockMainSpectrum() override { return Logged("UnlockMainSpectrum"); }
    int LockSecSpectrum() override { return Logged("LockSecSpectrum"); }
    int UnlockSecSpectrum() override { return Logged("UnlockSecSpectrum"); }
    double GetMainSpectrumRate() override { return mainSpectrumRateKHz; }
    double GetSecSpectrumRate() override { return secSpectrumRateKHz; }
    int SetMainFFTSize(int size, int blocks, int points) override {
        return Logged("SetMainFFTSize", size, blocks, points);
    }
    int SetMainSpectrumZoom(int z) override { return Logged("SetMainSpectrumZoom", z); }
    int SetSecFFTSize(int size, int blocks) override { return Logged("SetSecFFTSize", size, blocks); }
    int SetMainSpectrumInterval(double seconds) override {
        return Logged("SetMainSpectrumInterval", seconds);
    }
    int SetMainSpectrumRatio(double ratio) override { return Logged("SetMainSpectrumRatio", ratio); }
    int SetSecSpectrumInterval(double seconds) override {
        return Logged("SetSecSpectrumInterval", seconds);
    }
    int SetMainAveraging(int a) override { return Logged("SetMainAveraging", a); }
    int SetSecAveraging(int a) override { return Logged("SetSecAveraging", a); }
    double GetMainSpectrumInterval() override { return mainSpectrumInterval; }
    double GetSecSpectrumInterval() override { return secSpectrumInterval; }
    double GetMainSpectrumRatio() override { return mainSpectrumRatio; }
    double GetSecSpectrumRatio() override { return secSpectrumRatio; }
    int SetStreamDelayEnable(int on) override { return Logged("SetStreamDelayEnable", on); }
    int SetStreamDelayIndex(int index) override { return Logged("SetStreamDelayIndex", index); }
    int UpdateLowPass(double low, double high) override { return Logged("UpdateLowPass", low, high); }

private:
    // Adds name and args to log, then answers with result, the one answer shared by every int
    // operation without a field of its own. Arguments are taken by const reference and passed to
    // CCallLog::Add as given.
    template <class... Args>
    int Logged(std::string_view name, const Args&... args) {
        log.Add(name, args...);
        return result;
    }
};

// ---- User-interface views ----

class CFakeDisplay2View : public CDisplay2View {
public:
    // Returned by GetSpectrumCallback. It is null until the test sets it, so a controller that
    // registers the view's callback registers null by default.
    SpectrumCallback callback = nullptr;
    // The last controller given to SetDsp. The call is also logged, so a test can check both the
    // order of attaches and which controller the view holds at the end.
    CTolvaneDsp* dsp = nullptr;
    CCallLog log;

    // Refresh, Reconfigure and UpdateFilterMarks only log their name, so their effect is seen only
    // as log entries.
    void Refresh() override { log.Add("Refresh"); }
    void Reconfigure() override { log.Add("Reconfigure"); }
    void UpdateFilterMarks() override { log.Add("UpdateFilterMarks"); }
    SpectrumCallback GetSpectrumCallback() override { return callback; }
    void SetDsp(CTolvaneDsp* d) override {
        log.Add("SetDsp", d);
        dsp = d;
    }
};

// Follows the same pattern as the main display fake. SetPassband, SetBandwidthText and
// SetAmRejection keep their arguments only in the log.
class CFakeDisplaySecView : public CDisplaySecView {
public:
    SpectrumCallback callback = nullptr;
    CTolvaneDsp* dsp = nullptr;
    CCallLog log;

    void UpdateScale() override { log.Add("UpdateScale"); }
    void Reconfigure() override { log.Add("Reconfigure"); }
    SpectrumCallback GetSpectrumCallback() override { return callback; }
    void SetDsp(CTolvaneDsp* d) override {
        log.Add("SetDsp", d);
        dsp = d;
    }
    void SetPassband(double low, double high) override { log.Add("SetPassband", low, high); }
    void SetBandwidthText(double widthHz) override { log.Add("SetBandwidthText", widthHz); }
    void SetAmRejection(int on) override { log.Add("SetAmRejection", on); }
};

class CFakeSMeterView : public CSMeterView {
public:
    double levelDbm = -200.0;
    CCallLog log;

    // All three arguments are logged, and level is also kept, so GetLevel returns the last level
    // set (-200 before any call).
    void SetLevel(int overload, int locked, double level) override {
        log.Add("SetLevel", overload, locked, level);
        levelDbm = level;
    }
    double GetLevel() override { return levelDbm; }
    void SetConverterScale(int on) override { log.Add("SetConverterScale", on); }
};

// Owns a fake of each view; messages go to a recording notifier.
class CFakeMainWndView : public CMainWndView {
public:
    // The view fakes are members, so the pointers the getters return stay valid as long as this
    // object and always reach the same fakes.
    CFakeDisplay2View mainDisplay;
    CFakeDisplaySecView secDisplay;
    CFakeSMeterView sMeter;
    // GetNotifier returns a reference to this recording notifier, so messages the controller sends
    // can be read back by the test.
    CRecordingNotifier notifier;
    // Holds only this window's own calls, SetAutoNotch and SetCwPeak. Each view keeps its own log.
    CCallLog log;

    CDisplay2View* GetMainDisplay() override { return &mainDisplay; }
    CDisplaySecView* GetSecDisplay() override { return &secDisplay; }
    CSMeterView* GetSMeter() override { return &sMeter; }
    CNotifier& GetNotifier() override { return notifier; }
    void SetAutoNotch(int on) override { log.Add("SetAutoNotch", on); }
    void SetCwPeak(int on) override { log.Add("SetCwPeak", on); }
};

// ---- Output stage ----

// Counts the blocks of the controller's output that reach it.
class CFakeOutputConsumer : public CDspConsumer {
public:
    // A consumer of type kDspType64fc with the given block length. The middle argument goes to
    // CDspConsumer as 0.
    explicit CFakeOutputConsumer(int blockLength) : CDspConsumer(kDspType64fc, 0, blockLength) {}

    int blocks = 0;

    // Rate changes are ignored, because this fake only counts blocks.
    void OnSampleRateChanged() override {}
    // The count goes up before the base Consume runs, so blocks counts every call whatever the
    // base body does with the block.
    void Consume() override {
        ++blocks;
        CDspConsumer::Consume();
    }
    const char* GetName() const override { return "CFakeOutputConsumer"; }
};

// An output stage whose consumer counts blocks (none when `hasConsumer` is false); logs the
// controllers attached to it.
class CFakeTolvaneOut : public CTolvaneOut {
public:
    // The second CTolvaneOut argument is always null here. blockLength sizes the consumer (512 by
    // default). consumer is built even when hasConsumer is false; GetConsumer then does not hand
    // it out.
    explicit CFakeTolvaneOut(CMainWndView* mainWindow = nullptr, bool hasConsumer = true,
                             int blockLength = 512)
        : CTolvaneOut(mainWindow, nullptr), consumer(blockLength), hasConsumer_(hasConsumer) {}

    CFakeOutputConsumer consumer;
    CCallLog log;

    // Logs before delegating, so the attach is recorded whatever the base answers, and the base's
    // answer is returned.
    int AttachDsp(CTolvaneDsp* dsp) override {
        log.Add("AttachDsp", dsp);
        return CTolvaneOut::AttachDsp(dsp);
    }
    // Null when constructed with hasConsumer false, which lets a test run the output stage with
    // nothing downstream.
    CDspConsumer* GetConsumer() override { return hasConsumer_ ? &consumer : nullptr; }

private:
    // Fixed at construction; nothing changes it later.
    bool hasConsumer_;
};
