#pragma once

// The server window's view of the real server core (server/main_wnd_core.h): reads go to the
// core's status model, log and settings; every action runs on the core's control loop, so the
// window never touches the receiver objects or the settings record from the GUI thread.

#include "server/main_wnd_core.h"
#include "server/ui/view_core.h"

namespace server {

class CoreAdapter : public ServerViewCore {
public:
    // The core outlives the adapter.
    explicit CoreAdapter(CMainWnd& core);
    ~CoreAdapter() override;

    const CLogRing& LogRing() const override;
    StatusLabelTexts StatusLabels() const override;
    AboutTexts Identity() const override;
    ServSettingsDialogValues ServerSettings() const override;
    SoftwareSettingsValues SoftwareSettings() const override;
    void SetChangeListener(std::function<void()> listener) override;

    void ApplyServerSettings(const ServSettingsDialogValues& values) override;
    void ApplySoftwareSettings(const SoftwareSettingsValues& values) override;
    void SetBlacklistEnabled(bool on) override;
    BlacklistReload ReloadBlacklist() override;
    void SetWindowPosition(int x, int y) override;
    void Shutdown() override;

private:
    // Runs fn on the core's control loop and waits for it.
    void OnLoop(const std::function<void()>& fn) const;

    CMainWnd& core_;
    // The directory host is not edited by the dialog; it goes back as it came.
    mutable std::string directoryHost_;
};

// The dialog's values from the core's and back: the LO as magnitude and sign.
ServSettingsDialogValues ToDialogValues(const ServerSettingsValues& v, bool passwordStored);
ServerSettingsValues FromDialogValues(const ServSettingsDialogValues& v, const std::string& directoryHost);

}  // namespace server
