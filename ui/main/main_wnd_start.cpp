// CMainWnd: the receiver objects it drives, the settings applied to them and to the controls
// at start-up, the start of the timers, and the exit that undoes it all.
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/control/local/tolvane_dsp_local.h"
#include "engine/control/local/tolvane_out_local.h"
#include "engine/control/tolvane_dsp.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/cmd_table.h"
#include "engine/net/net_client_window.h"
#include "engine/net/tolvane_dsp_over_ip.h"
#include "engine/receiver/acq_board.h"
#include "engine/receiver/dsp_input.h"
#include "platform/gui/boxes.h"
#include "platform/gui/gui_thread.h"
#include "platform/stop_signals.h"
#include "ui/main/audio_stage.h"
#include "ui/main/main_wnd.h"
#include "ui/main/main_wnd_net.h"
#include "ui/main/tuning_tables.h"

namespace ui::mainwnd {

namespace {

// Periods of the timers that Start runs, ms.
struct TimerPeriod {
    int id;
    int periodMs;
};
constexpr std::array<TimerPeriod, 5> kTimerPeriods = {{{CMainWnd::kSMeterTimer, 100},
                                                       {CMainWnd::kStatusTimer, 250},
                                                       {CMainWnd::kRateTimer, 1000},
                                                       {CMainWnd::kKeepAliveTimer, 5000},
                                                       {CMainWnd::kTimeLabelTimer, 1000}}};

}  // namespace

// Owned here, released in the order that lets each part go while what it feeds still exists:
// the controllers detach their chains from the inputs and the output stage, the stage closes
// its sound outputs (joining their threads), then the inputs go.
struct CMainWnd::ReceiverObjects {
    ~ReceiverObjects() {
        if (local) local->Stop();
        if (remote) remote->Stop();
        localDsp.reset();
        remoteDsp.reset();
        audio.reset();
        output.reset();
        boardCommands.reset();
        dspCommands.reset();
        commands.reset();
        remote.reset();
        local.reset();
        table.reset();
    }

    std::unique_ptr<CAcqBoard> local;
    std::unique_ptr<CAcqBoardOverIp> remote;
    std::unique_ptr<CTolvaneDspLocal> localDsp;
    std::unique_ptr<CTolvaneDspOverIp> remoteDsp;
    std::unique_ptr<CCmdTable> commands;
    std::unique_ptr<CCmdForAcqBoard> boardCommands;
    std::unique_ptr<CCmdForTolvaneDsp> dspCommands;
    std::unique_ptr<CSinCosTable> table;
    std::unique_ptr<CTolvaneOutLocal> output;
    std::unique_ptr<LocalAudioStage> audio;
};

void CMainWnd::ReceiverObjectsDeleter::operator()(ReceiverObjects* r) const { delete r; }

CMainWnd::~CMainWnd() {
    handOverTurns_.reset();
    // The port's reader hands its frames to this window: it ends first.
    controlPort_.reset();
    // The engine's threads end while the displays and the meter they draw on still exist.
    if (receiver_) {
        SetAudioStage(nullptr);
        // The displays are past their last paint: only the window's own pointers are let go.
        localDsp_ = remoteDsp_ = nullptr;
        output_ = nullptr;
        dsp_ = nullptr;
        receiver_.reset();
    }
}

void CMainWnd::SetReceiverOptions(ReceiverOptions options) { receiverOptions_ = std::move(options); }

int CMainWnd::CreateReceiverObjects() {
    if (receiver_) return 1;
    auto r = std::unique_ptr<ReceiverObjects, ReceiverObjectsDeleter>(new ReceiverObjects);
    // 1.-2. The inputs.
    r->local = std::make_unique<CAcqBoard>();
    if (r->local->Init(GetNotifier(), &status_) != 1) return 0;
    r->remote = std::make_unique<CAcqBoardOverIp>();
    if (r->remote->Init(&NetClient(), &status_) != 1) return 0;
    // 3. The controllers.
    r->localDsp = std::make_unique<CTolvaneDspLocal>(&status_, GetNotifier());
    r->remoteDsp = std::make_unique<CTolvaneDspOverIp>(&status_);
    // 4. The command table sends through the network input; the front-end commands go out
    // with the board object, the chain's with the DSP object.
    r->commands = std::make_unique<CCmdTable>(r->remote.get());
    r->boardCommands = std::make_unique<CCmdForAcqBoard>(r->commands.get(), r->localDsp.get());
    r->dspCommands = std::make_unique<CCmdForTolvaneDsp>(r->commands.get(), r->localDsp.get());
    r->remote->SetCommandObject(r->boardCommands.get());
    r->remoteDsp->SetCommandObject(r->dspCommands.get());
    // 5. Both chains over one sine/cosine table.
    r->table = std::make_unique<CSinCosTable>();
    if (r->localDsp->BuildChain(r->local.get(), r->table.get()) != 1) return 0;
    // A recording that ends by itself (a full disk, the file-size limit) ends in the window,
    // its controls and the control port's answers as STOP ends it.
    r->localDsp->SetRecordingEndedCallback([h = Handle()](const std::filesystem::path& path) {
        platform::gui::PostToGui([h, path = path.string()] {
            if (auto* w = dynamic_cast<CMainWnd*>(h.Get())) w->OnRecordingEndedByItself(path);
        });
    });
    // So does playback whose file another program has cut below a whole block.
    r->local->Playback().SetEndedCallback([h = Handle()] {
        platform::gui::PostToGui([h] {
            if (auto* w = dynamic_cast<CMainWnd*>(h.Get())) w->OnPlaybackEndedByItself();
        });
    });
    if (r->remoteDsp->BuildChain(r->remote.get()) != 1) return 0;
    // 7. The output stage behind the local controller. A sound card that does not open has
    // been reported; the receiver then runs without sound.
    CTolvaneOutLocal::Options out;
    out.makeSink = receiverOptions_.makeSink;
    out.cableDevice = ReadCableDevice(kApplicationTitle);
    r->output = std::make_unique<CTolvaneOutLocal>(this, nullptr, std::move(out));
    r->output->BuildChain(r->local.get(), r->localDsp->GetOutput());
    r->audio = std::make_unique<LocalAudioStage>(r->output.get());
    receiver_ = std::move(r);
    // 6. The local controller active, the stage attached to it.
    SetControllers(receiver_->localDsp.get(), receiver_->remoteDsp.get(), receiver_->output.get());
    SetAudioStage(receiver_->audio.get());
    return 1;
}

int CMainWnd::LoadSettings(const Rect& workArea) {
    const int result = status_.Load(
        kApplicationTitle, CStatus::ScreenArea{workArea.left, workArea.top, workArea.right, workArea.bottom});
    // The start loads the stored rate's converter configuration, or ends.
    loadedRate_ = status_.DdcSamplingRateIdx;
    return result;
}

int CMainWnd::ApplySettings() {
    CStatus& s = status_;
    // 1. A receiver whose identity block was never written shows so in the About box.
    if (receiverPresent_) {
        CDspInput::EepromBlock block{};
        CDspInput* input = Input();
        eepromUnprogrammed_ = input != nullptr && input->ReadEeprom(block) != 0 && block[4] == 0xFF && block[5] == 0xFF;
    } else {
        EnableFrontEndButtons(false);
    }
    // 2. The user lists named in the settings; a missing file leaves its list empty, and one
    // that is not a regular file is refused and never waited on. One box names the refused
    // files of every list, the station lists read as the window was made among them.
    user1_.LoadNamed(s.Userlist1FileName);
    user2_.LoadNamed(s.Userlist2FileName);
    WarnRefusedListFiles();
    // 3.
    SetCenterMode(s.TuneMode);
    SetCenterFrequency(s.CenterFreq, false);
    SetAttenuator(s.AttenuatorIdx);
    SetNoiseBlankerType(s.NBType);
    // 4.
    Check(305)->SetCheck(s.ShowdBs != 0);
    Check(306)->SetCheck(s.PeakSrc != 0);
    SelectFreqList(s.MemListIdx);
    SetShowAllStations(0);
    // 5.
    ShowFrontEndButtons();
    // 6. Without a receiver there is no converter to configure: the rate is only shown (a
    // recording brings its own when it opens).
    if (receiverPresent_) {
        if (LoadBitstreamForRate(s.DdcSamplingRateIdx, false) == 0) return 0;
    } else {
        ShowRateButtons(s.DdcSamplingRateIdx);
    }
    // 7.
    RefreshMainDisplay();
    SetRefLevel(s.RefLevel);
    SetRefScale(s.RefScaleIdx);
    ShowCfStep(s.CFStepIdx);
    // 8.
    const auto g = static_cast<std::size_t>(ModeGroupOf(s.DemIdx));
    SetFilterBandwidth(static_cast<int>(g), s.DemBwIdx[g]);
    UpdateCwReverse();
    UpdateRttyReverse();
    SetDemodMode(s.DemIdx);
    ShowWheelStep(s.DemWhStepIdx[g]);
    // 9.
    SetDisplayFunction(s.DispFnIdx, false);
    s.SecDispFnIdx = 0;
    SetPbtNotch(0);
    UpdateCalButtons();
    SetSmeterDetector(s.SmtrMode);
    // 10.-11. Ranges (value at the bottom, then at the top) and values.
    const struct {
        const char* name;
        double bottom, top;
        const int* value;
    } sliders[] = {{"MainAvg", 50, 800, &s.MainAvgVal}, {"SecAvg", 50, 800, &s.SecAvgVal},
                   {"NoiseBlanker", -200, -50, &s.NBVal}, {"NoiseRed", 100, 200, &s.NRVal},
                   {"Volume", -500, 0, &s.VolVal},        {"Vel", 1, 255, &s.WFVel},
                   {"Brightness", 0, 255, nullptr},       {"Contrast", 0, 255, nullptr}};
    for (const auto& sl : sliders) Slider(sl.name)->SetRange(sl.bottom, sl.top);
    for (const auto& sl : sliders)
        if (sl.value != nullptr) Slider(sl.name)->SetValue(*sl.value);
    // 12.
    ApplyPalette(s.PaletteIDX);
    SetNoiseBlankerLevel(s.NBVal);
    SetNoiseReductionLevel(s.NRVal);
    ApplyVolume(s.VolVal);
    // 13. The noise-reduction square, "Net", "PBT", "Notch" and "SpkRej".
    for (int id : {310, 212, 370, 371, 232}) Check(id)->SetEnabled(true);
    // 14. Noise reduction always starts off.
    SetMainAvgOn(s.AvgMainEnable, s.MainAvgVal);
    SetSecAvgOn(s.AvgSecEnable, s.SecAvgVal);
    SetNoiseBlankerOn(s.NBEnable);
    s.NREnable = 0;
    SetNoiseReductionOn(0);
    SetAudioOn(1);
    // 15.
    SetFftPhases(s.MainFFTPhasesIdx);
    SetSnap(s.SnapIdx);
    SetSMeterUnits(s.MkrUnits);
    if (secDisplay_.IsCreated()) secDisplay_.HideNotch();
    return 1;
}

void CMainWnd::WarnRefusedListFiles() {
    std::string text;
    for (CDbFreqList* list : std::initializer_list<CDbFreqList*>{&hfcc_, &sked_, &user1_, &user2_}) {
        for (const std::string& why : list->TakeRefusals()) text.append("\n").append(why);
    }
    if (text.empty()) return;
    // Where no one can answer, the box goes to standard error and the start goes on.
    platform::gui::ShowMessageBox(this, kListFilesRefusedText + ("\n" + text), kApplicationTitle,
                                  platform::gui::BoxButtons::kOk, platform::gui::BoxIcon::kWarning);
}

void CMainWnd::Start() {
    CStatus& s = status_;
    if (dsp_ != nullptr) {
        // 1.-3.
        dsp_->SetAgcThreshold(s.AGCThreshold * 0.000001);
        if (audio_ != nullptr) audio_->SetLatency(s.AudioLatency);
        dsp_->SetAgcRiseTime(s.AGCRiseTime_ms);
        SetAgcDrakeMode(s.AGCDrakeMode);
        SetDemodMode(s.DemIdx);
        dsp_->SetFrequencyOffset(s.FreqOffset);
        // 4.
        if (display_.IsCreated()) display_.UpdateScale();
        if (secDisplay_.IsCreated()) secDisplay_.UpdateScale();
        dsp_->RefreshMainDisplay();
        dsp_->RefreshSecDisplay();
        if (display_.IsCreated()) display_.UpdateFilterMarks();
    }
    // 5. The receiver takes its converter again; a server's centre is shown through the
    // converter offset the server's hello set, which converted it.
    if (s.InputSource == kSourceReceiver) {
        SelectDownConverter(s.ExtDCOffsetIdx);
    } else if (s.InputSource == kSourceNetwork) {
        sMeter_.SetConverterScale(s.ConverterOffset != 0 ? 1 : 0);
        SetCenterFrequency(s.CenterFreq, true);
    }
    // 6.
    if (s.FMDeEmphEnable != 0) SetFmDeemphasisTau(s.FMDeEmphTau);
    // 7. The markers log runs timer 7 itself.
    for (const TimerPeriod& t : kTimerPeriods) SetTimer(t.id, t.periodMs);
}

// ---- The exit ----

void CMainWnd::AddExitSaves() {
    exitSaves_.Add("bank", [this] { return SaveBankAtExit(); });
    exitSaves_.Add("recording", [this] { return EndRecordingAtExit(); });
    exitSaves_.Add("settings", [this] { return SaveSettingsAtExit(); });
    exitSaves_.Add("markers log", [this] { return CloseMarkersLogAtExit(); });
}

void CMainWnd::LogExit(const std::string& line) {
    if (exitServices_.log) exitServices_.log(line);
}

int CMainWnd::RateToSave() const {
    // A played file's rate stands in for the receiver's only while the WAV source is
    // selected: the receiver's own is the one kept, as leaving the source would give it back.
    const int rate = status_.InputSource == kSourceWav ? keptFrontEnd_.rate : status_.DdcSamplingRateIdx;
    const bool failed = rate >= 0 && rate < CStatus::kSampleRates && (failedRates_ & (1u << rate)) != 0;
    return failed ? loadedRate_ : rate;
}

void CMainWnd::HandOverToExit() {
    // At every turn of the event loops: the record's copy takes some 60 ns (BM_StatusCopy).
    const std::lock_guard<std::mutex> hold(handOverLock_);
    handOver_.settings = status_;
    // A played file's front end stands in for the receiver's only while the WAV source is
    // selected: the receiver's own is saved, as is its rate (RateToSave).
    if (status_.InputSource == kSourceWav) keptFrontEnd_.RestoreInto(handOver_.settings);
    handOver_.settings.DdcSamplingRateIdx = RateToSave();
    handOver_.bankInView = memList_.IsBankView();
    handOver_.recorder = status_.Recording != 0 ? dsp_ : nullptr;
    handOver_.markersLog = markersLog_.get();
}

CMainWnd::ExitHandOver CMainWnd::HandedOverToExit() {
    if (std::this_thread::get_id() == windowThread_) HandOverToExit();
    const std::lock_guard<std::mutex> hold(handOverLock_);
    return handOver_;
}

bool CMainWnd::SaveBankAtExit() {
    // Nothing to write is no failure, even for a bank whose file could not be read.
    if (!HandedOverToExit().bankInView || !bank_.HasChanges()) return true;
    std::string why;
    if (bank_.SaveChanges(why)) return true;
    bankFailure_ = why;
    LogExit("memory bank not saved: " + (why.empty() ? std::string("no reason given") : why));
    return false;
}

bool CMainWnd::EndRecordingAtExit() {
    CTolvaneDsp* recorder = HandedOverToExit().recorder;
    if (recorder == nullptr) return true;
    // The recorder tells of a write, or a close, that failed before its Stop returns.
    const std::size_t notes = notifier_.Count();
    recorder->StopRecording();
    if (notifier_.Count() == notes) return true;
    LogExit("recording not written whole: " + notifier_.LastMessage());
    return false;
}

bool CMainWnd::SaveSettingsAtExit() {
    const CStatus settings = HandedOverToExit().settings;
    std::string why;
    if (settings.Save(kApplicationTitle, &why) == 0) return true;
    settingsFailure_ = why;
    LogExit("settings not saved: " + why);
    return false;
}

bool CMainWnd::CloseMarkersLogAtExit() {
    CMarkersLog* log = HandedOverToExit().markersLog;
    if (log == nullptr || !log->IsLogging()) return true;
    const int error = log->Close();
    if (error == 0) return true;
    LogExit(std::string("markers log not written whole: ") + std::strerror(error));
    return false;
}

bool CMainWnd::ExitBegun() const { return exited_ || platform::StopSignalNumber() != 0; }

void CMainWnd::AbandonNetwork() {
    // The receiver objects live from before the exit's last resort starts watching until
    // after it has stopped.
    if (receiver_ && receiver_->remote) receiver_->remote->Abandon();
}

void CMainWnd::OnExit() {
    if (exited_) return;
    exited_ = true;
    // 1., 3.-4. The saves first, so that nothing the exit does after them can hold them up.
    exitSaves_.RunAll();
    if (!exitSaves_.Run("bank")) memList_.WarnBankFailure(bankFailure_);
    if (!exitSaves_.Run("settings")) {
        std::string text = kSettingsNotSavedText;
        text += "\n\n";
        text += settingsFailure_;
        platform::gui::ShowMessageBox(this, text, kApplicationTitle, platform::gui::BoxButtons::kOk,
                                      platform::gui::BoxIcon::kWarning);
    }
    // 2.
    CloseControlPort();
    // The recording has ended; its buttons and the playback follow.
    StopRecordAndPlay();
    // 5. The double-click time is this program's own setting here: nothing to restore.
    // 6.
    StopInput(localDsp_);
    StopInput(remoteDsp_);
    // 7.-8.
    if (exitServices_.closeReceiver) exitServices_.closeReceiver();
    if (exitServices_.freeLibrary) exitServices_.freeLibrary();
    if (exitServices_.stopNetwork) exitServices_.stopNetwork();
    // 9.
    for (const TimerPeriod& t : kTimerPeriods) KillTimer(t.id);
    handOverTurns_.reset();
    Destroy();
    if (exitServices_.quit) exitServices_.quit();
}

}  // namespace ui::mainwnd
