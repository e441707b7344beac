// The server program started on a settings file it did not write: every integer its load
// reads, alone at each end of its type, goes through the real load and the real start (the
// application object, the window core on the simulated receiver, the window) and comes out in
// the range the server computes with; the window lands inside the screen's work area, the
// server listens, and its hello is one a client takes. The exit saves the server's own values
// as repaired and leaves the receiver values the file holds as they were. Under the
// sanitizers any overflow on the way ends the test.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/net/session_cipher.h"
#include "engine/net/session_messages.h"
#include "platform/gui/testbench/fake_gui.h"
#include "platform/gui/testbench/gui_bench.h"
#include "platform/profile_store.h"
#include "server/ui/server_program.h"
#include "server/ui/tests/program_fixture.h"
#include "testsupport/settings_repairs.h"
#include "testsupport/time_scale.h"

namespace server::testing::settings_ends {
namespace {

namespace bench = platform::gui::bench;
using testsupport::Clamp;
using testsupport::Kept;
using testsupport::OrDefault;
using testsupport::Repair;
using testsupport::Switch;

// A work area below a panel and beside another.
constexpr CStatus::ScreenArea kWorkArea{64, 32, 1664, 1032};
// The server's window keeps its skin's size.
constexpr int kWindowWidth = 550;
constexpr int kWindowHeight = 515;
// The TCP port the server falls back to.
constexpr int kDefaultPort = 8014;

int WaitMs() { return static_cast<int>(testsupport::Scaled(std::chrono::seconds(10)).count()); }

// The server's own switches, which open it to clients or to the directory: on only at 1.
Repair OnlyAtOne() {
    return [](int v, int) { return v == 1 ? 1 : 0; };
}
// A port outside the dialog's range: the server's own default, whatever the file's other
// values.
Repair PortOr(int defaultPort) {
    return [defaultPort](int v, int) { return v >= 5000 && v <= 65535 ? v : defaultPort; };
}

using Getter = std::function<int(const CStatus&)>;

// One stored value, or a family of them (one stem with indices, all set at once).
struct EndsRow {
    std::string stem;
    std::vector<std::pair<std::string, Getter>> fields;
    Repair repair;
    // Further lines that make the start use the value.
    std::string context = {};
    // Written back by the exit's save; the file keeps the others as they are.
    bool saved = false;
};

EndsRow One(std::string name, Getter get, Repair repair, std::string context = {}) {
    return {name, {{name, std::move(get)}}, std::move(repair), std::move(context)};
}

EndsRow Saved(EndsRow row) {
    row.saved = true;
    return row;
}

// stem + index over one of the palettes' arrays.
using PaletteArray = std::array<int, ::CStatus::kPalettes>;
EndsRow Family(std::string stem, PaletteArray CStatus::*array, Repair repair) {
    EndsRow row{stem, {}, std::move(repair)};
    for (std::size_t i = 0; i < std::tuple_size_v<PaletteArray>; ++i) {
        row.fields.push_back(
            {stem + std::to_string(i), [array, i](const CStatus& s) { return (s.*array)[i]; }});
    }
    return row;
}

// The converter's gain as stored, in thousandths of a dB.
int GainMilliDb(const CStatus& s) { return static_cast<int>(std::lround(s.ExtDCGain * 1000)); }

#define GET(f) [](const CStatus& s) { return static_cast<int>(s.f); }
#define ONE(f, ...) One(#f, GET(f), __VA_ARGS__)

// Every integer the server's load reads, with its repair: the window's place inside the work
// area; the values shared with the receiver program held as that program holds them (its
// record's checks, the software settings dialog's, the sliders' ranges, a centre of -40 ..
// 1000 MHz, an offset within the widest band, the reference level's -150 .. 20 dB); the
// server's AM high-pass of 5 .. 500 Hz; an ADC clock within 10 % of 80 MHz, which every client
// takes in the hello; the server settings dialog's port, LO, gain and time limits.
std::vector<EndsRow> Rows() {
    return {
        Saved(ONE(X, Clamp(kWorkArea.left, kWorkArea.right - kWindowWidth))),
        Saved(ONE(Y, Clamp(kWorkArea.top, kWorkArea.bottom - kWindowHeight))),
        ONE(MainFFTPhasesIdx, OrDefault(0, 2)),
        ONE(WFVel, Clamp(0, 255)),
        ONE(WFAgc, OrDefault(0, 2)),
        ONE(WFMode, OrDefault(0, 1)),
        ONE(PalUserX1, Clamp(-(1 << 20), 1 << 20)),
        ONE(PalUserY1, Clamp(-(1 << 20), 1 << 20)),
        ONE(PalUserX2, Clamp(-(1 << 20), 1 << 20)),
        ONE(PalUserY2, Clamp(-(1 << 20), 1 << 20)),
        ONE(ShowOptDlg, Kept()),  // not used
        ONE(RecTime0125K, Clamp(1, 80)),
        ONE(RecTime0250K, Clamp(1, 40)),
        ONE(RecTime0500K, Clamp(1, 20)),
        ONE(RecTime1000K, Clamp(1, 10)),
        ONE(RecTime2000K, Clamp(1, 8)),
        ONE(AMPostAGC, Switch()),
        ONE(AvgMainEnable, Switch()),
        ONE(AvgSecEnable, Switch()),
        ONE(NREnable, Switch()),
        ONE(NBEnable, Switch()),
        ONE(AFCEnable, Switch()),
        ONE(RevWF, Switch()),
        ONE(ShowdBs, Switch()),
        ONE(PeakSrc, Switch()),
        ONE(LevelBarPos, OrDefault(0, 2)),
        ONE(MkrUnits, OrDefault(0, 1)),
        ONE(MkrLogInterval, OrDefault(0, 5)),
        Saved(ONE(ExtDCFreq, Clamp(-960000000, 960000000))),
        // Stored in thousandths of a dB.
        Saved(One("ExtDCGain", GainMilliDb, Clamp(-80000, 80000))),
        ONE(AGCDrakeMode, Switch()),
        ONE(AGCThreshold, Clamp(0, 1000)),
        ONE(AGCRiseTime_ms, Clamp(5, 100)),
        ONE(AMHighPass, Clamp(5, 500)),
        ONE(CWPitch, Clamp(300, 3000)),
        ONE(RTTYPitch, Clamp(300, 3000)),
        Saved(ONE(VBFilterTaps, Clamp(32, 512))),
        ONE(AudioLatency, Clamp(4, 20)),
        Saved(ONE(AdcSamplingRate, Clamp(72000000, 88000000))),
        ONE(DdcSamplingRateIdx, OrDefault(0, 4)),
        ONE(MainFFTIdx, OrDefault(0, 8)),
        ONE(CFStepIdx, OrDefault(0, 11)),
        ONE(CenterFreq, Clamp(-40000000, 1000000000)),
        // Centre tuning folds the offset into the centre at the start; offset tuning keeps it.
        ONE(FreqOffset, Clamp(-2000000, 2000000)),
        ONE(FreqOffset, Clamp(-2000000, 2000000), "TuneMode=0\n"),
        ONE(RefLevel, Clamp(-150, 20)),
        ONE(RefScaleIdx, OrDefault(0, 4)),
        ONE(AttenuatorIdx, OrDefault(0, 3)),
        ONE(PaletteIDX, OrDefault(0, 11)),
        Family("PalBright", &::CStatus::PalBright, Clamp(0, 255)),
        Family("PalContrast", &::CStatus::PalContrast, Clamp(0, 255)),
        ONE(MemListIdx, OrDefault(0, 4)),
        ONE(Preselector, Switch()),
        ONE(AdcPreamp, Switch()),
        ONE(AdcDither, Switch()),
        ONE(DemIdx, OrDefault(0, 8)),
        ONE(DispFnIdx, OrDefault(0, 1)),
        ONE(SecDispFnIdx, OrDefault(0, 1)),
        ONE(TuneMode, Switch()),
        ONE(SmtrMode, OrDefault(0, 1)),
        ONE(MainAvgVal, Clamp(50, 800)),
        ONE(SecAvgVal, Clamp(50, 800)),
        ONE(NBVal, Clamp(-200, -50)),
        ONE(NRVal, Clamp(100, 200)),
        ONE(VolVal, Clamp(-500, 0)),
        ONE(VComPort, OrDefault(1, 256)),
        ONE(MouseWheelReverse, Switch()),
        Saved(ONE(StrDelayIdx, OrDefault(0, 11))),
        Saved(ONE(ServerMode, OrDefault(0, 2))),
        Saved(ONE(ServerPort, PortOr(kDefaultPort))),
        Saved(ONE(ServerBindIpAddr, OnlyAtOne())),
        Saved(ONE(ServerListOnDir, OnlyAtOne())),
        Saved(ONE(ServerAllowUnaut, OnlyAtOne())),
        Saved(ONE(ServerTimeoutUnaut, Clamp(0, 120))),
        Saved(ONE(ServerTimeoutReconAfter, Clamp(2, 120))),
    };
}

#undef ONE
#undef GET

// An address of the loopback net on which a server may listen on port, or empty.
std::string LoopbackAddressWithPortFree(int port) {
    for (int host = 2; host < 255; ++host) {
        const std::string address = "127.0.0." + std::to_string(host);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        const bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (free) return address;
    }
    return {};
}

// The hello the server greets a client on address:port with, deciphered; its header's length
// is 0 when none came.
session::ServerHello HelloFrom(const std::string& address, int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    std::vector<std::uint8_t> bytes;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        while (bytes.size() < session::kHelloBytes) {
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, WaitMs()) != 1) break;
            std::uint8_t buffer[session::kHelloBytes];
            const ssize_t got = recv(s, buffer, session::kHelloBytes - bytes.size(), 0);
            if (got <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    close(s);
    if (bytes.size() != session::kHelloBytes) return {};
    SessionCipher().DecryptMessage(bytes.data(), bytes.size());
    return session::ServerHello::Read(bytes.data());
}

struct SettingsAtTheEnds : ::testing::Test {
    ScopedProgramHome home;
    bench::FakeGui gui;

    // The settings file holding the server's section with these values only.
    void WriteSettings(const std::map<std::string, std::string>& values) {
        fs::create_directories(home.SettingsFile().parent_path());
        std::ofstream out(home.SettingsFile(), std::ios::trunc);
        out << "[" << CStatus::kSection << "]\n";
        for (const auto& [name, value] : values) out << name << "=" << value << "\n";
    }
    // The system's services on the simulated receiver and the work area above; the simulator
    // needs no pause to settle.
    static AppServices Services() {
        AppServices services = AppServices::System();
        services.sleep = [](std::chrono::milliseconds) {};
        services.workArea = [] { return kWorkArea; };
        return services;
    }
};

TEST_F(SettingsAtTheEnds,
       EveryIntegerAtEitherEndStartsInRangeOnScreenListeningAndSavesOnlyTheServersOwn) {
    // A server named "Loopback" on a loopback address of this test's own, not listed. Its
    // port serves every start of the test, about a minute.
    constexpr const char* kAddress = "127.0.0.74";
    const int port = FreeLoopbackPort(kAddress);
    const std::map<std::string, std::string> base = {
        {"ServerPort", std::to_string(port)},
        {"ServerNickName", "Loopback"},
        {"ServerBindIpAddr", "1"},
        {"ServerIpAddr", kAddress},
        {"ServerListOnDir", "0"},
    };
    WriteSettings(base);
    CStatus defaults;
    defaults.Load(kWorkArea);
    // The records started so far, each by its context and the values away from their
    // defaults: the start reads nothing but the record, so a record started once (the
    // defaults, for every value whose ends both fall back to its default) starts alike again.
    std::set<std::string> started;

    for (const EndsRow& row : Rows()) {
        for (const int stored : {INT_MIN, INT_MAX}) {
            SCOPED_TRACE(::testing::Message() << row.stem << " = " << stored << " " << row.context);
            std::map<std::string, std::string> values = base;
            for (const auto& [name, get] : row.fields) values[name] = std::to_string(stored);
            // The default port may be taken on 127.0.0.1: the server listens where it is free.
            const bool defaultPort = row.stem == "ServerPort";
            if (defaultPort) {
                values["ServerIpAddr"] = LoopbackAddressWithPortFree(kDefaultPort);
                ASSERT_FALSE(values["ServerIpAddr"].empty());
            }
            WriteSettings(values);
            std::ofstream(home.SettingsFile(), std::ios::app) << row.context;

            // The load the start makes, on a record of its own: every value repaired.
            CStatus loaded;
            loaded.Load(kWorkArea);
            std::string record = row.context + values["ServerIpAddr"] + "\n";
            for (const auto& [name, get] : row.fields) {
                const int expected = row.repair(stored, get(defaults));
                EXPECT_EQ(get(loaded), expected) << name;
                if (expected != get(defaults))
                    record += name + "=" + std::to_string(expected) + "\n";
            }
            if (!started.insert(record).second) continue;

            // The start itself: no message, the window inside the work area at its size, the
            // server listening with a hello a client takes; then the exit, which saves.
            gui.boxes.clear();
            CServerProgram program(Services());
            ASSERT_EQ(program.Start(), 1);
            for (const auto& box : gui.boxes) ADD_FAILURE() << box.caption << ": " << box.text;
            CMainWnd& core = *program.Core();
            CMainWndView& window = *program.Window();
            const platform::gui::Rect r = window.WindowRect();
            EXPECT_GE(r.left, kWorkArea.left);
            EXPECT_GE(r.top, kWorkArea.top);
            EXPECT_LE(r.right, kWorkArea.right);
            EXPECT_LE(r.bottom, kWorkArea.bottom);
            EXPECT_EQ(r.Width(), kWindowWidth);
            EXPECT_EQ(r.Height(), kWindowHeight);
            ASSERT_TRUE(bench::PumpUntil([&] { return LogHas(core, "Server started"); }, WaitMs()));
            const session::ServerHello hello =
                HelloFrom(values["ServerIpAddr"], defaultPort ? kDefaultPort : port);
            ASSERT_EQ(hello.header.length, session::kHelloBytes);
            EXPECT_GE(hello.adcSamplingRate, 72000000u);
            EXPECT_LE(hello.adcSamplingRate, 88000000u);
            EXPECT_LE(
                std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(hello.extDcFreq))),
                960000000);
            EXPECT_LE(std::abs(hello.extDcGain), 80000);
            EXPECT_LT(hello.serverMode, 3);
            bench::Click(*window.ChildById(CMainWndView::kExitButton), bench::Button::kLeft,
                         {10, 10});
            ASSERT_TRUE(bench::PumpUntil([&] { return program.Closed(); }, WaitMs()));
            program.Finish();

            const platform::ProfileStore file(CStatus::kCompanyKey, CStatus::kApplicationTitle);
            for (const auto& [name, get] : row.fields) {
                const int expected = row.saved ? row.repair(stored, get(defaults)) : stored;
                EXPECT_EQ(file.GetProfileInt(CStatus::kSection, name, 12345), expected) << name;
            }
        }
    }
}

}  // namespace
}  // namespace server::testing::settings_ends
