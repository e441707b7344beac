// CMainWnd as the owner of the serial control port and of the software settings dialog: the
// operations both ask of the window, the port opened at start-up and closed at exit.
#include <array>
#include <optional>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/lib_functions.h"
#include "ui/main/audio_stage.h"
#include "ui/main/main_wnd.h"
#include "ui/main/tuning_tables.h"
#include "ui/vcom/dlg_reg_settings.h"
#include "ui/vcom/reg_settings_owner.h"
#include "ui/vcom/vcom.h"
#include "ui/vcom/vcom_codes.h"
#include "ui/vcom/vcom_owner.h"

namespace ui::mainwnd {

// Every call comes on the GUI thread (the port's reader hands its frames over).
class CMainWnd::ControlPortOwner final : public ui::vcom::VComOwner, public ui::vcom::RegSettingsOwner {
public:
    // port_ is given this object as its owner; w_ is declared before port_, so the window
    // reference is bound before the port is built.
    explicit ControlPortOwner(CMainWnd& w) : w_(w), port_(*this) {}
    // The port is closed in the body, before any member is destroyed, so w_ and port_ are both
    // still alive while Close runs.
    ~ControlPortOwner() override { port_.Close(); }

    CStatus& Status() override { return w_.status_; }

    // ---- The port's commands ----
    int GetTunedFrequency() override { return w_.GetTunedFrequency(); }
    // The window's bool result reaches the port as 1 or 0.
    int TuneTo(double kHz) override { return w_.TuneTo(kHz) ? 1 : 0; }
    // Takes no mode: the window applies whatever index is already in status_.DemIdx, which the
    // port reaches through Status().
    void SetDemodMode() override { w_.SetDemodMode(w_.status_.DemIdx); }
    void UpdateCwReverse() override { w_.UpdateCwReverse(); }
    void UpdateRttyReverse() override { w_.UpdateRttyReverse(); }
    // The index is stored in the status first, so the status records the port's choice as well as
    // the receiver.
    void SetAttenuator(int index) override {
        w_.status_.AttenuatorIdx = index;
        w_.SetAttenuator(index);
    }
    void SetPreampAndDither(int preamp, int dither) override { w_.SetPreampAndDither(preamp, dither); }
    void SetAgcMode(int agc) override { w_.SetAgcMode(agc); }
    int SetSampleRate(int rateIndex) override { return w_.SetSampleRate(rateIndex); }
    // Any nonzero result of GetSquelch counts as true; nullptr is passed as its argument.
    bool GetSquelch() override { return w_.sMeter_.GetSquelch(nullptr) != 0; }
    double GetSignalLevel() override { return w_.GetSignalLevel(); }
    int StartRecording(const std::string& path) override { return w_.StartRecording(path, false); }
    void StopRecordAndPlay() override { w_.StopRecordAndPlay(); }
    std::string RecordingsFolder() override { return w_.RecordingsFolder(); }
    void SetPassbandEdges(int bwIndex, int a, int b, int rangeHz) override {
        // As a press of the bandwidth button, then the edges on the passband display.
        w_.SendCommand(219 + bwIndex, platform::gui::kBnClicked);
        // Computed after the button's command has run, from the demodulator index then in status_;
        // the passband display is only set once it has been created.
        const auto [low, high] = ui::vcom::PassbandEdgeFractions(w_.status_.DemIdx, a, b, rangeHz);
        if (w_.secDisplay_.IsCreated()) w_.secDisplay_.SetPassband(low, high);
    }
    void SetAudioOn(int on) override { w_.SetAudioOn(on); }
    void SetNoiseBlankerType(int type) override { w_.SetNoiseBlankerType(type); }
    void SetNoiseBlankerOn(int on) override { w_.SetNoiseBlankerOn(on); }
    void SetNoiseReductionOn(int on) override { w_.SetNoiseReductionOn(on); }
    void SetAutoNotch(int on) override { w_.SetAutoNotch(on); }
    void SetCwPeak(int on) override { w_.SetCwPeak(on); }
    // Each slider command moves the named main-window slider, if there is one, and then runs the
    // window's matching handler through Slide.
    void ApplyVolumeSlider(double position) override { Slide("Volume", position, &CMainWnd::OnVolumeSlider); }
    void ApplyNoiseBlanker(double position) override {
        Slide("NoiseBlanker", position, &CMainWnd::OnNoiseBlankerSlider);
    }
    void ApplyNoiseRed(double position) override { Slide("NoiseRed", position, &CMainWnd::OnNoiseRedSlider); }
    // Auto notch and CW peak keep their sliders in their own dialogs: the slider moves only while
    // that dialog exists, but the window's apply step runs either way.
    void ApplyAutoNotch(double position) override {
        if (w_.dlgAutoNotch_) w_.dlgAutoNotch_->Slider().SetValue(position);
        w_.ApplyAutoNotch();
    }
    void ApplyCwPeak(double position) override {
        if (w_.dlgCwPeak_) w_.dlgCwPeak_->Slider().SetValue(position);
        w_.ApplyCwPeak();
    }
    std::uint32_t LibraryVersion() override { return LibGetDLLVersion(); }
    // Gives no record when no receiver is present, the input is the network, there is no input
    // object, or ReadEeprom returns 0; otherwise it gives the 12-byte block as read.
    std::optional<std::array<std::uint8_t, 12>> ReceiverRecord() override {
        CDspInput* input = w_.Input();
        if (!w_.receiverPresent_ || w_.status_.InputSource == kSourceNetwork || input == nullptr) return std::nullopt;
        CDspInput::EepromBlock block{};
        if (input->ReadEeprom(block) == 0) return std::nullopt;
        return block;
    }

    // ---- The settings dialog's re-application ----
    int GetWaterfallMode() override { return waterfallMode_; }
    void SetWaterfallMode(int mode) override { waterfallMode_ = mode; }
    void SetFmDeemphasisTau(int microseconds) override { w_.SetFmDeemphasisTau(microseconds); }
    void EnableFmDeemphasis(int on) override { w_.EnableFmDeemphasis(on); }
    void SetSMeterUnits(int units) override { w_.SetSMeterUnits(units); }
    void ApplyDisplaySettings() override {
        if (w_.display_.IsCreated()) w_.display_.ApplySettings();
    }
    // Until the DSP object exists, the rise time, threshold and AM setting below are dropped
    // rather than kept for later; the same holds for the latency while audio_ is null.
    void SetAgcRiseTime(int ms) override {
        if (w_.dsp_ != nullptr) w_.dsp_->SetAgcRiseTime(ms);
    }
    void SetAgcThreshold(double threshold) override {
        if (w_.dsp_ != nullptr) w_.dsp_->SetAgcThreshold(threshold);
    }
    void SetAmPostAgc(int on) override {
        if (w_.dsp_ != nullptr) w_.dsp_->SetAmPostAgc(on);
    }
    void SetLatency(int buffers) override {
        if (w_.audio_ != nullptr) w_.audio_->SetLatency(buffers);
    }
    void SetWaterfallSpeed(int speed) override { w_.SetWaterfallSpeed(speed); }
    void EnableAudioDelay(int on) override { w_.EnableAudioDelay(on); }
    // The settings dialog reaches the port through this virtual; the window uses the plain Port()
    // below.
    ui::vcom::VCom& ControlPort() override { return port_; }
    std::string_view ApplicationTitle() override { return kApplicationTitle; }
    // vcomOpen_ is true only when the text is exactly the strip text for an open port, so any
    // other text marks the port closed; the strip is updated only if a label named VCom exists.
    void ShowPortState(std::string_view text) override {
        w_.vcomOpen_ = text == ui::vcom::VComStripText(true);
        if (CBitmapText* strip = w_.Label("VCom")) strip->SetText(text);
    }

    ui::vcom::VCom& Port() { return port_; }

private:
    // apply is a pointer to a CMainWnd member function, called on w_ even when no slider of that
    // name is found.
    void Slide(const char* name, double position, void (CMainWnd::*apply)()) {
        if (CBitmapSliderV* s = w_.Slider(name)) s->SetValue(position);
        (w_.*apply)();
    }

    CMainWnd& w_;
    ui::vcom::VCom port_;
    // The waterfall is drawn one way only; the dialog's choice is kept for it.
    int waterfallMode_ = 1;
};

// Defined here, where ControlPortOwner is complete, so controlPort_ can name the type while it is
// only declared.
void CMainWnd::ControlPortOwnerDeleter::operator()(ControlPortOwner* p) const { delete p; }

// Builds the owner on first use and keeps it; an empty port name leaves the port shut without
// trying Open, and the strip then shows the closed text.
void CMainWnd::OpenControlPort() {
    if (!controlPort_) controlPort_.reset(new ControlPortOwner(*this));
    const std::string name = ui::vcom::VComPortName(status_.VComPort, kApplicationTitle);
    const bool open = !name.empty() && controlPort_->Port().Open(name);
    controlPort_->ShowPortState(ui::vcom::VComStripText(open));
    // Called whether or not the port opened.
    controlPort_->Port().ShowOpenFailure(this);
}

// The owner and its port object stay alive after closing, so a later OpenControlPort reuses them;
// vcomOpen_ is cleared directly because ShowPortState is not called here.
void CMainWnd::CloseControlPort() {
    if (controlPort_) controlPort_->Port().Close();
    vcomOpen_ = false;
}

// The settings dialog can come up before the port was ever opened, so it builds the owner the same
// way.
void CMainWnd::OnSoftwareSettings() {
    if (!controlPort_) controlPort_.reset(new ControlPortOwner(*this));
    ui::vcom::RunSoftwareSettings(*controlPort_, this);
}

}  // namespace ui::mainwnd
