// The About box: its texts and buttons by the caller's flags, and the requests its buttons
// leave for the caller.
#include <gtest/gtest.h>

#include <QWidget>

#include <functional>

#include "platform/gui/boxes.h"
#include "resources/strings/server_strings.h"
#include "resources/strings/ui_strings.h"
#include "ui/controls/about_dlg.h"
#include "ui/controls/tests/owner_fake.h"

namespace ui::controls::testing {
namespace {

using platform::gui::Dialog;
using platform::gui::kIdCancel;
using platform::gui::kIdOk;

// Runs the box with a stand-in for the user, who sees it open and acts on it.
int RunAbout(CAboutDlg& about, const std::function<void(Dialog&)>& user) {
    // Every dialog shown while these hooks are set goes through runModal, so the box hands its
    // built items to the user callback instead of waiting for real input.
    platform::gui::GuiHooks hooks;
    hooks.runModal = [&](Dialog& d) {
        user(d);
        return kIdCancel;  // the user closed it with Escape unless a button ended it
    };
    // SetGuiHooks returns the hooks it replaces so they can be put back once DoModal returns. The
    // lambda refers to the local user callback, so it must not stay installed after this function
    // ends.
    const platform::gui::GuiHooks old = platform::gui::SetGuiHooks(hooks);
    MessageHost host;
    // The result is the id of the button that ended the box, or the kIdCancel from runModal when
    // nothing did.
    const int result = about.DoModal(&host);
    platform::gui::SetGuiHooks(old);
    return result;
}

// Each case builds a new CAboutDlg, so no flag or text carries over from the case before.
TEST(AboutBox, ShowsTheCallersTextsAndEnablesButtonsByItsFlags) {
    const struct {
        bool software;
        bool network;
        bool intel;
        // Expected text of the CPU item: "Intel" when intelProcessor is set and "Non Intel" when
        // it is not.
        const char* cpu;
    } cases[] = {
        {true, true, true, "Intel"},
        {false, true, false, "Non Intel"},  // a network session: no software settings
        {false, false, true, "Intel"},
    };
    for (const auto& c : cases) {
        CAboutDlg about;
        // The four texts must come back unchanged, including the letters and spaces inside the
        // version strings.
        about.serialNumber = "00042-A1B2-C3D4-E5F6";
        about.hardwareVersion = "1.2";
        about.softwareVersion = "v5.0b - V5 alpha version";
        about.libraryVersion = "3.7";
        about.softwareSettingsEnabled = c.software;
        about.networkSettingsEnabled = c.network;
        about.intelProcessor = c.intel;
        RunAbout(about, [&](Dialog& d) {
            EXPECT_EQ(d.Title(), ui_text::kAboutTitle);
            EXPECT_EQ(d.ItemText(CAboutDlg::kSerialNumber), "00042-A1B2-C3D4-E5F6");
            EXPECT_EQ(d.ItemText(CAboutDlg::kHardwareVersion), "1.2");
            EXPECT_EQ(d.ItemText(CAboutDlg::kSoftwareVersion), "v5.0b - V5 alpha version");
            EXPECT_EQ(d.ItemText(CAboutDlg::kLibraryVersion), "3.7");
            EXPECT_EQ(d.ItemText(CAboutDlg::kCpuType), c.cpu);
            EXPECT_EQ(d.Item(CAboutDlg::kSoftwareSettings)->isEnabled(), c.software);
            EXPECT_EQ(d.Item(CAboutDlg::kNetworkSettings)->isEnabled(), c.network);
            // The settings buttons keep the same captions whether they are enabled or not; only
            // their enabled state follows the flags.
            EXPECT_EQ(d.ItemText(CAboutDlg::kSoftwareSettings), ui_text::kAboutSoftwareSettings);
            EXPECT_EQ(d.ItemText(CAboutDlg::kNetworkSettings), ui_text::kAboutNetworkSettings);
            // OK is enabled in every case, whatever the flags.
            EXPECT_TRUE(d.Item(platform::gui::kIdOk)->isEnabled());
        });
    }
}

// Each row gives the button to click, whether the software button is enabled, the result DoModal
// must return, and the two requests expected afterwards.
TEST(AboutBox, EachSettingsButtonClosesTheBoxWithItsRequest) {
    const struct {
        int button;  // 0: the user closes the box with Escape
        bool enabled;
        int result;
        bool software;
        bool network;
    } cases[] = {
        {kIdOk, true, kIdOk, false, false},
        {0, true, kIdCancel, false, false},
        {CAboutDlg::kSoftwareSettings, true, kIdOk, true, false},
        {CAboutDlg::kNetworkSettings, true, kIdOk, false, true},
        {CAboutDlg::kSoftwareSettings, false, kIdCancel, false, false},  // disabled: no click
    };
    for (const auto& c : cases) {
        CAboutDlg about;
        // The network button is enabled in every case, so only the software button's state varies.
        // The last row shows that a click on a disabled button neither closes the box nor records
        // a request.
        about.softwareSettingsEnabled = c.enabled;
        about.networkSettingsEnabled = true;
        const int result = RunAbout(about, [&](Dialog& d) {
            if (c.button != 0) d.ClickItem(c.button);
        });
        EXPECT_EQ(result, c.result) << c.button;
        // Requests are read after the box has closed. A settings button sets only its own request,
        // while OK and Escape set neither.
        EXPECT_EQ(about.SoftwareSettingsRequested(), c.software) << c.button;
        EXPECT_EQ(about.NetworkSettingsRequested(), c.network) << c.button;
    }
}

TEST(AboutBox, TakesAnotherProgramsTexts) {
    // The first text becomes the title and the fourth the network button's caption, as checked
    // below; the second and third are not checked here.
    CAboutDlg about({server_text::kAboutTitle, ui_text::kAboutProgramName,
                     server_text::kAboutDescription, server_text::kAboutServerSettings});
    about.networkSettingsEnabled = true;
    const int result = RunAbout(about, [](Dialog& d) {
        EXPECT_EQ(d.Title(), server_text::kAboutTitle);
        EXPECT_EQ(d.ItemText(CAboutDlg::kNetworkSettings), server_text::kAboutServerSettings);
        // Only the caption changes: a click still ends the box with kIdOk and records a network
        // request.
        d.ClickItem(CAboutDlg::kNetworkSettings);
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_TRUE(about.NetworkSettingsRequested());
}

}  // namespace
}  // namespace ui::controls::testing
