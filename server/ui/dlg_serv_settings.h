#pragma once

// CDlgServSettings: the modal " Tolvane Server Settings" dialog: server mode, port, identity,
// welcome message, password, session time limits, the directory listing, the external
// down-converter and the IP filter. The caller fills Values() before DoModal and reads them
// back after OK. The IP filter's check box and "Reload blacklist file" act on the core at once
// (also when the dialog is cancelled afterwards); OK runs the checks of serv_settings_check.h
// and stays open, with the focus on the offending field, until they pass.

#include "platform/gui/dialog.h"
#include "server/serv_settings_check.h"
#include "server/ui/view_core.h"

namespace server {

platform::gui::DialogTemplate ServSettingsTemplate();

class CDlgServSettings : public platform::gui::Dialog {
public:
    explicit CDlgServSettings(ServerViewCore& core);

    ServSettingsDialogValues& Values() { return values_; }

    // Shown when a password is stored and the edit is left empty.
    static constexpr const char* kPasswordStoredHint = "(password stored)";

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id, int code) override;

private:
    void EnableDirectoryFields(bool on);
    void OnIpFilter();
    void OnReloadBlacklist();
    ServSettingsFields ReadFields() const;

    ServerViewCore& core_;
    ServSettingsDialogValues values_;
};

}  // namespace server
