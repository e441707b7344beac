// The harness itself, before it is trusted to point at the engine: a start-up that fails
// names its step and undoes what it did, and a start-up that succeeds reports the stream and
// the displays it drives.
#include <gtest/gtest.h>

#include "engine/acceptance/tests/acceptance_rig.h"

namespace acceptance {
namespace {

TEST(EngineHarness, FailedStartUpNamesItsStepAndShutsDownCleanly) {
    CFakeMainWndView window;
    HarnessOptions options;
    options.libInit = [] { return 0; };  // no receiver library
    CEngineHarness harness(&window, options);
    EXPECT_EQ(harness.Start({}), 0);
    EXPECT_EQ(harness.FailedStep(), "LibInit");
    harness.Shutdown();
    harness.Shutdown();  // twice is harmless, as the destructor runs it again
}

TEST(EngineHarness, StartUpStreamsAudioAndSpectraThenStopsInTheExitOrder) {
    platform::SimScene scene;
    scene.carriers.push_back({14001000.0, -30.0});
    AcceptanceRig rig(&scene);
    HarnessSetup setup;
    ASSERT_EQ(rig.harness->Start(setup), 1) << rig.harness->FailedStep();
    EXPECT_TRUE(rig.harness->Board().IsRunning());
    EXPECT_TRUE(rig.sim->State(0).streaming);
    EXPECT_TRUE(rig.harness->WaitForAudio(4096));
    EXPECT_TRUE(rig.harness->WaitForMainSpectra(2));
    rig.harness->Shutdown();
    EXPECT_FALSE(rig.sim->State(0).streaming);
    EXPECT_EQ(LibTable().Open, nullptr);  // the library was freed
}

}  // namespace
}  // namespace acceptance
