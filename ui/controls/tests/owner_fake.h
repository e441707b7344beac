/*
 * RecordingOwner implements each CMainWndOwner operation by appending a Call with the operation's
 * name and up to two integer arguments to calls, so a test can compare the whole sequence with one
 * EXPECT_EQ; GetSliderWheelStates just returns whatever the test stored in states. MessageHost is
 * a top-level window that is shown and activated as it is built, and it appends each message
 * reaching OnMessage to messages. A test gives a control a MessageHost as parent and a
 * RecordingOwner as owner, acts on the control, then checks both vectors.
 */
#pragma once
// A recording stand-in for the main window's operations, and a shown host window that records
// the messages its children post.

#include <string>
#include <vector>

#include "platform/gui/testbench/gui_bench.h"
#include "platform/gui/wnd.h"
#include "ui/controls/main_window_owner.h"

namespace ui::controls::testing {

class RecordingOwner : public CMainWndOwner {
public:
    // Arguments an operation does not pass stay 0, so the defaulted equality can compare all three
    // fields of every call.
    struct Call {
        std::string op;
        long long a = 0;
        long long b = 0;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    SliderWheelStates states;

    void StepFrequencyDigit(int digit, int wheelDelta) override {
        calls.push_back({"StepFrequencyDigit", digit, wheelDelta});
    }
    // The unsigned 64-bit positions are cast so they fit the signed fields of Call.
    void SetPlaybackLoop(std::uint64_t start, std::uint64_t end) override {
        calls.push_back({"SetPlaybackLoop", static_cast<long long>(start), static_cast<long long>(end)});
    }
    void SeekPlayback(std::uint64_t position) override {
        calls.push_back({"SeekPlayback", static_cast<long long>(position)});
    }
    void SetUpperMute(int on, int levelDbm) override { calls.push_back({"SetUpperMute", on, levelDbm}); }
    void SetSquelch(int on, int levelDbm) override { calls.push_back({"SetSquelch", on, levelDbm}); }
    SliderWheelStates GetSliderWheelStates() const override { return states; }
    // The eight slider callbacks all record "Reapply", told apart by the numbers 330 to 337 in a.
    void OnMainAvgSlider() override { calls.push_back({"Reapply", 330}); }
    void OnSecAvgSlider() override { calls.push_back({"Reapply", 331}); }
    void OnNoiseBlankerSlider() override { calls.push_back({"Reapply", 332}); }
    void OnNoiseRedSlider() override { calls.push_back({"Reapply", 333}); }
    void OnVolumeSlider() override { calls.push_back({"Reapply", 334}); }
    void OnVelSlider() override { calls.push_back({"Reapply", 335}); }
    void OnBrightnessSlider() override { calls.push_back({"Reapply", 336}); }
    void OnContrastSlider() override { calls.push_back({"Reapply", 337}); }
    void SetFftPhases(int index) override { calls.push_back({"SetFftPhases", index}); }
    void SetSnap(int index) override { calls.push_back({"SetSnap", index}); }
    void EnableAudioDelay(int on) override { calls.push_back({"EnableAudioDelay", on}); }
};

class MessageHost : public platform::gui::Wnd {
public:
    // Defaulted equality lets a test compare whole lists, for example one message {kWmUser + 339,
    // 339, value}.
    struct Message {
        unsigned msg;
        platform::gui::WParam wp;
        platform::gui::LParam lp;
        friend bool operator==(const Message&, const Message&) = default;
    };
    // The window is shown and activated so that bench clicks and focus changes reach the child
    // controls.
    MessageHost() {
        Create(nullptr, platform::gui::Rect{100, 100, 1100, 760}, 0, "host",
               platform::gui::WndStyle::kTopLevel);
        Show(platform::gui::ShowCmd::kShow);
        platform::gui::bench::Activate(*this);
    }
    std::vector<Message> messages;

protected:
    // Every message is recorded in arrival order, and each is answered with 0.
    platform::gui::LResult OnMessage(unsigned msg, platform::gui::WParam wp,
                                     platform::gui::LParam lp) override {
        messages.push_back({msg, wp, lp});
        return 0;
    }
};

}  // namespace ui::controls::testing
