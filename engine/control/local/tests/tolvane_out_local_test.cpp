#include "engine/control/local/tolvane_out_local.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/control/status.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "engine/receiver/tests/wave_out_rig.h"
#include "platform/profile_store.h"

namespace {

using waveouttest::CaptureSink;
using waveouttest::kBlockSeconds;

// A controller on a short chain: the fake input at 31.25 kS/s feeding a pass-through output
// block, as the local controller's audio leaves its chain.
struct Chain {
    Chain() : dsp(nullptr, &input, &output) {
        input.Connect(&output);
        input.AnnounceRate();
    }
    void Push(const std::vector<Vsp64fc>& samples) { input.Push(samples.data(), samples.size()); }

    CFakeDspInput input{512, 31.25};
    CDspDummy output{512};
    CFakeTolvaneDsp dsp;
};

// A sound card that the sound system cannot start.
class DeadSink : public platform::NullAudioSink {
public:
    using NullAudioSink::NullAudioSink;
    platform::AudioResult Open(std::string_view, int) override {
        return {platform::AudioStatus::kNoDriver, ""};
    }
};

// The devices of one stage: the sound card first, then the cable. Both run on simulated
// clocks at 31 250 frames/s and keep what they play.
struct Devices {
    std::string cardName = "Speakers";
    std::string cableName = "Loopback Cable";
    bool cardDead = false;
    std::vector<CaptureSink*> made;  // owned by the sound outputs

    CTolvaneOutLocal::SinkFactory Factory() {
        return [this]() -> std::unique_ptr<platform::AudioSink> {
            auto options = waveouttest::SimulatedDevice();
            options.name = made.empty() ? cardName : cableName;
            if (made.empty() && cardDead) {
                made.push_back(nullptr);
                return std::make_unique<DeadSink>(options);
            }
            auto sink = std::make_unique<CaptureSink>(options);
            made.push_back(sink.get());
            return sink;
        };
    }
    CaptureSink* Card() const { return made.at(0); }
    CaptureSink* Cable() const { return made.at(1); }
    // The blocks' time passes on both clocks.
    void Play(double seconds) {
        for (CaptureSink* s : made) {
            if (s != nullptr) s->AdvanceClock(seconds);
        }
    }
};

// A stage built behind `chain` and attached to its controller.
struct Stage {
    Stage(Chain& chain, Devices& devices, std::string cableDevice, CMainWndView* window)
        : out(window, nullptr, {std::move(cableDevice), devices.Factory()}) {
        built = out.BuildChain(&chain.input, &chain.output);
        chain.dsp.AttachOutput(&out);
    }
    CTolvaneOutLocal out;
    int built = 0;
};

// Pushes `blocks` blocks of 512 samples from `source`, each followed by its time on the
// devices' clocks.
template <class Source>
void Stream(Chain& chain, Devices& devices, int blocks, Source source) {
    std::vector<Vsp64fc> block(512);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 512; ++i) block[i] = source(512 * b + i);
        chain.Push(block);
        devices.Play(kBlockSeconds);
    }
}

double Rms(const std::vector<int16_t>& frames, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < frames.size(); ++i) sum += double(frames[i]) * frames[i];
    return std::sqrt(sum / double(frames.size() - from));
}

// ---- BuildChain ----

TEST(TolvaneOutLocal, NoiseReductionIsInThePathRightAfterBuildChain) {
    Chain chain;
    Devices devices;
    CFakeMainWndView window;
    Stage stage(chain, devices, "", &window);
    ASSERT_EQ(stage.built, 1);
    CDspSwitch* nr = stage.out.GetNoiseReductionSwitch();
    EXPECT_EQ(nr->GetSelected(), 1);
    EXPECT_EQ(nr->GetOutput(1), stage.out.GetNoiseReduction());
    EXPECT_EQ(nr->GetOutput(0), stage.out.GetNoiseReductionJoin());
    EXPECT_EQ(stage.out.GetNoiseReduction()->GetDownstream(), stage.out.GetNoiseReductionJoin());

    // White noise, which the line enhancer cannot predict, comes out far weaker than it
    // does once the main window switches the noise reduction off.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.2);
    auto white = [&](int) {
        const double v = noise(random);
        return Vsp64fc{v, v};
    };
    const int blocks = 120;
    Stream(chain, devices, blocks, white);
    const std::size_t tail = devices.Card()->frames.size() / 2;
    const double on = Rms(devices.Card()->frames, tail);

    nr->Select(0);
    devices.Card()->frames.clear();
    Stream(chain, devices, blocks, white);
    const double off = Rms(devices.Card()->frames, tail);
    EXPECT_GT(off, 0.2 * 32767 * 0.8);
    EXPECT_LT(on, 0.25 * off) << "on " << on << " off " << off;
    EXPECT_TRUE(window.notifier.Messages().empty());
}

TEST(TolvaneOutLocal, CableDeviceGetsTheSameAudioAtZeroDb) {
    Chain chain;
    Devices devices;
    Stage stage(chain, devices, "Cable", nullptr);
    ASSERT_EQ(stage.built, 1);
    ASSERT_EQ(stage.out.HasCable(), 1);
    stage.out.GetNoiseReductionSwitch()->Select(0);
    // The user's volume on the card must not reach the cable.
    stage.out.GetVolume()->SetVolume(-6.0);

    // A 1 kHz tone at 0.5 of full scale, past both fade-ins (0.29 s).
    auto tone = [](int n) {
        const double phase = 2.0 * M_PI * 1000.0 * n / 31250.0;
        return Vsp64fc{0.5 * std::cos(phase), 0.5 * std::sin(phase)};
    };
    const int blocks = 60;
    Stream(chain, devices, blocks, tone);

    // The cable plays without the loop: its latency of silence, then every frame as the
    // volume control made it at 0 dB. The card plays the same tone through its resampler,
    // 6 dB down.
    const std::vector<int16_t>& cable = devices.Cable()->frames;
    const std::vector<int16_t>& card = devices.Card()->frames;
    const std::size_t silence = 2 * 512 * CWaveOut::kDefaultLatency;
    ASSERT_GT(cable.size(), silence + 2 * 512 * 40);
    const std::size_t from = silence + 2 * 512 * 30;  // 0.49 s into the audio
    // The fade-in stops at its first step past full gain, up to 1.0005 above it.
    const double tolerance = 1.0 + 0.0005 * 0.5 * 32767;
    for (std::size_t i = from; i < cable.size(); i += 2) {
        const double phase = 2.0 * M_PI * 1000.0 * double((i - silence) / 2) / 31250.0;
        ASSERT_NEAR(cable[i], 0.5 * 32767 * std::cos(phase), tolerance) << "sample " << i;
        ASSERT_NEAR(cable[i + 1], 0.5 * 32767 * std::sin(phase), tolerance) << "sample " << i;
    }
    ASSERT_GT(card.size(), from + 2 * 512 * 5);
    EXPECT_NEAR(Rms(card, from) / Rms(cable, from), std::pow(10.0, -6.0 / 20.0), 0.01);
    EXPECT_EQ(stage.out.GetWaveOut()->GetDropped(), 0);
    EXPECT_EQ(stage.out.GetWaveOutCable()->GetDropped(), 0);
}

struct DeviceCase {
    const char* what;
    std::string cableDevice;
    bool cardDead;
    int built;
    int hasCable;
    bool cardTold;  // the notifier has a message
};
const DeviceCase kDeviceCases[] = {
    {"no cable named", "", false, 1, 0, false},
    {"cable named, none matches", "Virtual Audio Cable", false, 1, 0, false},
    {"cable named and found", "Loopback", false, 1, 1, false},
    {"no sound card", "Cable", true, 0, 0, true},
};

TEST(TolvaneOutLocal, OpensTheCardAndTheNamedCableOnly) {
    for (const DeviceCase& c : kDeviceCases) {
        SCOPED_TRACE(c.what);
        Chain chain;
        Devices devices;
        devices.cardDead = c.cardDead;
        CFakeMainWndView window;
        Stage stage(chain, devices, c.cableDevice, &window);
        EXPECT_EQ(stage.built, c.built);
        EXPECT_EQ(stage.out.HasCable(), c.hasCable);
        EXPECT_EQ(!window.notifier.Messages().empty(), c.cardTold);
        // Without a card the audio ends at the volume control.
        EXPECT_EQ(stage.out.GetVolume()->GetDownstream() == stage.out.GetWaveOut(), c.built == 1);
        EXPECT_EQ(stage.out.GetVolumeCable()->GetDownstream() == stage.out.GetWaveOutCable(),
                  c.hasCable == 1);

        // The acquisition object hears from the cable when there is one, else from the card.
        CWaveOut* heard = c.hasCable ? stage.out.GetWaveOutCable() : stage.out.GetWaveOut();
        CWaveOut* silent = c.hasCable ? stage.out.GetWaveOut() : stage.out.GetWaveOutCable();
        Stream(chain, devices, 2, [](int) { return Vsp64fc{0.0, 0.0}; });
        auto told = [&](CWaveOut* enabled) {
            enabled->SetListenerEnabled(1);
            chain.input.log.Clear();
            devices.Play(kBlockSeconds);
            enabled->SetListenerEnabled(0);
            return !chain.input.log.Calls().empty();
        };
        EXPECT_FALSE(told(silent));
        EXPECT_EQ(told(heard), c.built == 1);
        if (c.built == 0) {
            // The stage still runs the chain without sound.
            EXPECT_EQ(stage.out.GetConsumer(), stage.out.GetInput());
        }
    }
}

// ---- AttachDsp ----

TEST(TolvaneOutLocal, HandsTheDisplaysToTheAttachedController) {
    Chain chain;
    Devices devices;
    CFakeMainWndView window;
    window.mainDisplay.callback = [](const double*, int32_t, double, void*) {};
    window.secDisplay.callback = [](const double*, int32_t, double, void*) {};
    Stage stage(chain, devices, "", &window);
    EXPECT_EQ(stage.out.GetDsp(), &chain.dsp);
    const std::vector<std::string> calls = chain.dsp.log.Calls();
    auto has = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    EXPECT_TRUE(has(CallText("SetMainSpectrumCallback",
                             reinterpret_cast<void*>(window.mainDisplay.callback),
                             static_cast<void*>(&window.mainDisplay))));
    EXPECT_TRUE(has(CallText("SetSecSpectrumCallback",
                             reinterpret_cast<void*>(window.secDisplay.callback),
                             static_cast<void*>(&window.secDisplay))));
    EXPECT_EQ(window.mainDisplay.dsp, &chain.dsp);
    EXPECT_EQ(window.secDisplay.dsp, &chain.dsp);

    // Headless (no window, no displays): nothing to hand over.
    Chain headlessChain;
    Devices headlessDevices;
    Stage headless(headlessChain, headlessDevices, "", nullptr);
    EXPECT_EQ(headless.out.GetDsp(), &headlessChain.dsp);
    for (const std::string& call : headlessChain.dsp.log.Calls()) {
        EXPECT_EQ(call.find("SpectrumCallback"), std::string::npos) << call;
    }
}

// ---- Re-attachment ----

TEST(TolvaneOutLocal, EveryBlockTakesTheNewChainsLockWhenAnotherControllerIsAttached) {
    Chain local;
    Chain remote;
    Devices devices;
    CFakeMainWndView window;
    Stage stage(local, devices, "Cable", &window);
    ASSERT_EQ(stage.out.HasCable(), 1);
    remote.dsp.AttachOutput(&stage.out);

    CTolvaneOutLocal& out = stage.out;
    ASSERT_NE(out.GetNoiseReductionJoin()->GetDownstream(), nullptr);
    ASSERT_TRUE(out.GetNoiseReductionJoin()->GetDownstream()->IsFanOut());
    const std::vector<std::pair<const char*, CDspConsumer*>> blocks = {
        {"input", out.GetInput()},
        {"nrSwitch", out.GetNoiseReductionSwitch()},
        {"noiseReduction", out.GetNoiseReduction()},
        {"nrJoin", out.GetNoiseReductionJoin()},
        {"fan-out copy", out.GetNoiseReductionJoin()->GetDownstream()},
        {"volume", out.GetVolume()},
        {"volumeCable", out.GetVolumeCable()},
        {"waveOut", out.GetWaveOut()},
        {"waveOutCable", out.GetWaveOutCable()},
    };
    for (const auto& [name, block] : blocks) {
        EXPECT_EQ(block->GetConsumerLock(), remote.input.GetLock()) << name;
    }
    EXPECT_EQ(local.output.GetDownstream(), nullptr);

    // Only the new chain's audio reaches the devices, and back again after the next switch.
    Stream(local, devices, 20, [](int) { return Vsp64fc{0.5, 0.5}; });
    EXPECT_EQ(devices.Card()->GetFramesPlayed(), 0u);
    Stream(remote, devices, 20, [](int) { return Vsp64fc{0.5, 0.5}; });
    EXPECT_GT(devices.Card()->GetFramesPlayed(), 0u);

    local.dsp.AttachOutput(&out);
    for (const auto& [name, block] : blocks) {
        EXPECT_EQ(block->GetConsumerLock(), local.input.GetLock()) << name;
    }
}

// ---- The cable setting ----

TEST(ReadCableDevice, ReadsTheProgramsSoundSettingEmptyByDefault) {
    const char* old = getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    const std::filesystem::path home =
        std::filesystem::path(testing::TempDir()) / "tolvane_out_local_config";
    std::filesystem::remove_all(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    EXPECT_EQ(ReadCableDevice("Tolvane"), "");
    platform::ProfileStore store(CStatus::kCompanyKey, "Tolvane");
    store.WriteProfileString("Sound", "CableDevice", "Loopback");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadCableDevice("Tolvane"), "Loopback");
    EXPECT_EQ(ReadCableDevice("Another Program"), "");

    std::filesystem::remove_all(home);
    if (old != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
