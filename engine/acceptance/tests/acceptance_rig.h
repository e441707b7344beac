// What the acceptance checks share: a simulated receiver installed as the receiver library's
// backend (unpaced unless asked: every read is filled at once, so the stream runs as fast as
// the engine takes it), and the engine harness over it with a recording main window.
#pragma once


#include <chrono>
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

struct AcceptanceRig {
    // A scene, or the counter stream when `scene` is null.
    // `paced`: the receiver delivers in real time (for checks whose sound outputs keep time).
    explicit AcceptanceRig(const platform::SimScene* scene, HarnessOptions options = {}, bool paced = false) {
        platform::SimReceiverOptions simOptions;
        simOptions.renumerationDelayMs = 1;
        simOptions.paced = paced;
        simOptions.firmware = tolvaneusb::BuiltInFirmwareSegments();
        sim = std::make_shared<platform::SimReceiver>(simOptions);
        if (scene != nullptr) sim->UseScene(0, *scene);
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

    std::shared_ptr<platform::SimReceiver> sim;
    CFakeMainWndView window;
    std::unique_ptr<CEngineHarness> harness;
};

}  // namespace acceptance
