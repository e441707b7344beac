// The session rig with the server controller's chain on a fake receiver in front of the
// session output: what a client receives on its loopback data port comes from the whole chain.
#pragma once

#include <gtest/gtest.h>

#include "engine/control/controller_tables.h"
#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/receiver/tests/fake_dsp_input.h"
#include "server/tests/output_rig.h"
#include "server/tolvane_dsp.h"

namespace server_dsp_rig {

constexpr int kOffsetHz = 5000;  // the tuned frequency lies 5 kHz below the centre

// The session rig with the server controller's chain on a fake head at rate index r, the
// session chain behind the controller's output tap and the controller attached to it.
struct SceneRig {
    explicit SceneRig(int r) : input(1024, 125.0 * (1 << r)) {
        rig.settings.DdcSamplingRateIdx = r;
        rig.settings.VBFilterTaps = 64;
        rig.settings.CWPitch = 700;
        EXPECT_EQ(dsp.BuildChain(&input, &table), 1);
        EXPECT_EQ(rig.session->BuildSessionChain(table, dsp.GetOutput()), 1);
        EXPECT_EQ(dsp.AttachOutput(rig.session.get()), 1);
    }
    // The spectrum workers stop calling the session, and the session chain lets go of the
    // output tap, before the controller goes.
    ~SceneRig() {
        dsp.SetMainSpectrumCallback(nullptr, nullptr);
        dsp.SetSecSpectrumCallback(nullptr, nullptr);
        rig.session.reset();
    }

    void StartSession() {
        auto config = session_rig::TestClient::DefaultConfig(client.Port());
        rig.Begin(tcp, config);
        tcp.ReadReply();
        rig.loop.Flush();
        ASSERT_TRUE(rig.session->HandshakeDone());
    }

    // Demodulator `mode` at bandwidth index t, tuned kOffsetHz below the centre, its output
    // shift given to the session as the client's command would.
    void Tune(int t, int mode) {
        rig.settings.DemIdx = mode;
        rig.settings.DemBwIdx[controllertables::DemodulatorGroup(mode)] = t;
        EXPECT_EQ(dsp.SetBandwidthIndex(t), 1);
        EXPECT_EQ(dsp.SetDemodulator(mode), 1);
        int hz = 0;
        int real = 0;
        ASSERT_TRUE(controllertables::ModeOutputShift(rig.settings, mode, hz, real));
        EXPECT_EQ(dsp.SetOutputShift(hz, real), 1);
        EXPECT_EQ(dsp.SetFrequencyOffset(kOffsetHz), 1);
        input.AnnounceRate();
    }

    session_rig::Rig rig;
    CSinCosTable table;
    CFakeDspInput input;
    server::CTolvaneDsp dsp{&rig.settings, nullptr};
    output_rig::ClientPort client;
    session_rig::TestClient tcp;
};

}  // namespace server_dsp_rig
