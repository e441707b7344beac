// The volume control's 16-bit output: scale, limiter, saturation, fade-in and mute.
#include "engine/dsp/demod/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/dsp/framework/tests/dsp_test_blocks.h"

namespace {

// The sound output's side: keeps every stereo pair it receives.
class PairRecorder : public CDspConsumer {
public:
    PairRecorder() : CDspConsumer(kDspType32s, 0, 512) {}
    void OnSampleRateChanged() override {}
    void Consume() override {
        const int16_t* d = static_cast<const int16_t*>(InputBuffer().GetData());
        values.insert(values.end(), d, d + 2 * InputBuffer().GetBlockLength());
        CDspConsumer::Consume();
    }
    const char* GetName() const override { return "PairRecorder"; }

    std::vector<int16_t> values;  // left, right, left, right, ...
};

class VolumeRig {
public:
    VolumeRig() : head(512) {
        head.Connect(&volume);
        volume.Connect(&sink);
        head.SetSampleRate(31.25);
    }
    // Pushes `pairs` copies of v; returns the 16-bit values they became.
    std::vector<int16_t> Run(Vsp64fc v, size_t pairs) {
        sink.values.clear();
        head.Push(std::vector<Vsp64fc>(pairs, v));
        return sink.values;
    }

    dsptest::Head head;
    CDspVolumeCtl volume;
    PairRecorder sink;
};

// The fade-in factor settles at the first power of 1.0005 from 0.0001 that reaches 1.
double SettledFade() {
    double f = 0.0001;
    while (f < 1.0) f *= 1.0005;
    return f;
}

TEST(VolumeCtl, ScalesLimitsAndSaturates) {
    struct Case {
        double db;
        Vsp64fc in;
        int16_t left, right;
    };
    const double fade = SettledFade();
    const auto scaled = [&](double db, double v) {
        const double gain = std::pow(10.0, 0.05 * db) * 32767.0;
        return static_cast<int16_t>(std::trunc(fade * gain * v));
    };
    const Case cases[] = {
        {0.0, {0.5, -0.25}, scaled(0.0, 0.5), scaled(0.0, -0.25)},
        {-20.0, {0.3, 0.7}, scaled(-20.0, 0.3), scaled(-20.0, 0.7)},
        // Beyond +-1 the limiter holds the value at +-0.999.
        {0.0, {2.0, -5.0}, scaled(0.0, 1.0 / 1.001), scaled(0.0, -1.0 / 1.001)},
        // Above full scale the 16-bit range ends the values instead of wrapping them.
        {20.0, {0.5, -0.5}, 32767, -32768},
        {50.0, {0.999, -0.01}, 32767, -32768},
    };
    for (const Case& c : cases) {
        VolumeRig rig;
        rig.volume.SetVolume(c.db);
        rig.Run({0.0, 0.0}, 9216);  // the fade-in ends after 18 425 values
        const auto out = rig.Run(c.in, 512);
        ASSERT_EQ(out.size(), 1024u);
        EXPECT_EQ(out[0], c.left) << c.db << " " << c.in.re;
        EXPECT_EQ(out[1], c.right) << c.db << " " << c.in.im;
        EXPECT_EQ(out[1022], c.left);
        EXPECT_EQ(out[1023], c.right);
    }
}

TEST(VolumeCtl, FadesInOverAbout18400Values) {
    VolumeRig rig;
    const auto out = rig.Run({0.9, 0.9}, 10240);
    const int16_t full = out.back();
    EXPECT_EQ(out[0], static_cast<int16_t>(0.0001 * 32767.0 * 0.9));
    size_t reached = 0;
    for (size_t k = 1; k < out.size(); ++k) {
        ASSERT_GE(out[k], out[k - 1]) << k;
        if (reached == 0 && out[k] == full) reached = k;
    }
    EXPECT_GE(reached, 18400u);
    EXPECT_LE(reached, 18430u);
    // A new fade starts almost silent again.
    rig.volume.StartFadeIn();
    EXPECT_LT(rig.Run({0.9, 0.9}, 512)[0], 4);
}

TEST(VolumeCtl, MutedGivesSilenceAndUnmutingResumes) {
    VolumeRig rig;
    rig.Run({0.5, 0.5}, 10240);
    rig.volume.SetMuted(1);
    for (int16_t v : rig.Run({0.5, 0.5}, 1024)) ASSERT_EQ(v, 0);
    rig.volume.SetMuted(0);
    const auto out = rig.Run({0.5, 0.5}, 512);
    EXPECT_GT(out[0], 16000);
}

TEST(SaturateToInt16, EndsTheRangeInsteadOfWrapping) {
    struct Case {
        double in;
        int16_t out;
    };
    const Case cases[] = {
        {0.0, 0},
        {12345.9, 12345},
        {-12345.9, -12345},
        {32767.0, 32767},
        {32767.9, 32767},
        {40000.0, 32767},
        {-32768.0, -32768},
        {-32768.9, -32768},
        {-1e300, -32768},
        {std::numeric_limits<double>::infinity(), 32767},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SaturateToInt16(c.in), c.out) << c.in;
}

}  // namespace
