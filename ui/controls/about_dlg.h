#pragma once
// CAboutDlg: the About box. It shows the program's icon, name and description, the receiver's
// serial number and hardware version, the software and receiver-library versions and the
// processor type, and offers two settings dialogs: either button closes the box as OK does and
// leaves a request that the caller acts on once the box has closed. The caller fills the texts
// and flags before DoModal.

#include <string>

#include "platform/gui/dialog.h"
#include "resources/strings/ui_strings.h"

namespace ui::controls {

// The box's fixed texts; the defaults are the receiver program's.
struct AboutBoxText {
    std::string title = ui_text::kAboutTitle;
    std::string programName = ui_text::kAboutProgramName;
    std::string description = ui_text::kAboutDescription;
    std::string secondButton = ui_text::kAboutNetworkSettings;
};

class CAboutDlg : public platform::gui::Dialog {
public:
    // Controls: the value fields and the buttons.
    static constexpr int kSerialNumber = 1000;
    static constexpr int kHardwareVersion = 1001;
    static constexpr int kSoftwareVersion = 1002;
    static constexpr int kLibraryVersion = 1003;
    static constexpr int kCpuType = 1004;
    static constexpr int kSoftwareSettings = 1037;
    static constexpr int kNetworkSettings = 1038;

    explicit CAboutDlg(const AboutBoxText& text = {});

    // Filled by the caller before DoModal.
    std::string serialNumber;
    std::string hardwareVersion;
    std::string softwareVersion;
    std::string libraryVersion;
    bool softwareSettingsEnabled = false;
    bool networkSettingsEnabled = false;
    bool intelProcessor = true;

    // Read by the caller after DoModal.
    bool SoftwareSettingsRequested() const { return softwareSettingsRequested_; }
    bool NetworkSettingsRequested() const { return networkSettingsRequested_; }

protected:
    bool OnInitDialog() override;
    void OnPaintArea(int id, platform::gui::MemDC& dc) override;
    void OnSoftwareSettings();
    void OnNetworkSettings();

private:
    bool softwareSettingsRequested_ = false;
    bool networkSettingsRequested_ = false;
};

}  // namespace ui::controls
