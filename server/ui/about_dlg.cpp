/*
 * Fills the shared About box with the server's texts and the core's identity record. Both settings
 * buttons are enabled, and the software one is then hidden once the controls exist.
 */
#include "server/ui/about_dlg.h"

#include <QWidget>

#include "resources/strings/server_strings.h"

namespace server {

namespace {

ui::controls::AboutBoxText ServerTexts() {
    return {server_text::kAboutTitle, server_text::kAppTitle, server_text::kAboutDescription,
            server_text::kAboutServerSettings};
}

}  // namespace

CAboutDlg::CAboutDlg(const AboutTexts& identity) : ui::controls::CAboutDlg(ServerTexts()) {
    serialNumber = identity.serialNumber;
    hardwareVersion = identity.hardwareVersion;
    softwareVersion = identity.softwareVersion;
    libraryVersion = identity.libraryVersion;
    intelProcessor = identity.intelProcessor;
    softwareSettingsEnabled = true;
    networkSettingsEnabled = true;
}

bool CAboutDlg::OnInitDialog() {
    // The base creates the controls, so the button can only be hidden after this call.
    const bool ok = ui::controls::CAboutDlg::OnInitDialog();
    // Created without the visible style: only "OK" and "Server Settings" can be pressed.
    if (QWidget* w = Item(kSoftwareSettings)) w->hide();
    return ok;
}

}  // namespace server
