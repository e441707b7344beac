#pragma once
// CDlgFreq: the modeless " Frequency" dialog shown by a double-click on the frequency readout.
// Its keypad types a frequency into an edit and tunes it in kHz or MHz; its right half chooses
// one of four stored external down-converters (or none) and edits their LO frequency, side
// ("RF<LO": LO above the signal, stored as a negative frequency) and gain. GUI thread only.

#include <string>

#include "engine/control/status.h"
#include "platform/gui/dialog.h"

namespace ui::mainwnd {

// What the dialog asks of the main window.
class FreqDialogOwner {
public:
    virtual ~FreqDialogOwner() = default;
    // Tunes to kHz; false when the input refuses the frequency.
    virtual bool TuneTo(double kHz) = 0;
    // 0 none, 1..4: applies that converter's stored LO and gain.
    virtual void SelectDownConverter(int index) = 0;
    virtual void MessageBeep() = 0;
};

class CDlgFreq : public platform::gui::Dialog {
public:
    static constexpr int kTemplateId = 191;
    static constexpr int kIdEntry = 1001;
    static constexpr int kIdDigit0 = 3;  // "0"; "1".."9" are 4..12
    static constexpr int kIdPoint = 13;
    static constexpr int kIdBack = 14;
    static constexpr int kIdKhz = 15;
    static constexpr int kIdMhz = 16;
    static constexpr int kIdNone = 1090;  // converters 1..4: 1091..1094
    static constexpr int kIdLo1 = 1100;   // LO edits 1100..1103, MHz
    static constexpr int kIdRfLo1 = 1104;  // "RF<LO" boxes 1104..1107
    static constexpr int kIdGain1 = 1108;  // gain edits 1108..1111, dB
    static constexpr int kIdSave = 1037;
    // The keypad enters at most this many characters; "kHz"/"MHz" read at most kMaxRead.
    static constexpr int kMaxKeypadChars = 9;
    static constexpr int kMaxRead = 12;
    // Highest LO frequency a converter may store, MHz.
    static constexpr double kMaxLoMhz = 960.0;

    CDlgFreq(FreqDialogOwner& owner, CStatus& status);

    // Creates the dialog hidden, owned by parent. True when it exists.
    bool Create(Wnd* parent);

    // Loads the converter rows from the settings (the receiver's converters) or from the
    // converter in effect for a WAV file or a server; clears the modified flag.
    void FillConverterFields();
    // The radios and "Save" are usable only with on = 1 (the receiver is the input and nothing
    // records or plays); the chosen converter's row stays editable either way.
    void EnableConverterControls(int on);
    // When shown: refills the converter rows and gives the entry the focus.
    void Refresh();

    int KeypadTarget() const { return target_; }
    bool IsModified() const { return modified_; }
    // Controls report here as (id, notification); public so that tests can send the focus
    // notifications a window without activation never gets.
    bool OnCommand(int id, int code) override;

protected:
    void OnShowWindow(bool shown) override;

private:
    void OnKey(int id);
    void OnTune(double toKhz);
    void OnConverter(int index);
    void OnSave();
    void EnableRows(int chosen);
    void SetModified();

    FreqDialogOwner& owner_;
    CStatus& status_;
    int target_ = kIdEntry;
    bool modified_ = false;
    bool filling_ = false;  // true while the dialog itself sets the rows' text
    bool convertersEnabled_ = true;
    double frequencyKhz_ = 0.0;
};

}  // namespace ui::mainwnd
