#pragma once

// The modal dialog "Network Settings": what the client tells every server about itself (its
// UDP port, nickname and location) and how fast the displays may be refreshed from the
// network. OK checks the fields in a fixed order; the first failure shows its box, puts the
// focus on its field and keeps the dialog open.

#include <string>

#include "platform/gui/dialog.h"

namespace ui::netdlg {

enum CliSettingsId {
    kCliNickname = 1056,
    kCliCity = 1057,
    kCliLongitude = 1058,
    kCliLatitude = 1059,
    kCliVideoRate = 1060,
    kCliPort = 1062,
};

// The six settings the dialog edits.
struct CliSettingsValues {
    int port = 8014;
    std::string nickname;
    std::string country;
    std::string longitude = "0.000000";
    std::string latitude = "0.000000";
    int videoRate = 80;  // percent
};

platform::gui::DialogTemplate CliSettingsTemplate();

class CDlgCliSettings : public platform::gui::Dialog {
public:
    explicit CDlgCliSettings(const CliSettingsValues& values);
    // After OK: the checked values, longitude and latitude rewritten with six decimals.
    const CliSettingsValues& Values() const { return values_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void Refuse(const char* message, const char* caption, int id);

    CliSettingsValues values_;
};

}  // namespace ui::netdlg
