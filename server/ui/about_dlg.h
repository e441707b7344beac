#pragma once

// server::CAboutDlg: the server's About box. The receiver program's box with the server's
// caption and line, its fields filled from the core's identity record, the "Software
// Settings" button kept but never shown, and "Server Settings" in place of the network
// settings.

#include "server/ui/view_core.h"
#include "ui/controls/about_dlg.h"

namespace server {

class CAboutDlg : public ui::controls::CAboutDlg {
public:
    explicit CAboutDlg(const AboutTexts& identity);

    static constexpr int kServerSettings = kNetworkSettings;

    bool ServerSettingsRequested() const { return NetworkSettingsRequested(); }

protected:
    bool OnInitDialog() override;
};

}  // namespace server
