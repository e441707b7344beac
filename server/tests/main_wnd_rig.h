// The server's window core on a recording controller and a fake input, with the manual
// control-loop clock, a fixed UTC time, its files in a folder of its own and its settings
// store in a configuration folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/control/tests/fake_dsp.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "platform/tests/config_home_fixture.h"
#include "server/main_wnd_core.h"
#include "server/password_hash.h"
#include "server/tolvane_out_over_ip.h"

namespace main_wnd_rig {

// 2026-12-13 04:05:06 UTC, a Sunday.
constexpr std::time_t kNow = 1797134706;

// The receiver's identity block: serial 12345, hardware 2.4.
inline CDspInput::EepromBlock IdentityBlock() {
    return {0x39, 0x30, 0, 0, 0x04, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
}

// What happened at exit, across objects that do not outlive it.
class Trail {
public:
    void Add(std::string what) {
        std::lock_guard hold(lock_);
        events_.push_back(std::move(what));
    }
    void Clear() {
        std::lock_guard hold(lock_);
        events_.clear();
    }
    std::vector<std::string> Events() const {
        std::lock_guard hold(lock_);
        return events_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

class RecordingDsp : public CFakeTolvaneDsp {
public:
    RecordingDsp(CStatus* s, CDspInput* in, Trail* trail) : CFakeTolvaneDsp(s, in), trail_(trail) {}
    ~RecordingDsp() override { trail_->Add("controller gone"); }
    int StopRecording() override {
        trail_->Add("StopRecording");
        return CFakeTolvaneDsp::StopRecording();
    }

private:
    Trail* trail_;
};

class RecordingInput : public CFakeDspInput {
public:
    explicit RecordingInput(Trail* trail) : trail_(trail) {}
    ~RecordingInput() override { trail_->Add("input gone"); }
    int Stop() override {
        trail_->Add("input Stop");
        return CFakeDspInput::Stop();
    }

private:
    Trail* trail_;
};

inline bool Has(const CCallLog& log, const std::string& call) {
    const auto calls = log.Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Wakes when the core's log gets a line, so a test waits for a line without sleeping.
class LogWaiter {
public:
    explicit LogWaiter(server::CMainWnd& core) : core_(core) {
        core_.Status().SetListener([this](unsigned changes) {
            if ((changes & server::CStatusModel::kLogChanged) == 0) return;
            std::lock_guard hold(lock_);
            changed_.notify_all();
        });
    }
    ~LogWaiter() { core_.Status().SetListener(nullptr); }
    LogWaiter(const LogWaiter&) = delete;
    LogWaiter& operator=(const LogWaiter&) = delete;

    int Count(const std::string& text) const {
        int n = 0;
        for (const server::LogLine& line : core_.Status().LogLines()) {
            n += line.text.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    bool WaitFor(const std::string& text, int count = 1) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(20),
                                 [&] { return Count(text) >= count; });
    }

private:
    server::CMainWnd& core_;
    std::mutex lock_;
    std::condition_variable changed_;
};

struct CoreRig {
    // With `make` false the core is left for the test to construct from `options`.
    explicit CoreRig(bool make = true) {
        options.clock = server::CControlLoop::Clock::kManual;
        options.parts.makeInput = [this](CNotifier& n, CStatus&) -> std::unique_ptr<CDspInput> {
            notifier = &n;
            if (!inputWorks) return nullptr;
            auto in = std::make_unique<RecordingInput>(&trail);
            in->eeprom = IdentityBlock();
            in->fpgaResult = fpgaResult;
            input = in.get();
            return in;
        };
        options.parts.makeDsp = [this](CStatus& s, server::ReceiverParts::LogSink, CDspInput& in,
                                       const CSinCosTable&) -> std::unique_ptr<::CTolvaneDsp> {
            auto d = std::make_unique<RecordingDsp>(&s, &in, &trail);
            dsp = d.get();
            return d;
        };
        options.parts.takeKeepAlive = [this](::CTolvaneDsp&) { return keepAlive.exchange(0); };
        options.logPath = home.Path() / "data" / "tolvanesvrlog.txt";
        options.blacklistPath = home.Path() / "data" / "blacklist.txt";
        options.utcNow = [] { return kNow; };
        options.resolver = [](const std::string&) { return std::optional<std::uint32_t>(); };
        options.hashLimits = server::MinimumHashLimits();
        options.libraryVersion = [] { return 0x3000Au; };
        if (make) Make();
    }
    ~CoreRig() { core.reset(); }

    void Make() { core = std::make_unique<server::CMainWnd>(options); }

    // Settings of a server on an ephemeral port of 127.0.0.1; nickname as given (empty: the
    // server never listens).
    void ServeOnLoopback(const std::string& nickName) {
        server::CStatus& s = core->Settings();
        s.ServerPort = 0;
        s.ServerBindIpAddr = 1;
        s.ServerIpAddr = "127.0.0.1";
        s.ServerNickName = nickName;
        s.ServerAllowUnaut = 1;
        s.ServerTimeoutUnaut = 0;
    }

    // Create, the receiver marked present, ApplySettings; the fakes' logs cleared after.
    void Start() {
        core->SetReceiverPresent(true);
        ASSERT_EQ(core->Create(), 1);
        core->ApplySettings();
        dsp->log.Clear();
        input->log.Clear();
        trail.Clear();
    }

    // Lines of the log ring holding text.
    int LogCount(const std::string& text) const {
        const auto lines = core->Status().LogLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const server::LogLine& l) {
            return l.text.find(text) != std::string::npos;
        }));
    }

    platform::testing::ScopedConfigHome home;
    Trail trail;
    server::MainWndOptions options;
    bool inputWorks = true;
    int fpgaResult = 0;
    std::atomic<int> keepAlive{1};
    CFakeDspInput* input = nullptr;
    CNotifier* notifier = nullptr;  // what the core gave the acquisition object
    CFakeTolvaneDsp* dsp = nullptr;
    std::unique_ptr<server::CMainWnd> core;
};

}  // namespace main_wnd_rig
