#pragma once
// The main window over two controller fakes (the local one on the storing input, a remote one
// on its own input), a recording output stage and the fake message boxes and file dialogs. The
// local fake opens a "recording" by copying a file's receiver state into the settings, as the
// receiver's input does, and can report a reason through the window's notifier when it
// refuses to record.
#include "ui/main/tests/tuning_fixture.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/testbench/fake_gui.h"
#include "ui/main/audio_stage.h"

namespace ui::mainwnd::testing {

class TransportAudio : public AudioStage {
public:
    bool cable = false;
    bool playbackClock = false;
    bool adaptive = false;
    CCallLog log;
    void SetMainVolume(double) override {}
    void SetCableVolume(double) override {}
    void SetMainMuted(bool) override {}
    void RestartFadeIn() override { log.Add("RestartFadeIn"); }
    void SetNoiseReduction(bool) override {}
    void SetNoiseReductionLevel(double) override {}
    void ResetNoiseReducer() override { log.Add("ResetNoiseReducer"); }
    void StopSound() override { log.Add("StopSound"); }
    void SetPlaybackClock(bool on) override { playbackClock = on; }
    void SetAdaptiveResampling(bool on) override { adaptive = on; }
    bool HasCable() const override { return cable; }
};

// What a recording's "rcvr" chunk carries into the settings.
struct FileState {
    int centerHz = 6000000;
    int rateIndex = 1;
    int attenuator = 0;
    int preamp = 0;
    int dither = 1;
    int preselector = 0;
};

class TransportDsp : public CFakeTolvaneDsp {
public:
    using CFakeTolvaneDsp::CFakeTolvaneDsp;
    CStatus* s = nullptr;
    FileState file;
    int openResult = 1;
    int startRecordingResult = 1;
    int startPlaybackResult = 1;
    // Told through notifier when a start or open is refused (empty: nothing told).
    std::string refusal;
    CNotifier* notifier = nullptr;
    // The loader's code of the rate indices listed (a rate not listed: sampleRateResult).
    std::map<int, int> rateResults;

    int SetSampleRate(int rateIndex) override {
        const int rc = CFakeTolvaneDsp::SetSampleRate(rateIndex);
        const auto listed = rateResults.find(rateIndex);
        return listed != rateResults.end() ? listed->second : rc;
    }

    int OpenPlayback(const std::filesystem::path& path) override {
        CFakeTolvaneDsp::OpenPlayback(path);
        if (openResult == 0) return Refuse();
        s->CenterFreq = file.centerHz;
        s->DdcSamplingRateIdx = file.rateIndex;
        s->AttenuatorIdx = file.attenuator;
        s->AdcPreamp = file.preamp;
        s->AdcDither = file.dither;
        s->Preselector = file.preselector;
        return 1;
    }
    int StartRecording(const std::filesystem::path& path) override {
        CFakeTolvaneDsp::StartRecording(path);
        return startRecordingResult != 0 ? 1 : Refuse();
    }
    int StartPlayback() override {
        CFakeTolvaneDsp::StartPlayback();
        return startPlaybackResult != 0 ? 1 : Refuse();
    }

private:
    int Refuse() {
        if (!refusal.empty() && notifier != nullptr) notifier->Notify("Recorder", refusal);
        return 0;
    }
};

struct SourceTest : TuningTest {
    platform::gui::bench::FakeGui gui;
    TransportAudio audio;
    CFakeDspInput remoteInput;
    std::unique_ptr<TransportDsp> local;
    std::unique_ptr<CFakeTolvaneDsp> remote;

    void SetUp() override {
        TuningTest::SetUp();
        input.maxHz = 100000000;
        local = std::make_unique<TransportDsp>(&s, &input);
        local->s = &s;
        local->notifier = &w->GetNotifier();
        remote = std::make_unique<CFakeTolvaneDsp>(&s, &remoteInput);
        w->SetControllers(local.get(), remote.get(), nullptr);
        w->SetAudioStage(&audio);
        w->SetReceiverPresent(true);
        s.InputSource = -1;
        s.DdcSamplingRateIdx = 2;
        s.AttenuatorIdx = 1;
        s.AdcPreamp = 1;
        s.AdcDither = 0;
        s.Preselector = 1;
        s.RecTime0125K = 10;
        s.RecTime0250K = 10;
        s.RecTime0500K = 10;
        s.RecTime1000K = 10;
        s.RecTime2000K = 10;
        w->SelectSource(CMainWnd::kSourceReceiver, true);
        w->LoadBitstreamForRate(s.DdcSamplingRateIdx, false);
        ClearAll();
    }
    void TearDown() override {
        w->SetAudioStage(nullptr);
        TuningTest::TearDown();
    }
    void ClearAll() {
        Clear();
        local->log.Clear();
        remote->log.Clear();
        remoteInput.log.Clear();
        audio.log.Clear();
        gui.boxes.clear();
        gui.fileDialogs.clear();
    }
    // The last call of the operation `name` on the local controller, or "".
    std::string LastDspCall(std::string_view name) const {
        const auto calls = local->log.Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind(std::string(name) + "(", 0) == 0) return *it;
        return {};
    }
    // The calls of the operation `name` on the local controller, in order.
    std::vector<std::string> DspCalls(std::string_view name) const {
        std::vector<std::string> found;
        for (const std::string& call : local->log.Calls())
            if (call.rfind(std::string(name) + "(", 0) == 0) found.push_back(call);
        return found;
    }
    void Press(int id) { w->SendCommand(id, platform::gui::kBnClicked); }
    void PressAnswering(int id, std::optional<std::string> path) {
        gui.fileAnswers.push_back(std::move(path));
        Press(id);
    }

    // ---- The states of the transport ----
    void ToRecording() { PressAnswering(CMainWnd::kRecord, "/tmp/tolvane-test-take.wav"); }
    void ToWavIdle() { Press(211); }
    void ToFileOpen() {
        ToWavIdle();
        w->OpenPlaybackFile("/tmp/take_000.wav");
    }
    void ToPlaying() { PressAnswering(213, "/tmp/take_000.wav"); }
    void ToNetwork() { Press(212); }

    // The controls a source or transport change sets, one group a field: "+" enabled, "-"
    // disabled, "?" a group in mixed states; transport faces D (down) or U (up).
    std::string Snapshot() {
        const auto en = [this](std::initializer_list<int> ids) {
            int on = 0, n = 0;
            for (int id : ids) {
                const auto* c = w->Check(id);
                const auto* i = w->Icon(id);
                on += c != nullptr ? c->IsEnabledButton() : i->IsEnabledButton();
                ++n;
            }
            return on == n ? "+" : on == 0 ? "-" : "?";
        };
        const auto transport = [this](int id) {
            auto* b = w->Transport(id);
            return std::string(b->IsEnabledButton() ? "+" : "-") + (b->IsDown() ? "D" : "U");
        };
        std::string src = "-";
        for (int k = 0; k < 3; ++k)
            if (w->Check(210 + k)->GetCheck()) src = "TWN"[k];
        return "src:" + src + " tw:" + en({210}) + en({211}) + " file:" + w->Icon(213)->Text() +
               en({213}) + " fe:" + en({176, 166, 167}) + " att:" + en({150, 151, 152, 153}) +
               " rate:" + en({200, 201, 202, 203, 204}) + " ctr:" + en({190}) + " stop:" + transport(390) +
               " play:" + transport(392) + " rec:" + transport(393) + " cf:" + en({186, 187}) +
               " arr:" + en({260, 261}) + " off:" + en({270, 271}) + " drm:" + en({347, 348}) +
               " r:" + CheckedRate();
    }
    std::string CheckedRate() {
        for (int k = 0; k < 5; ++k)
            if (w->Check(200 + k)->GetCheck()) return std::to_string(k);
        return "-";
    }
    // InputSource, FileMode, Recording, PlaybackOpen, Playing.
    std::string Flags() const {
        return std::to_string(s.InputSource) + std::to_string(s.FileMode) + std::to_string(s.Recording) +
               std::to_string(s.PlaybackOpen) + std::to_string(s.Playing);
    }
};

}  // namespace ui::mainwnd::testing
