#pragma once

// The modal dialog " Software Settings": the program-wide settings that have no control of
// their own on the main window. Showing fills it from the settings record; "Apply changes"
// checks, stores and applies at once (the dialog stays open); "Restore default values"
// only refills the controls; "Close" leaves without further action.

#include <string>
#include <string_view>

#include "platform/gui/dialog.h"
#include "ui/vcom/reg_settings_owner.h"

namespace ui::vcom {

// Control ids of the dialog.
enum RegSettingsId {
    kIdRestoreDefaults = 1004,
    kIdAudioLatency = 1005,
    kIdMouseWheelReverse = 1008,
    kIdVbFilterTaps = 1010,
    kIdAgcRiseTime = 1012,
    kIdAmHighPass = 1014,
    kIdAmPostAgc = 1016,
    kIdAgcThreshold = 1018,
    kIdCwPitch = 1020,
    kIdRttyPitch = 1022,
    kIdRecTime125k = 1024,
    kIdRecTime250k = 1026,
    kIdRecTime500k = 1028,
    kIdRecTime1m = 1030,
    kIdRecTime2m = 1032,
    kIdVComPort = 1034,
    kIdLevelBarPos = 1035,
    kIdApplyChanges = 1037,
    kIdMkrUnits = 1040,
    kIdMkrLogInterval = 1043,
    kIdWfAgc = 1047,
    kIdWfMode = 1049,
    kIdStrDelay = 1051,
    kIdFmDeEmphTau = 1052,
    kIdFmDeEmphEnable = 1055,
};

platform::gui::DialogTemplate RegSettingsTemplate();

class CDlgRegSettings : public platform::gui::Dialog {
public:
    explicit CDlgRegSettings(RegSettingsOwner& owner);

    void OnRestoreDefaults();
    void OnApplyChanges();

protected:
    void OnShowWindow(bool shown) override;
    bool OnCommand(int id, int code) override;

private:
    // One edit: parses it, limits it to [lo, hi] and stores it in field. Out of range (an
    // empty or unreadable edit included): a message box, and the edit shows the value stored
    // before. An unreadable edit leaves the field as it was.
    void ApplyEdit(int id, int& field, int lo, int hi, std::string_view message, std::string_view caption);
    int ListIndex(int id, int previous) const;

    RegSettingsOwner& owner_;
};

// Runs the dialog modally, as the About box's "Software Settings" request does.
int RunSoftwareSettings(RegSettingsOwner& owner, platform::gui::Wnd* parent);

}  // namespace ui::vcom
