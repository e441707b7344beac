// What the acceptance checks share: a simulated receiver installed as the receiver library's
// backend (unpaced, in real time or on a simulated clock shared with the sound outputs), and
// the engine harness over it with a recording main window.
#pragma once


#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/acceptance/engine_harness.h"
#include "engine/control/tests/fake_dsp.h"
#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/library.h"
#include "platform/usb/sim_receiver.h"

namespace acceptance {

// Seconds of signal a check runs: short in the default run, the long form when
// TOLVANE_ACCEPTANCE_LONG is set.
inline double SignalSeconds(double shortS, double longS) {
    return std::getenv("TOLVANE_ACCEPTANCE_LONG") != nullptr ? longS : shortS;
}

// For state the engine offers no event for (the library's stream status, the notifier):
// polls `done` until it holds or `timeoutS` passes; true when it holds.
template <class Predicate>
bool PollUntil(Predicate done, double timeoutS = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutS);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

inline double InputRateHz(int r) { return 125000.0 * (1 << r); }

// How the simulated receiver keeps time.
enum class RigClock {
    kUnpaced,   // every read is filled at once: the stream runs as fast as the engine takes it
    kRealTime,  // samples come at the rate in real time, the sound outputs play in real time
    // Time stands still until RunSignal moves the receiver's clock and the sound outputs'
    // clocks on together, in steps, each step's transfers through the chain before the sound
    // outputs play: a machine that keeps up, whatever the load, so a minute of signal runs in
    // seconds and gives the same figures every time.
    kSimulated,
};

struct AcceptanceRig {
    // A scene, or the counter stream when `scene` is null.
    explicit AcceptanceRig(const platform::SimScene* scene, HarnessOptions options = {},
                           RigClock clock = RigClock::kUnpaced) {
        platform::SimReceiverOptions simOptions;
        // On a simulated clock the receiver comes back from its firmware at once, since time
        // moves only in RunSignal.
        simOptions.renumerationDelayMs = clock == RigClock::kSimulated ? 0 : 1;
        simOptions.paced = clock != RigClock::kUnpaced;
        simOptions.clock = clock == RigClock::kSimulated ? platform::SimClockMode::kSimulated
                                                         : platform::SimClockMode::kReal;
        simOptions.firmware = tolvaneusb::BuiltInFirmwareSegments();
        sim = std::make_shared<platform::SimReceiver>(simOptions);
        if (scene != nullptr) sim->UseScene(0, *scene);
        if (clock == RigClock::kSimulated) options.sinkSimulatedClock = true;
        options.libInit = [this] {
            tolvaneusb::LibraryOptions lib;
            lib.backend = sim;
            lib.tableName = "";
            lib.transferTimeoutMs = 500;
            lib.arrivalTimeoutMs = 5000;
            return tolvaneusb::LibraryInit(lib, &LibTable());
        };
        harness = std::make_unique<CEngineHarness>(&window, std::move(options));
    }
    ~AcceptanceRig() {
        harness.reset();  // the exit order, the library freed before the receiver goes
        sim.reset();
    }

    // One step of RunSignal: two transfers at every rate (1024 x 2^r samples each) and one
    // sound buffer of 512 frames at 31 250 frames/s.
    static constexpr double kStepSeconds = 0.016384;

    // RigClock::kSimulated, the stream started: `seconds` of signal (whole steps). Each step
    // waits until the library has the step's two reads in flight (a receiver whose blocks
    // arrive over the step's time would find them there; made all at once they would
    // otherwise overflow its FIFO), moves the receiver's clock on, waits until the chain has
    // taken every transfer made, then lets the sound outputs' clocks play the step.
    // `afterStep` sees the engine between steps, its stream thread done with the step. False
    // when the library or the chain does not keep up within a minute.
    template <class AfterStep>
    bool RunSignal(double seconds, AfterStep afterStep) {
        const int r = harness->Settings().DdcSamplingRateIdx;
        const auto steps = static_cast<long>(std::lround(seconds / kStepSeconds));
        const auto step = std::chrono::nanoseconds(16384000);
        for (long n = 0; n < steps; ++n) {
            if (!PollUntil([&] { return sim->State(0).readsInFlight >= 2; }, 60)) return false;
            sim->AdvanceTime(step);
            const platform::SimDeviceState made = sim->State(0);
            const auto taken = [&] {
                const std::uint64_t delivered = harness->Board().GetStreamStatus().delivered;
                return delivered * (1ull << r) + made.droppedBlocks >= made.blocksProduced;
            };
            if (!PollUntil(taken, 60)) return false;
            harness->AdvanceSoundClocks(kStepSeconds);
            afterStep();
        }
        return true;
    }
    bool RunSignal(double seconds) {
        return RunSignal(seconds, [] {});
    }

    std::shared_ptr<platform::SimReceiver> sim;
    CFakeMainWndView window;
    std::unique_ptr<CEngineHarness> harness;
};

}  // namespace acceptance
