// Sessions through the server's window core on the simulated receiver, as the program runs
// them: what a client's rate change leaves for the next client, a server behind a
// down-converter, and the receiver between sessions.

#include <gtest/gtest.h>

#include "server/tests/sim_core_rig.h"

namespace {

using sim_core_rig::AmConfig;
using sim_core_rig::kAmAudioRateHz;
using sim_core_rig::kAmToneHz;
using sim_core_rig::kCentreHz;
using sim_core_rig::SimClient;
using sim_core_rig::SimCore;
using sim_core_rig::WordOf;

bool IsSessionReply(int kind) {
    return kind == session::ReplyAuthenticated || kind == session::ReplyUnauthenticated;
}

// A client's rate change reloads the converter for the stream's new rate; the converter's
// clock, which divides the tuning word and which every hello tells, stays 80 MHz.
TEST(SimSession, ARateChangeKeepsTheAdcClockAndTheNextClientHearsTheCarrier) {
    SimCore sim;
    sim.Start();
    {
        // Tuned to the centre: the change folds the offset into it and retunes there.
        SimClient first;
        auto config = AmConfig(first.udp.Port());
        config.freqOffset = 0;
        ASSERT_TRUE(IsSessionReply(first.Begin(sim, config)));
        EXPECT_EQ(first.hello.adcSamplingRate, 80000000u);
        EXPECT_EQ(sim.library.State().tuningWord, WordOf(kCentreHz));
        // A refused command behind the rate change tells when the change has run.
        first.tcp.Send("1$37$3=zzz=");
        ASSERT_TRUE(sim.log->WaitFor("unable to parse cmd [zzz]"));
        sim.core->Loop().Flush();
        const server::CStatus& s = sim.core->Settings();
        EXPECT_EQ(s.DdcSamplingRateIdx, 3);
        EXPECT_EQ(s.CurrentRateKsps, 1000.0);
        EXPECT_EQ(s.AdcSamplingRate, 80000000);
        EXPECT_EQ(sim.library.State().rateIndex, 3);
        EXPECT_EQ(sim.library.State().tuningWord, WordOf(kCentreHz));
        first.tcp.Close();
        ASSERT_TRUE(sim.log->WaitFor("] dropped"));
    }
    SimClient next;
    ASSERT_TRUE(IsSessionReply(next.Begin(sim, AmConfig(next.udp.Port()))));
    EXPECT_EQ(next.hello.adcSamplingRate, 80000000u);
    EXPECT_EQ(sim.library.State().tuningWord, WordOf(kCentreHz));
    const auto tone = next.HeardTone(kAmAudioRateHz, 1.0);
    EXPECT_NEAR(tone.frequencyHz, kAmToneHz, 2.0);
    EXPECT_GT(tone.levelDb, -40.0);
}

// The client shows the frequencies above the converter (it takes the LO from the hello); the
// receiver tunes them less the LO.
TEST(SimSession, AServerBehindAConverterAdmitsAClientAboveFortyMegahertz) {
    constexpr int kLoHz = 100000000;
    SimCore sim;
    sim.core->Settings().SetDownConverter(kLoHz, 0.0);
    sim.Start();
    SimClient client;
    ASSERT_TRUE(IsSessionReply(client.Begin(sim, AmConfig(client.udp.Port(), kLoHz + kCentreHz))));
    EXPECT_EQ(client.hello.extDcFreq, static_cast<std::uint32_t>(kLoHz));
    EXPECT_EQ(sim.library.State().tuningWord, WordOf(kCentreHz));
    const auto tone = client.HeardTone(kAmAudioRateHz, 1.0);
    EXPECT_NEAR(tone.frequencyHz, kAmToneHz, 2.0);
    EXPECT_GT(tone.levelDb, -40.0);
}

// A first configuration sent before the client applied the LO (its centre below the LO) is
// admitted; the centre goes to the nearest the receiver tunes, and the log says where.
TEST(SimSession, AServerBehindAConverterClampsACentreBelowItsLo) {
    constexpr int kLoHz = 100000000;
    SimCore sim;
    sim.core->Settings().SetDownConverter(kLoHz, 0.0);
    sim.Start();
    SimClient client;
    ASSERT_TRUE(IsSessionReply(client.Begin(sim, AmConfig(client.udp.Port(), kCentreHz))));
    ASSERT_TRUE(
        sim.log->WaitFor("Client centre frequency 14000000 Hz is out of the receiver's "
                         "range; tuned to 100000000 Hz"));
    sim.core->Loop().Flush();
    EXPECT_EQ(sim.core->Settings().CenterFreq, kLoHz);
    EXPECT_EQ(sim.library.State().tuningWord, WordOf(0));
    // The client's retune above the LO then tunes the carrier.
    client.tcp.Send("1$25$" + std::to_string(kLoHz + kCentreHz) + "=0$2$=zzz=");
    // A refused command behind the retune tells when it has run.
    ASSERT_TRUE(sim.log->WaitFor("unable to parse cmd [zzz]"));
    sim.core->Loop().Flush();
    EXPECT_EQ(sim.core->Settings().CenterFreq, kLoHz + kCentreHz);
    EXPECT_EQ(sim.library.State().tuningWord, WordOf(kCentreHz));
    const auto tone = client.HeardTone(kAmAudioRateHz, 1.0);
    EXPECT_NEAR(tone.frequencyHz, kAmToneHz, 2.0);
}

// Between sessions the receiver rests: stream off, 30 dB attenuation, tuned to 0 Hz with the
// preselector's band for it.
TEST(SimSession, TheReceiverIsParkedWhenTheClientLeaves) {
    SimCore sim;
    sim.Start();
    SimClient client;
    ASSERT_TRUE(IsSessionReply(client.Begin(sim, AmConfig(client.udp.Port()))));
    ASSERT_TRUE(client.udp.WaitFor(4));
    const platform::SimDeviceState during = sim.library.State();
    EXPECT_TRUE(during.streaming);
    EXPECT_EQ(during.attenuatorLossDb, 0);
    EXPECT_EQ(during.tuningWord, WordOf(kCentreHz));
    EXPECT_EQ(during.preselectorBand, 7);  // 12 to 17 MHz

    client.tcp.Close();
    ASSERT_TRUE(sim.log->WaitFor("] dropped"));
    sim.core->Loop().Flush();
    const platform::SimDeviceState parked = sim.library.State();
    EXPECT_FALSE(parked.streaming);
    EXPECT_EQ(parked.attenuatorLossDb, 30);
    EXPECT_EQ(parked.tuningWord, 0u);
    EXPECT_EQ(parked.preselectorBand, 0);
}

}  // namespace
