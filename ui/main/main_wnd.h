#pragma once
// CMainWnd: the receiver program's one window. A frameless, resizable window painted from the
// 1024 x 620 skin band by band, with every skinned control at its place on that grid, the main
// and passband displays, the S-meter, the list panel, the palette dialogs and the pop-ups.
// When the window grows, each child moves right, down, both or not at all by the growth, from
// its creation position, so that moves never accumulate.
//
// Threads: everything runs on the GUI thread, except AddNetMessage and the engine's notifier
// (GetNotifier), which any thread may call.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/control/status.h"
#include "engine/control/ui_views.h"
#include "engine/receiver/notifier.h"
#include "platform/exit_saves.h"
#include "platform/gui/gui_font.h"
#include "platform/gui/loop_turns.h"
#include "platform/net/resolve.h"
#include "ui/controls/bitmap_freq.h"
#include "ui/controls/bitmap_rec_bar.h"
#include "ui/controls/bitmap_slider.h"
#include "ui/controls/bitmap_wnd.h"
#include "ui/controls/chk_button_drop.h"
#include "ui/controls/dlg_slider.h"
#include "ui/controls/main_window_owner.h"
#include "ui/controls/s_meter.h"
#include "ui/controls/skinned_buttons.h"
#include "ui/db/db_hfcc.h"
#include "ui/db/db_paths.h"
#include "ui/db/db_sked.h"
#include "ui/db/memory_owner.h"
#include "ui/db/user_mem.h"
#include "ui/display/display2.h"
#include "ui/display/display_sec.h"
#include "ui/display/display_owner.h"
#include "ui/display/markers_log.h"
#include "ui/lists/main_wnd_lists.h"
#include "ui/lists/mem_list_panel.h"
#include "ui/lists/netmsg_dlg.h"
#include "ui/main/dlg_freq.h"
#include "ui/main/main_layout.h"
#include "ui/palette/color_picker.h"
#include "ui/palette/dlg_palette.h"
#include "ui/palette/palette_owner.h"
#include "ui/palette/waterfall_palettes.h"

class CTolvaneDsp;
class CTolvaneOut;
class CDspInput;
class CNetClientWindow;
namespace session {
struct ServerHello;
}
namespace platform {
class AudioSink;
class CQmUdpInput;
struct Ipv4Endpoint;
}
namespace ui::mainwnd {
class AudioStage;
struct MainWndNet;
}
namespace ui::controls {
class CAboutDlg;
}

namespace ui::mainwnd {

using platform::gui::ColorRef;
using platform::gui::MemDC;
using ui::controls::C3SButton;
using ui::controls::CBitmapSliderV;
using ui::controls::CBitmapText;
using ui::controls::CChkButton;
using ui::controls::CChkButtonDrop;
using ui::controls::CIconButton;

class CMainWnd : public ui::controls::CBitmapWnd,
                 public ui::controls::CMainWndOwner,
                 public ui::lists::ListPanelOwner,
                 public MemoryBankOwner,
                 public ui::palette::PaletteOwner,
                 public DisplayOwner,
                 public CMainWndView,
                 public FreqDialogOwner {
public:
    static constexpr int kMainDisplayId = 102;
    static constexpr int kSecDisplayId = 1013;
    // Label, status strip and button text colours.
    static constexpr ColorRef kCaptionColour = platform::gui::Rgb(196, 128, 0);
    static constexpr ColorRef kModeColour = platform::gui::Rgb(16, 16, 0);
    // The slider dialogs' message identifiers.
    static constexpr int kAutoNotchMessage = 339;
    static constexpr int kCwPeakMessage = 349;

    // The databases read their files from paths; no window is made.
    explicit CMainWnd(const ui::DbPaths& paths = ui::DefaultDbPaths());
    ~CMainWnd() override;

    // Creates the window (hidden) and every child. 0 when a display cannot be made.
    int Create();
    // The controller the operations talk to; none until the receiver objects exist.
    void SetDsp(CTolvaneDsp* dsp);
    // The input-control refresh at the end of start-up sets it: from then on every resize lays
    // the children out.
    void SetLayoutReady(bool ready) { layoutReady_ = ready; }
    // Start-up has finished: from then on a resize keeps the tuned frequency in view.
    void SetStarted(bool started) { started_ = started; }

    CStatus& Settings() { return status_; }
    // The outer rectangle of the stored position and size.
    Rect GetStartRect() const;
    void OnMaximize();
    // The maximise toggle on a given desktop work area (screen coordinates).
    void OnMaximizeIn(const Rect& workArea);
    void ShowMaximized() { OnMaximize(); }
    void OnMinimize();
    bool IsMaximizedMark() const { return maximized_; }
    Size CurrentSize() const { return {width_, height_}; }
    int ZoomIdx() const { return zoomIdx_; }

    // ---- List panel ----
    void SelectFreqList(int index) { lists_->SelectFreqList(index); }
    void SetShowAllStations(int on) { lists_->SetShowAllStations(on); }
    void AddNetMessage(std::string text) const;

    // ---- Spectrum display controls ----
    void SetRefLevel(int level);
    void SetRefScale(int index);
    void RefreshMainDisplay();
    void UpdateSpanLabel();
    void SetDisplayFunction(int f, bool fromButton);
    void ApplyPalette(int index);
    void OnPalette();
    void SetBrightness(int v);
    void SetContrast(int v);
    void SetWaterfallSpeed(int v);
    void SetMainAvgOn(int on, int value);
    void SetSecAvgOn(int on, int value);
    void SetZoom(int on);
    // The Span arrows: one step of the zoom depth (zoom on) or of MainFFTIdx.
    void StepSpan(int direction);

    // ---- Tuning (frequencies in whole Hz, tuned = CenterFreq - FreqOffset) ----
    int GetTunedFrequency() const;
    void SetCenterMode(int on);
    // 0 none, 1..4: the displayed frequencies move, the receiver's own frequency stays.
    void SelectDownConverter(int index) override;
    void UpdateCalButtons();
    void ShowCfStep(int index);
    void ShowWheelStep(int index);
    void UpdateTuneArrows();
    // The centre arrows (260 down, 261 up): one CfStepTable step.
    void StepCenter(int direction);
    // The offset steps (270 down, 271 up): one wheel step of the current mode group.
    void StepOffset(int direction);
    // The CFStep (186, 187) and WheelStep (188, 189) arrows.
    void StepCfIndex(int direction);
    void StepWheelIndex(int direction);
    // "Cal": the centred carrier is taken to lie on the nearest whole kHz; "CalClr" undoes it.
    void OnCal();
    void OnCalClr();
    // ---- Front end ----
    void SetAttenuator(int index);
    void ApplyPreampDither();
    void SetPreampAndDither(int preamp, int dither);
    void ApplyPreselector();
    int GetAttenuator() const { return status_.AttenuatorIdx; }
    void RefreshInputControls();
    void SaveFrontEnd();
    void RestoreFrontEnd();
    // The attenuator, preamplifier, dither and preselector buttons show the settings' values;
    // nothing reaches the receiver.
    void ShowFrontEndButtons();
    // Whether a receiver was found; the source logic sets it.
    void SetReceiverPresent(bool present) { receiverPresent_ = present; }
    const ui::controls::CBitmapFreq& FreqReadout() const { return freq_; }
    ui::controls::CBitmapFreq& FreqReadout() { return freq_; }

    // ---- Demodulation (modes 0..8: AM SAM CW RTTY USB LSB FM DRM USER) ----
    // The output stage the audio controls drive; none until the receiver objects exist.
    void SetAudioStage(AudioStage* audio) { audio_ = audio; }
    // A mode button (340 + mode): a second press reverses CW or RTTY.
    void OnModeButton(int mode);
    void UpdateCwReverse();
    void UpdateRttyReverse();
    int GetDemodMode() const;
    double GetSignalLevel();
    void SetFilterBandwidth(int group, int index);
    void SetAgcMode(int agc);
    // The Volume slider's value in tenths of dB.
    void ApplyVolume(int value);
    void SetAgcDrakeMode(int on);
    void SetNoiseBlankerOn(int on);
    void SetNoiseBlankerType(int type);
    void SetNoiseBlankerLevel(int value);
    void SetNoiseReductionOn(int on);
    void SetNoiseReductionLevel(int value);
    void SetAudioOn(int on);
    void SetSmeterDetector(int mode);
    void SetAfc(int on);
    void SetPbtNotch(int notch);
    void SetFmDeemphasisTau(int tau);
    void EnableFmDeemphasis(int on);
    void SetSMeterUnits(int dbuv);
    // Each runs its slider's handler again with the slider's current value (after a change of
    // source, and for the CAT port).
    void ApplyMainAvg() { OnMainAvgSlider(); }
    void ApplySecAvg() { OnSecAvgSlider(); }
    void ApplyNoiseBlanker() { OnNoiseBlankerSlider(); }
    void ApplyNoiseRed() { OnNoiseRedSlider(); }
    void ApplyVolumeSlider() { OnVolumeSlider(); }
    void ApplyVel() { OnVelSlider(); }
    void ApplyBrightness() { OnBrightnessSlider(); }
    void ApplyContrast() { OnContrastSlider(); }
    void ApplyAutoNotch();
    void ApplyCwPeak();

    // ---- Input source, rate, recording and playback ----
    static constexpr int kSourceReceiver = 0;
    static constexpr int kSourceWav = 1;
    static constexpr int kSourceNetwork = 2;
    // The caption of the box that reports a converter configuration that cannot be loaded.
    // The application title: the settings store's name and the caption of start-up messages.
    static constexpr const char* kApplicationTitle = "Tolvane V5";
    static constexpr const char* kBitstreamErrorCaption = "Tolvane V5 - Unrecoverable Error";
    // The box of a settings save that failed, followed by the store's reason; the file keeps
    // the settings of the save before.
    static constexpr const char* kSettingsNotSavedText =
        "The settings of this session could not be saved; the settings file keeps those saved "
        "before. The reason:";
    // The box of station or user list files refused unread, followed by one line a file.
    static constexpr const char* kListFilesRefusedText =
        "These list files were not read, and their lists stay empty:";

    // The receiver objects: the local controller (receiver or recording), the remote one (a
    // server session; may be null) and the output stage that the active one feeds. The local
    // controller is made active. Start-up calls this once, after building them.
    void SetControllers(CTolvaneDsp* local, CTolvaneDsp* remote, CTolvaneOut* output);
    CTolvaneDsp* ActiveDsp() const { return dsp_; }
    CTolvaneDsp* LocalDsp() const { return localDsp_; }
    CTolvaneDsp* RemoteDsp() const { return remoteDsp_; }
    // Chooses where samples come from: kSourceReceiver, kSourceWav or kSourceNetwork. The
    // receiver falls back to the WAV source when no receiver is present. start: the
    // receiver's input and AGC are started again. 1, or 0 when the receiver or WAV source
    // could not apply the settings (the rate's configuration failed, and said so).
    int SelectSource(int source, bool start);
    // The rate buttons: rate index 0..4 (125 x 2^index kS/s); the tuned frequency becomes
    // the centre. 1 when that rate's configuration loaded (or went to the server), 0 when it
    // failed: the receiver is then back on the last rate that loaded, or receives nothing
    // (ReceivesNothing).
    int SetSampleRate(int rateIndex);
    // Loads the receiver's converter configuration of the rate; restart: the local input is
    // stopped first and started again after. 1, or 0 after the failure box. A failed
    // configuration leaves the receiver's converter unconfigured: the last rate that loaded
    // is loaded again in its place (and DdcSamplingRateIdx becomes it), the box saying so;
    // when that fails too, or is the rate that failed, the receiver receives nothing until a
    // rate loads.
    int LoadBitstreamForRate(int rateIndex, bool restart);
    // True while the receiver source is selected and the receiver delivers no samples,
    // because no converter configuration is loaded. No recording starts meanwhile.
    bool ReceivesNothing() const {
        return status_.InputSource == kSourceReceiver && !noSamplesReason_.empty();
    }
    // The status strip while the receiver receives nothing.
    static constexpr const char* kNoSamplesStripText =
        "Receiving nothing: no FPGA configuration is loaded. Choose a rate to try again.";
    // The box of a recording refused while the receiver receives nothing: the text, which
    // configurations failed and the advice.
    static constexpr const char* kNoSamplesRecordingText =
        "The recording could not be started: the receiver delivers no samples.";
    static constexpr const char* kNoSamplesRecordingAdvice =
        " Choose a rate whose configuration loads first.";
    // Starts an I/Q recording into the file series path names. 1, or 0 with nothing changed
    // and the reason shown in a box, unless showFailure is false (a request of the serial
    // port, which is answered at once and never waits on a person). 0 once the exit has begun.
    int StartRecording(const std::string& path, bool showFailure = true);
    // STOP, exit, the free-space check: ends a recording and a playback.
    void StopRecordAndPlay();
    // A recording for playback, its front end, rate and centre taking the user's place. 1, or
    // 0 (PLAY disabled).
    int OpenPlaybackFile(const std::string& path);
    // Stops and closes the playback file, if any. 1.
    int ClosePlaybackFile();
    // Plays the open file, paced by the sound output that carries the audio. 1, or 0.
    int StartPlayback();
    // The transport buttons STOP (390), PLAY (392), RECORD (393) and "File.." (213).
    static constexpr int kStop = 390;
    static constexpr int kPlay = 392;
    static constexpr int kRecord = 393;
    C3SButton* Transport(int id);
    void OnStop();
    void OnPlay();
    void OnRecord();
    void OnFile();
    bool IsRecording() const { return status_.Recording != 0; }
    // The series the current (or last) recording writes, for the status strip.
    const std::string& RecordPath() const { return recordPath_; }
    // $XDG_DATA_HOME/tolvane/recordings, created when missing; the record dialog starts there.
    std::string RecordingsFolder();
    // The rate index the exit saves: the receiver's (the one kept aside while a played file's
    // stands in), unless its converter configuration could not be loaded: the last that loaded
    // then, so that the next start does not stop at the same failure.
    int RateToSave() const;
    // The serial control port's state, for the "VCom" strip a source change rewrites.
    void SetVComOpen(bool open) { vcomOpen_ = open; }
    // WM_CLOSE: the exit handler runs once the close event has returned.
    bool OnClose() override;
    // The About box, filled from the receiver's state.
    void OnAbout();
    void FillAboutBox(ui::controls::CAboutDlg& dlg);
    // What start-up learns for the About box: the processor vendor check and a receiver whose
    // identity block was never written.
    void SetIntelProcessor(bool intel) { intelProcessor_ = intel; }
    void SetEepromUnprogrammed(bool unprogrammed) { eepromUnprogrammed_ = unprogrammed; }

    // ---- Receiver objects, settings, timers and exit (main_wnd_start.cpp) ----
    // What the receiver objects are made with. Empty members take the system's: the sound
    // card for both sound outputs.
    struct ReceiverOptions {
        std::function<std::unique_ptr<platform::AudioSink>()> makeSink;
    };
    void SetReceiverOptions(ReceiverOptions options);
    // Both inputs, both controllers, the command table, the sine/cosine table, both chains and
    // the output stage; the local controller active. Once, after Create. 1, or 0 when an input
    // cannot be initialised.
    int CreateReceiverObjects();
    // Applies the loaded settings to the controls and the active controller. 1, or 0 when the
    // converter configuration of the stored rate cannot be loaded.
    int ApplySettings();
    // One box naming the station and user list files refused since the last call (not
    // regular files, or too large); none when there were none.
    void WarnRefusedListFiles();
    // Applies the stored receiver state to the active controller and starts the timers.
    void Start();
    // The exit: saves, closes the control port, stops recording, playback and both inputs,
    // closes the receiver and frees the library, then destroys the window. The saves come
    // first, through ExitSaves, and a box says which failed.
    void OnExit();
    // The exit's saves, in order: the memory bank in view, the recording (its last blocks and
    // its sizes), the settings, the markers log. Each runs once, whether the exit or its last
    // resort comes to it first, on this window's thread or, when it does not answer, on the
    // last resort's own (platform/exit_saves.h); so each touches no window, and one that fails
    // says why on the exit services' log. The program's exit status follows them.
    platform::ExitSaves& ExitSaves() { return exitSaves_; }
    // From a stop signal, or the start of the exit, on: connection requests are dropped and no
    // recording starts.
    bool ExitBegun() const;
    // Any thread: a connect or hand-shake under way gives up at once (its socket closed), and
    // none starts from now on. For the exit, which must not wait on the network.
    void AbandonNetwork();
    // The settings record from the settings store of "Tolvane V5"; the window's stored place
    // and size are brought inside the screen's work area. The exit saves it back (ExitSaves): a
    // save that fails says why in a box and on the exit services' log, and the file keeps what
    // it held.
    int LoadSettings(const Rect& workArea);
    // What the exit closes that start-up opened (the receiver, the library, the network);
    // empty members do nothing.
    struct ExitServices {
        std::function<void()> closeReceiver;
        std::function<void()> freeLibrary;
        std::function<void()> stopNetwork;
        // The window is gone: the program's event loop ends.
        std::function<void()> quit;
        // One line for whoever runs the program (a settings save that failed).
        std::function<void(const std::string&)> log;
    };
    void SetExitServices(ExitServices services) { exitServices_ = std::move(services); }
    // Timer 2's clock and free-space query; empty members take the system's.
    struct TimerServices {
        // UTC seconds since 1970.
        std::function<std::int64_t()> utcNow;
        // Total free bytes of the volume that holds a folder; nothing when the query fails.
        std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeBytes;
        // Bytes the network input took since the last call (timer 4); the counter restarts.
        std::function<std::int64_t()> takeNetworkBytes;
    };
    void SetTimerServices(TimerServices services);
    // The timers' duties (main_wnd_timers.cpp); the window system calls it.
    void OnTimer(int id) override;
    // Timer ids and periods.
    static constexpr int kSMeterTimer = 1, kStatusTimer = 2, kRateTimer = 4, kKeepAliveTimer = 6,
                         kTimeLabelTimer = 8;
    // The AFC's fraction of a hertz not yet applied.
    double AfcRemainder() const { return afcRemainder_; }

    // ---- The serial control port and the software settings dialog (main_wnd_vcom.cpp) ----
    // Opens the port numbered VComPort and shows its state in the "VCom" strip (the last step
    // of the window's creation at start-up).
    void OpenControlPort();
    void CloseControlPort();
    // The software settings dialog, modal.
    void OnSoftwareSettings();


    // ---- Network client (main_wnd_net.cpp) ----
    // The network settings dialog on the settings record: kIdOk or kIdCancel.
    int OnNetworkSettings();
    // "File.." in the network source: the server address dialog and the connection.
    void OnServerAddress();
    // Connection requests come as UDP datagrams to 127.0.0.1 on the first port from this one
    // that nothing else holds: "host:port", with a final 'P' asking for the password.
    static constexpr int kRequestPortBase = 48000;
    static constexpr int kMaxRequestChars = 22;
    // The request text: the host before the first ':', then a decimal port 1..65535;
    // password: the last character is 'P'. False (outputs unspecified) for anything else.
    static bool ParseConnectRequest(std::string_view text, std::string& host, int& port, bool& password);
    // The servers' map identifies this copy by (request port x 100 + instance number), its
    // four bytes in reverse order.
    static std::uint32_t ServerMapId(int requestPort, int instance);
    // Binds the request listener on 127.0.0.1 at the first free port from the base: the
    // port, or 0 when none was free (the window then takes no requests).
    int FindFreeUdpPort();
    // This copy's number among the running ones (held until the window goes): 1 and up.
    int CountInstances();
    // The listener's receive thread: a datagram of 23 bytes or more is dropped here; the
    // text of another goes to OnConnectRequest on the GUI thread.
    static void OnRequestDatagram(void* user, platform::CQmUdpInput* listener, const std::uint8_t* data,
                                  int length, const platform::Ipv4Endpoint& sender);
    // A request's text (GUI thread): requests are handled one after the other. A host name is
    // looked up off the GUI thread, which answers the user, the control port and a stop signal
    // meanwhile; the requests behind it wait for its connect.
    void OnConnectRequest(int length, const char* data);
    // The server's hello was accepted / the session ended: from any thread; the work runs
    // on the GUI thread.
    void ApplyServerConfig(const session::ServerHello& hello);
    void OnServerDisconnected();
    // What the network input reports to (CAcqBoardOverIp::Init).
    CNetClientWindow& NetClient();
    int RequestPort() const;
    int InstanceNumber() const;
    std::uint32_t ServerMapIdentifier() const;
    // Tests: the first request port tried, set before Create.
    void SetRequestPortBase(int port);
    // Tests: how host names are looked up, a request's and the address dialogs' (the system
    // resolver's unless replaced).
    void SetLookUp(platform::Ipv4LookupStart lookUp);

    // ---- Command map ----
    // One entry of the window's command map: ids first..last go to handler. The map is
    // searched in order and the first entry that holds the id serves.
    struct CommandEntry {
        int first;
        int last;
        const char* name;
        void (*handler)(CMainWnd& w, int id);
    };
    static const std::vector<CommandEntry>& CommandMap();
    // The entry that serves id, or null.
    static const CommandEntry* FindCommand(int id);
    // The slider messages (WM_USER + 330..337, 339, 349); false for other offsets.
    bool OnSliderMessage(int offset);
    // The run-time switches of the main display.
    bool IsPaused() const { return paused_; }
    bool IsMaxHold() const { return maxHold_; }
    // The markers log the "MkrLog" button starts and stops and timer 7 feeds.
    CMarkersLog& MarkersLog();

    // ---- Owner interfaces ----
    void SetPalette(int index) override;
    void UserPaletteChanged() override;
    void SetFftPhases(int index) override;
    void SetSnap(int index) override;
    void EnableAudioDelay(int on) override;
    void StepFrequencyDigit(int digit, int wheelDelta) override;
    void SetPlaybackLoop(std::uint64_t start, std::uint64_t end) override;
    void SeekPlayback(std::uint64_t position) override;
    void SetUpperMute(int on, int levelDbm) override;
    void SetSquelch(int on, int levelDbm) override;
    ui::controls::SliderWheelStates GetSliderWheelStates() const override;
    void OnMainAvgSlider() override;
    void OnSecAvgSlider() override;
    void OnNoiseBlankerSlider() override;
    void OnNoiseRedSlider() override;
    void OnVolumeSlider() override;
    void OnVelSlider() override;
    void OnBrightnessSlider() override;
    void OnContrastSlider() override;
    void ShowListButtons(int index) override;
    void ShowAllButton(int checked) override;
    bool TuneTo(double kHz) override;
    void SetDemodMode(int demodulator) override;
    void RefreshDisplays() override;
    void MessageBeep() override;
    void WheelTune(int delta, unsigned flags) override;
    void SetFrequencyOffset(int hz) override;
    void SetCenterFrequencyKhz(double kHz) override;
    void SetCenterFrequency(int hz, bool rescale) override;
    bool IsFileModeActive() override;
    bool IsRetuning() override;
    void SetAmSplatterRejection(int on) override;
    void RestartFadeIn() override;
    CDisplay2View* GetMainDisplay() override { return &display_; }
    CDisplaySecView* GetSecDisplay() override { return &secDisplay_; }
    CSMeterView* GetSMeter() override { return &sMeterView_; }
    CNotifier& GetNotifier() override;
    void SetAutoNotch(int on) override;
    void SetCwPeak(int on) override;

    // ---- Parts, for the owner's handlers and tests ----
    CDisplay2& MainDisplay() { return display_; }
    CDisplaySec& SecDisplay() { return secDisplay_; }
    ui::controls::CSMeter& SMeter() { return sMeter_; }
    ui::palette::CDlgPalette& PaletteDialog() { return dlgPalette_; }
    ui::palette::CColorPicker& ColorPicker() { return picker_; }
    ui::palette::WaterfallPalettes& Palettes() { return palettes_; }
    ui::lists::CBitmapMemList& ListPanel() { return memList_; }
    ui::controls::CBitmapRecBar& RecordBar() { return recBar_; }
    ui::lists::CDlgNetmsg* NetMessages() { return netmsg_.get(); }
    // The keypad and down-converter dialog; the source logic refreshes it and enables its
    // converter controls as the input changes.
    CDlgFreq* FreqDialog() { return dlgFreq_.get(); }
    ui::controls::CDlgSlider* AutoNotchDialog() { return dlgAutoNotch_.get(); }
    ui::controls::CDlgSlider* CwPeakDialog() { return dlgCwPeak_.get(); }
    CBitmapText* Label(std::string_view name);
    CBitmapSliderV* Slider(std::string_view name);
    CChkButton* Check(int id);
    CIconButton* Icon(int id);
    CChkButtonDrop* Drop(int id);

protected:
    bool OnEraseBkgnd(MemDC& dc) override;
    void OnPaint(MemDC&) override {}  // the skin is drawn by the erase, children paint themselves
    void OnSize(int type, int cx, int cy) override;
    void OnLButtonDown(unsigned flags, platform::gui::Point p) override;
    void OnLButtonUp(unsigned flags, platform::gui::Point p) override;
    bool OnMouseWheel(unsigned flags, int delta, platform::gui::Point screen) override;
    bool OnCommand(int id, int code) override;
    // The sliders' moves (WM_USER + slider id).
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp, platform::gui::LParam lp) override;

    // The window system's own move and resize, started by a press on the title band or the
    // border; tests record them instead.
    virtual void BeginSystemMove() { StartSystemMove(); }
    virtual void BeginSystemResize(unsigned edges) { StartSystemResize(edges); }

private:
    // A child with its creation rectangle in client coordinates and its rule.
    struct Placed {
        platform::gui::Wnd* wnd;
        Rect origin;
        Moves moves;
    };
    bool CreateButton(const ControlSpec& c);
    void CreateValueLabels();
    void CreateLongSliders();
    void CreateDropDowns();
    void CreateStatusStrips();
    void CreateShortSliders();
    void Place(platform::gui::Wnd& w, Moves moves);
    void LayOutChildren(int dx, int dy);
    // The wheel over one of the waterfall zones of the right strip.
    void WheelWaterfallZone(WaterfallZone zone, int delta);
    // True while a recording runs or a playback file is open or playing.
    bool InFileMode() const { return status_.Recording != 0 || status_.PlaybackOpen != 0 || status_.Playing != 0; }
    CDspInput* Input() const;
    void ShowTunedFrequency();
    // Offset mode or file mode: moves the offset to `candidate` when the input accepts the
    // tuned frequency and the display shows it. 1 applied, 0 refused (nothing done), -1 not
    // visible (the caller moves the centre instead).
    int TryOffset(int candidate);

    // Displays and meter.
    CDisplay2 display_;
    CDisplaySec secDisplay_;
    ui::controls::CSMeter sMeter_;
    // The engine's view of the meter, forwarding to the meter window.
    class SMeterView : public CSMeterView {
    public:
        explicit SMeterView(ui::controls::CSMeter& m) : m_(m) {}
        void SetLevel(int overload, int locked, double levelDbm) override { m_.SetLevel(overload, locked, levelDbm); }
        double GetLevel() override { return m_.GetLevel(); }
        void SetConverterScale(int on) override { m_.SetConverterScale(on); }

    private:
        ui::controls::CSMeter& m_;
    } sMeterView_{sMeter_};

    CStatus status_;
    ui::DbPaths paths_;
    CDbHFCCFreqList hfcc_;
    CDbSkedFreqList sked_;
    CDbUserFreqList user1_;
    CDbUserFreqList user2_;
    CDbUserMemFreqList bank_;

    // Panels and buttons: every skinned button of the control table, by id.
    ui::controls::CBitmapFreq freq_;
    ui::lists::CBitmapMemList memList_;
    ui::controls::CBitmapRecBar recBar_;
    std::vector<std::unique_ptr<CBitmapText>> labels_;
    std::vector<std::unique_ptr<CBitmapSliderV>> sliders_;
    std::vector<std::unique_ptr<platform::gui::Wnd>> buttons_;

    // Palettes before the dialogs that read them.
    ui::palette::WaterfallPalettes palettes_;
    ui::palette::CDlgPalette dlgPalette_{*this};
    ui::palette::CColorPicker picker_{palettes_, *this};
    std::unique_ptr<ui::controls::CDlgSlider> dlgAutoNotch_;
    std::unique_ptr<ui::controls::CDlgSlider> dlgCwPeak_;
    std::unique_ptr<ui::lists::CDlgNetmsg> netmsg_;
    std::unique_ptr<CDlgFreq> dlgFreq_;
    std::unique_ptr<ui::lists::MainWndLists> lists_;

    platform::gui::GuiFont buttonFont_;
    platform::gui::GuiFont narrowButtonFont_;
    platform::gui::GuiFont labelFont_;
    platform::gui::GuiFont modeFont_;
    platform::gui::GuiFont statusFont_;

    CTolvaneDsp* dsp_ = nullptr;
    std::vector<Placed> placed_;
    int width_ = kBaseWidth;
    int height_ = kBaseHeight;
    bool layoutReady_ = false;
    bool started_ = false;
    bool maximized_ = false;
    bool retuning_ = false;
    AudioStage* audio_ = nullptr;
    // Whether the user had muted the audio before DRM or USER muted it.
    bool rememberedMuted_ = false;
    bool receiverPresent_ = false;
    // The front end and rate index kept while the WAV source is in use.
    struct FrontEnd {
        int preamp = 0, dither = 0, preselector = 0, attenuator = 0, rate = 0;
        void RestoreInto(CStatus& s) const;
    } keptFrontEnd_;
    int zoomIdx_ = 0;

    // ---- Input source, rate, recording and playback ----
    // The source buttons, rate buttons and front-end buttons of the source change.
    void ShowSourceButtons(int source);
    void ShowRateButtons(int rateIndex);
    // The current rate (CStatus::CurrentRateKsps) becomes rateIndex's on the active input's
    // converter clock.
    void SetCurrentRate(int rateIndex);
    void EnableRateButtons(bool enabled);
    void EnableFrontEndButtons(bool enabled);
    void EnableAttenuatorButtons(bool enabled);
    void EnableStepArrows(bool cfStep, bool centre, bool offset);
    void EnableConverterControls(bool enabled);
    void ShowTransport(bool stopDown, bool playDown, bool recordDown);
    // Makes dsp the controller that feeds the output stage and that every operation drives.
    void MakeActive(CTolvaneDsp* dsp);
    void StopInput(CTolvaneDsp* dsp);
    // Queues OnExit, which destroys the window, to run after the event being handled.
    void RequestExit();
    // The Span arrows with the retuning flag up; the source buttons.
    void OnSpan(int direction);
    void OnSource(int source);
    // A failure the engine reported (or, when it reported none, fallback) in a message box.
    void ShowFailure(std::size_t notesBefore, const char* fallback);
    // The recorder ended the recording into path by itself (a failed write): the window ends
    // it as STOP does, unless that recording has been stopped already.
    void OnRecordingEndedByItself(const std::string& path);
    // The player ended playback by itself (the part played lost its last whole block, and no
    // part follows it) and has said why: the window ends it as STOP does, unless it has been
    // stopped, or stopped and started again, meanwhile, and shows that nothing is measured:
    // both displays empty, the meter at no signal until something plays again.
    void OnPlaybackEndedByItself();
    CTolvaneDsp* localDsp_ = nullptr;
    CTolvaneDsp* remoteDsp_ = nullptr;
    CTolvaneOut* output_ = nullptr;
    // The rate of the last converter configuration that loaded (the stored one until one
    // does), and the rate indices whose configuration failed since (bit r for index r).
    int loadedRate_ = 0;
    unsigned failedRates_ = 0;
    // Why the receiver's converter holds no configuration (a load failed and no rate loaded in
    // its place), a sentence; empty once one loads.
    std::string noSamplesReason_;
    // The active controller's configuration of rateIndex, noting for the receiver's own
    // converter what loaded and what failed. The loader's code: 0 loaded.
    int ConfigureRate(int rateIndex);
    // After a configuration has loaded: the chain told, the sound restarted and, with
    // restart, the input started again.
    void ResumeAfterLoad(bool restart);
    // The receiver receives nothing, for `reason`: no rate lit, the displays emptied, the
    // status strip saying so.
    void ShowReceivingNothing(std::string reason);
    // The box of a recording refused while the receiver receives nothing.
    void ShowNoSamplesRefusal();
    bool vcomOpen_ = false;
    bool intelProcessor_ = true;
    bool eepromUnprogrammed_ = false;
    std::string recordPath_;
    // Shows the engine's messages in boxes on the GUI thread, counting them.
    class WindowNotifier : public CNotifier {
    public:
        explicit WindowNotifier(CMainWnd& w) : w_(w) {}
        void Notify(const std::string& caption, const std::string& text) override;
        std::size_t Count() const { return count_.load(); }
        // The caption and text of the last message told, from any thread.
        std::string LastMessage() const;
        // While set (GUI thread only), messages told on the GUI thread are counted and not
        // shown; those of other threads still are.
        void SetQuiet(bool quiet) { quiet_ = quiet; }

    private:
        CMainWnd& w_;
        std::atomic<std::size_t> count_{0};
        bool quiet_ = false;
        mutable std::mutex lastLock_;
        std::string last_;
    } notifier_{*this};

    // ---- Receiver objects, timers and exit ----
    struct ReceiverObjects;
    struct ReceiverObjectsDeleter {
        void operator()(ReceiverObjects* r) const;
    };
    std::unique_ptr<ReceiverObjects, ReceiverObjectsDeleter> receiver_;
    ReceiverOptions receiverOptions_;
    ExitServices exitServices_;
    TimerServices timerServices_;
    class ControlPortOwner;
    struct ControlPortOwnerDeleter {
        void operator()(ControlPortOwner* p) const;
    };
    std::unique_ptr<ControlPortOwner, ControlPortOwnerDeleter> controlPort_;
    double afcRemainder_ = 0.0;
    bool exited_ = false;
    // The exit's saves (ExitSaves) and why the bank and the settings were not saved.
    void AddExitSaves();
    bool SaveBankAtExit();
    bool EndRecordingAtExit();
    bool SaveSettingsAtExit();
    bool CloseMarkersLogAtExit();
    void LogExit(const std::string& line);
    platform::ExitSaves exitSaves_;
    // Written by the save that failed, on whichever thread ran it; read once ExitSaves says
    // it has ended.
    std::string bankFailure_;
    std::string settingsFailure_;
    // What the exit's saves need of this window. They may run on the last resort's thread
    // while the window thread is held, still writing the window's own state when it comes
    // back: they read none of that, only this copy, which the window thread hands over at
    // every turn of its event loops (so it is the state as the window thread last left it
    // between events) and again before it runs a save itself.
    struct ExitHandOver {
        CStatus settings;  // as saved: with the receiver's own front end, at a rate that loads
        bool bankInView = false;
        CTolvaneDsp* recorder = nullptr;  // the controller recording, when one does
        CMarkersLog* markersLog = nullptr;
    };
    void HandOverToExit();
    // The last copy handed over, made afresh first when called on the window thread.
    ExitHandOver HandedOverToExit();
    mutable std::mutex handOverLock_;
    ExitHandOver handOver_;
    std::unique_ptr<platform::gui::EachLoopTurn> handOverTurns_;
    // The thread the window is made and run on.
    const std::thread::id windowThread_ = std::this_thread::get_id();
    void OnStatusTimer();
    void OnRateTimer();
    // The meter's reading every 100 ms, from the active controller; no signal while a
    // recording that ended by itself, or a receiver that delivers nothing, leaves nothing to
    // measure.
    void OnSMeterTimer();

    // ---- Command map ----
    bool paused_ = false;
    bool maxHold_ = false;
    std::unique_ptr<CMarkersLog> markersLog_;

    // ---- Network client ----
    MainWndNet& Net();
    void StartRequestListener();
    // Handles the waiting requests until one waits for its host's lookup.
    void HandleConnectRequests();
    // True when the request's connect waits for its host's lookup (OnRequestHostFound).
    bool HandleConnectRequest(const std::string& text);
    // number: the lookup's (MainWndNet::lookupNumber when it began).
    void OnRequestHostFound(std::uint64_t number, const std::string& host, int port,
                            std::optional<std::uint32_t> address);
    // The user has chosen a server: the request whose host is being looked up and those
    // waiting behind it are given up.
    void GiveUpWaitingRequests();
    // Shows the network settings while no nickname is set; false when cancelled.
    bool EnsureNickname();
    void ConnectTo(const std::string& address, const std::string& host, int port);
    void ApplyPendingServerConfig();
    void ApplyServerConfigNow(const session::ServerHello& hello);
    void OnServerDisconnectedNow();
    std::unique_ptr<MainWndNet> net_;
};

}  // namespace ui::mainwnd
