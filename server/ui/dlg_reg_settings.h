#pragma once

// server::CDlgRegSettings: the server's " Software Settings" dialog. The receiver program's
// dialog without the audio stream delay and FM de-emphasis, and with the AM high-pass filter
// taking 5..500 Hz. Showing fills it from the core's values; "Apply changes" checks each edit
// in turn (a value out of range is limited, reported in a message box naming the field and
// its limits, and the edit shows the previous value again), takes the list selections and
// hands the result to the core, which applies the demodulator, the AGC and the AM post-AGC
// switch and nothing more. "Restore default values" only refills the controls.

#include "platform/gui/dialog.h"
#include "server/ui/view_core.h"

namespace server {

enum ServRegSettingsId {
    kRegRestoreDefaults = 1004,
    kRegAudioLatency = 1005,
    kRegMouseWheelReverse = 1008,
    kRegVbFilterTaps = 1010,
    kRegAgcRiseTime = 1012,
    kRegAmHighPass = 1014,
    kRegAmPostAgc = 1016,
    kRegAgcThreshold = 1018,
    kRegCwPitch = 1020,
    kRegRttyPitch = 1022,
    kRegRecTime125k = 1024,
    kRegRecTime250k = 1026,
    kRegRecTime500k = 1028,
    kRegRecTime1m = 1030,
    kRegRecTime2m = 1032,
    kRegVComPort = 1034,
    kRegLevelBarPos = 1035,
    kRegApplyChanges = 1037,
    kRegMkrUnits = 1040,
    kRegMkrLogInterval = 1043,
    kRegWfAgc = 1047,
    kRegWfMode = 1049,
};

platform::gui::DialogTemplate ServRegSettingsTemplate();

class CDlgRegSettings : public platform::gui::Dialog {
public:
    explicit CDlgRegSettings(ServerViewCore& core);

    void OnRestoreDefaults();
    void OnApplyChanges();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    void Fill(const SoftwareSettingsValues& v);

    ServerViewCore& core_;
    SoftwareSettingsValues values_;
};

}  // namespace server
