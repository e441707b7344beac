// The server address dialog: its checks in order with their boxes and focus, the name
// lookup, the password-focus mode and "Show Map".
#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "platform/gui/gui_thread.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/net/ipv4.h"
#include "ui/netdlg/dlg_server_address.h"

namespace {

using namespace ui::netdlg;
using platform::gui::Dialog;
using platform::gui::kIdCancel;
using platform::gui::kIdOk;
namespace bench = platform::gui::bench;

// Names under ".invalid" never resolve; every other name gives 10.1.2.3, at once.
struct FakeResolver {
    // Records every name handed to the lookup, in call order; the tests read it to tell whether
    // the dialog resolved a name or took the host as a dotted address without asking.
    std::vector<std::string> asked;
    // The returned callable captures this, so the resolver must outlive every call; Connect
    // declares it before the dialog, so it is destroyed after the dialog.
    CDlgServerAddress::LookUp Get() {
        return [this](const std::string& name, platform::Ipv4Found found) {
            asked.push_back(name);
            // A suffix test: "nowhere.invalid" has 15 characters, and characters 7..14 are
            // ".invalid", so it fails to resolve. The size guard keeps the start position from
            // going below zero for names shorter than 8.
            const bool invalid = name.size() >= 8 && name.compare(name.size() - 8, 8, ".invalid") == 0;
            // The answer is delivered inside the call, before the lookup handle is returned to the
            // dialog.
            found(invalid ? std::nullopt : platform::ParseDottedQuad("10.1.2.3"));
            // An empty handle is returned, so no lookup object stays alive after the call.
            return std::unique_ptr<platform::Ipv4Lookup>();
        };
    }
};

// Everything one Connect run leaves behind. The result starts as kIdCancel and the other fields
// start empty, so a run that never reaches them reads as rejected.
struct AddressOutcome {
    int result = kIdCancel;
    std::vector<platform::gui::MessageBoxCall> boxes;
    bool focused = false;
    std::string address;
    ServerAddressValues values;
    std::vector<std::string> asked;
};

// Seeds the dialog with valid values, applies the edits by control id, clicks OK and waits for the
// outcome. The fake loop's own return value is not what DoModal reports, because the accepted
// cases still expect kIdOk.
AddressOutcome Connect(const std::map<int, std::string>& edits, int focusId = 0) {
    bench::FakeGui fake;
    FakeResolver resolver;
    AddressOutcome out;
    CDlgServerAddress dialog(false);
    dialog.SetValues({"192.168.1.10", 8014, "secret"});
    dialog.SetLookUp(resolver.Get());
    fake.runModal = [&](Dialog& d) {
        // The window is activated first; otherwise a control cannot hold focus, and the focus
        // check below could never succeed.
        bench::Activate(d.Widget());
        // std::map walks the edits in id order, not in the order a row lists them; all of them are
        // set before OK is clicked, so the order does not matter.
        for (const auto& [id, text] : edits) d.SetItemText(id, text);
        d.ClickItem(kIdOk);
        // The checks after a lookup follow once its answer has reached the GUI thread.
        bench::PumpUntil([&] { return !dialog.Address().empty() || !fake.boxes.empty(); }, 2000);
        // Only rejected rows pass a focus id. Focus is polled for up to 2000 ms rather than read
        // once, because it may settle only after the message box has been recorded.
        if (focusId != 0) out.focused = bench::PumpUntil([&] { return d.Item(focusId)->hasFocus(); }, 2000);
        return kIdCancel;
    };
    out.result = dialog.DoModal(nullptr);
    out.boxes = fake.boxes;
    out.address = dialog.Address();
    out.values = dialog.Values();
    out.asked = resolver.asked;
    return out;
}

// One row of the check table. A null message means the input is accepted and address holds the
// dotted result; otherwise caption and focus name the expected box and the field that takes focus.
// lookedUp says whether the resolver must have been asked.
struct AddressCase {
    const char* what;
    std::map<int, std::string> edits;
    const char* message;  // null: accepted
    const char* caption;
    int focus;
    const char* address;  // accepted: the dotted address handed back
    bool lookedUp;
};

// 99 characters is the longest host accepted. It is a name rather than a dotted address, so it
// goes through the resolver and comes back as 10.1.2.3.
const std::string kLongName = std::string(99, 'h');

// The boundaries are as follows. A host of 100 characters is rejected and one of 99 is accepted. A
// dotted host is used without a lookup, and "1.2.3" is rejected as an IP address rather than
// looked up. A 16-character numeric host gets its own caption. Passwords of 15 characters pass and
// 16 fail. Ports 5000 and 65535 pass, while 4999 and 65536 fail.
const AddressCase kAddressCases[] = {
    {"host of 100", {{kAddrHost, std::string(100, 'h')}}, "Host name must be less than 100 chars long",
     "Invalid Host Name", kAddrHost, nullptr, false},
    {"name of 99", {{kAddrHost, kLongName}}, nullptr, nullptr, 0, "10.1.2.3", true},
    {"dotted host", {{kAddrHost, "192.168.1.10"}}, nullptr, nullptr, 0, "192.168.1.10", false},
    {"numeric host of 16", {{kAddrHost, "192.168.100.1001"}}, "Please enter a valid IP Address",
     "Invalid IP Address Length", kAddrHost, nullptr, false},
    {"bad dotted host", {{kAddrHost, "192.168.1.300"}}, "Please enter a valid IP Address", "Invalid IP address",
     kAddrHost, nullptr, false},
    {"empty host", {{kAddrHost, ""}}, "Please enter a valid IP Address", "Invalid IP address", kAddrHost, nullptr,
     false},
    {"name that fails", {{kAddrHost, "nowhere.invalid"}}, "Please enter a valid Server name",
     "Server DNS Lookup failed", kAddrHost, nullptr, true},
    {"password of 15", {{kAddrPassword, std::string(15, 'p')}}, nullptr, nullptr, 0, "192.168.1.10", false},
    {"password of 16", {{kAddrPassword, std::string(16, 'p')}}, "Password must be less than 15 chars",
     "Invalid Password", kAddrPassword, nullptr, false},
    {"port 4999", {{kAddrPort, "4999"}}, "Server port must be in the range [5000..65535]", "Invalid Server Port",
     kAddrPort, nullptr, false},
    {"port 5000", {{kAddrPort, "5000"}}, nullptr, nullptr, 0, "192.168.1.10", false},
    {"port 65535", {{kAddrPort, "65535"}}, nullptr, nullptr, 0, "192.168.1.10", false},
    {"port 65536", {{kAddrPort, "65536"}}, "Server port must be in the range [5000..65535]", "Invalid Server Port",
     kAddrPort, nullptr, false},
    // The host is checked before the password, the password before the port.
    {"host before password", {{kAddrHost, "1.2.3"}, {kAddrPassword, std::string(20, 'p')}},
     "Please enter a valid IP Address", "Invalid IP address", kAddrHost, nullptr, false},
    {"password before port", {{kAddrPassword, std::string(20, 'p')}, {kAddrPort, "1"}},
     "Password must be less than 15 chars", "Invalid Password", kAddrPassword, nullptr, false},
};

TEST(ServerAddressDialog, ConnectChecksInOrderWithItsBoxAndFocus) {
    for (const AddressCase& c : kAddressCases) {
        const AddressOutcome out = Connect(c.edits, c.message != nullptr ? c.focus : 0);
        // Checked for every row, both accepted and rejected.
        EXPECT_EQ(!out.asked.empty(), c.lookedUp) << c.what;
        if (c.message == nullptr) {
            EXPECT_EQ(out.result, kIdOk) << c.what;
            EXPECT_TRUE(out.boxes.empty()) << c.what;
            EXPECT_EQ(out.address, c.address) << c.what;
            continue;
        }
        EXPECT_EQ(out.result, kIdCancel) << c.what;
        // ASSERT returns from the whole test, not just this iteration, so a wrong box count stops
        // the remaining rows.
        ASSERT_EQ(out.boxes.size(), 1u) << c.what;
        EXPECT_EQ(out.boxes[0].text, c.message) << c.what;
        EXPECT_EQ(out.boxes[0].caption, c.caption) << c.what;
        EXPECT_TRUE(out.focused) << c.what;
        // A rejected check leaves no address, even when an earlier field was fine.
        EXPECT_TRUE(out.address.empty()) << c.what;
    }
}

// Values hand back the host as typed, while Address holds the resolved dotted quad. The name is
// looked up exactly once.
TEST(ServerAddressDialog, ConnectHandsBackTheHostAsEnteredAndItsAddress) {
    const AddressOutcome out =
        Connect({{kAddrHost, "rx.example.org"}, {kAddrPort, "8015"}, {kAddrPassword, "pw"}});
    ASSERT_EQ(out.result, kIdOk);
    EXPECT_EQ(out.values.host, "rx.example.org");
    EXPECT_EQ(out.values.port, 8015);
    EXPECT_EQ(out.values.password, "pw");
    EXPECT_EQ(out.address, "10.1.2.3");
    EXPECT_EQ(out.asked, std::vector<std::string>{"rx.example.org"});
}

// No SetLookUp here, so the dialog uses the system resolver. It gets 10000 ms instead of 2000,
// since a real lookup can take longer.
TEST(ServerAddressDialog, TheSystemResolverAnswersLocalhost) {
    bench::FakeGui fake;
    CDlgServerAddress dialog(false);
    dialog.SetValues({"localhost", 8014, ""});
    fake.runModal = [&](Dialog& d) {
        d.ClickItem(kIdOk);
        bench::PumpUntil([&] { return !dialog.Address().empty() || !fake.boxes.empty(); }, 10000);
        return kIdCancel;
    };
    ASSERT_EQ(dialog.DoModal(nullptr), kIdOk);
    // rfind from position 0 can only match at the start, so this is a prefix test for a 127.x.x.x
    // address; on failure the address is printed.
    EXPECT_EQ(dialog.Address().rfind("127.", 0), 0u) << dialog.Address();
}

// A lookup that has not answered holds nothing up: a second "Connect" meanwhile starts no
// other, "Close" ends the dialog, and the answer, when it comes after all, finds no dialog.
TEST(ServerAddressDialog, ALookupThatHasNotAnsweredHoldsNothingUp) {
    bench::FakeGui fake;
    std::vector<std::string> asked;
    // Keeps the answer callback without calling it, so the lookup stays unanswered for as long as
    // the test wants.
    platform::Ipv4Found held;
    CDlgServerAddress dialog(false);
    dialog.SetValues({"slow.example.org", 8014, ""});
    dialog.SetLookUp([&](const std::string& name, platform::Ipv4Found found) {
        asked.push_back(name);
        held = std::move(found);
        return std::unique_ptr<platform::Ipv4Lookup>();
    });
    // The second OK arrives while the first lookup is still pending, and Cancel must still end the
    // dialog.
    fake.runModal = [](Dialog& d) {
        d.ClickItem(kIdOk);
        d.ClickItem(kIdOk);
        d.ClickItem(kIdCancel);
        // The dialog ends itself through Cancel, so DoModal reports kIdCancel despite this return
        // value.
        return kIdOk;
    };
    EXPECT_EQ(dialog.DoModal(nullptr), kIdCancel);
    // One name means the second OK started no second lookup.
    EXPECT_EQ(asked, std::vector<std::string>{"slow.example.org"});
    ASSERT_TRUE(held);
    // The late answer arrives after DoModal has returned. DrainGuiQueue runs whatever it posted to
    // the GUI thread, so any effect would show up in the checks below.
    held(platform::ParseDottedQuad("10.1.2.3"));
    platform::gui::DrainGuiQueue();
    EXPECT_TRUE(dialog.Address().empty());
    EXPECT_TRUE(fake.boxes.empty());
}

// Runs once with the password-focus flag off and once with it on. Each run checks that the fields
// show the stored values, with the port as decimal text, and that the flag decides whether the
// window is visible and whether the password field takes focus.
TEST(ServerAddressDialog, ShowsItsValuesAndInPasswordModeComesForwardOnThePassword) {
    for (const bool passwordFocus : {false, true}) {
        bench::FakeGui fake;
        CDlgServerAddress dialog(passwordFocus);
        dialog.SetValues({"10.0.0.5", 8014, "secret"});
        bool focused = false;
        fake.runModal = [&](Dialog& d) {
            EXPECT_EQ(d.ItemText(kAddrHost), "10.0.0.5");
            EXPECT_EQ(d.ItemText(kAddrPort), "8014");
            EXPECT_EQ(d.ItemText(kAddrPassword), "secret");
            EXPECT_EQ(d.Widget()->isVisible(), passwordFocus);
            if (passwordFocus) {
                bench::Activate(d.Widget());
                focused = bench::PumpUntil([&] { return d.Item(kAddrPassword)->hasFocus(); }, 2000);
            }
            return kIdCancel;
        };
        EXPECT_EQ(dialog.DoModal(nullptr), kIdCancel);
        EXPECT_EQ(focused, passwordFocus);
        // PasswordFocus reports the flag given to the constructor.
        EXPECT_EQ(dialog.PasswordFocus(), passwordFocus);
    }
}

TEST(ServerAddressDialog, ShowMapOpensThePageWithTheIdentifierOrIsDisabled) {
    {
        bench::FakeGui fake;
        CDlgServerAddress dialog(false);
        // The identifier is appended to the base in decimal: 0x013E4900 becomes 20859136.
        dialog.SetMap("https://map.example.org/servers?id=", 0x013E4900u);
        fake.runModal = [](Dialog& d) {
            EXPECT_TRUE(d.Item(kAddrShowMap)->isEnabled());
            d.ClickItem(kAddrShowMap);
            return kIdOk;
        };
        // Show Map does not end the dialog, so DoModal reports kIdCancel.
        EXPECT_EQ(dialog.DoModal(nullptr), kIdCancel);
        EXPECT_EQ(fake.urls, std::vector<std::string>{"https://map.example.org/servers?id=20859136"});
    }
    {
        bench::FakeGui fake;
        CDlgServerAddress dialog(false);
        fake.runModal = [](Dialog& d) {
            // Without SetMap the button is disabled, and no page is opened.
            EXPECT_FALSE(d.Item(kAddrShowMap)->isEnabled());
            return kIdCancel;
        };
        dialog.DoModal(nullptr);
        EXPECT_TRUE(fake.urls.empty());
    }
}

}  // namespace
