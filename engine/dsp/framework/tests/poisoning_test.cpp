// One bad block must not disable a block for good. Each block with recursive state runs as a
// pair of twins on the same clean signal; one twin's input carries one poisoned block (a NaN,
// an infinity, a sample whose square overflows, a whole block of such samples, a block of
// subnormal numbers). The poisoned twin never outputs a NaN or an infinity, and after a few
// seconds of clean signal both twins agree to the block's normal accuracy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/demod/agc.h"
#include "engine/dsp/demod/am_splatter_rej.h"
#include "engine/dsp/demod/demodulator.h"
#include "engine/dsp/filters/adaptive_fir.h"
#include "engine/dsp/filters/iir_filter.h"
#include "engine/dsp/filters/kaiser_filter.h"
#include "engine/dsp/framework/tests/block_rig.h"
#include "engine/dsp/noise/lms_noise_red.h"
#include "engine/dsp/noise/noise_blanker.h"
#include "testsupport/signal_gen.h"

namespace {

using filtertest::BlockRig;

// At 15625 Hz with 500-sample blocks, one second is 31.25 blocks. Poisoning block 3 puts the bad
// samples at 1500..1999, after three clean blocks.
constexpr double kRateHz = 15625.0;
constexpr int kBlock = 500;
constexpr size_t kPoisonedBlock = 3;

// A named way to spoil one block: apply gets a pointer to the block's first sample and writes at
// most kBlock samples from there.
struct Poison {
    const char* name;
    // Poisons block b of x in place.
    std::function<void(Vsp64fc* b)> apply;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Three poisons touch only sample 123 of the block and three fill all 500 samples. 1e300 squared
// exceeds the largest double and becomes infinity; 1e-310 lies below the smallest normal double,
// so each of those samples is subnormal.
const Poison kPoisons[] = {
    {"NaN",
     [](Vsp64fc* b) {
         b[123] = {kNaN, 0.0};
     }},
    {"+Inf",
     [](Vsp64fc* b) {
         b[123] = {kInf, 0.0};
     }},
    {"-Inf",
     [](Vsp64fc* b) {
         b[123] = {0.0, -kInf};
     }},
    {"one 1e300",
     [](Vsp64fc* b) {
         b[123] = {1e300, -1e300};
     }},
    {"block at 1e300",
     [](Vsp64fc* b) {
         for (int i = 0; i < kBlock; ++i) b[i] = {1e300, i % 2 ? 1e300 : -1e300};
     }},
    {"block of 1e-310",
     [](Vsp64fc* b) {
         for (int i = 0; i < kBlock; ++i) b[i] = {1e-310, -1e-310};
     }},
};

// Takes a by value and returns it with b added; b must be at least as long as a, since b[i] is
// read without a check.
std::vector<Vsp64fc> Sum(std::vector<Vsp64fc> a, const std::vector<Vsp64fc>& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = {a[i].re + b[i].re, a[i].im + b[i].im};
    return a;
}

// Real audio in both parts, as the demodulator leaves it.
std::vector<Vsp64fc> Audio(const std::vector<double>& a) {
    std::vector<Vsp64fc> x(a.size());
    for (size_t n = 0; n < a.size(); ++n) x[n] = {a[n], a[n]};
    return x;
}

// make is called once per twin, so each twin has its own block and they share no state; signal(n)
// must return n samples.
struct TwinCase {
    const char* name;
    std::function<std::unique_ptr<CDsp>()> make;
    std::function<std::vector<Vsp64fc>(size_t)> signal;
    double seconds;    // clean signal after the poisoned block
    double tolerance;  // largest difference of the twins at the end, relative to the peak
};

std::vector<TwinCase> Cases() {
    // Each case generates its record once and copies it for every poisoned twin, so all twins see
    // the same clean samples.
    const auto tone = [](size_t n) {
        return Sum(testsupport::complexTone(n, kRateHz, 1000.0, 0.3),
                   testsupport::complexNoise(n, 0.02, 5));
    };
    const auto audio = [](size_t n) {
        std::vector<double> a = testsupport::realTone(n, kRateHz, 700.0, 0.2);
        const std::vector<double> noise = testsupport::realNoise(n, 0.05, 6);
        for (size_t i = 0; i < n; ++i) a[i] += noise[i];
        return Audio(a);
    };
    // The impulse blanker's tolerance of 0.0 demands that its twins end bit-identical, while the
    // peak filter, the loosest case, allows 1e-3 of the peak.
    return {
        {"AGC", [] { return std::make_unique<CDspAgcCtl>(); }, tone, 2.0, 1e-9},
        {"muted AGC", [] { return std::make_unique<CDspAgcCtlMuted>(); }, tone, 2.0, 1e-9},
        {"SAM",
         [] {
             auto d = std::make_unique<CDspDemodulator>();
             d->SetMode(CDspDemodulator::kSam);
             return d;
         },
         [](size_t n) { return testsupport::amSignal(n, kRateHz, 60.0, 500.0, 0.5, 0.5); }, 3.0,
         1e-6},
        {"FM with de-emphasis",
         [] {
             auto d = std::make_unique<CDspDemodulator>();
             d->SetMode(CDspDemodulator::kFm);
             d->SetDeemphasis(50);
             d->SetAfc(1);
             return d;
         },
         [](size_t n) { return testsupport::fmSignal(n, kRateHz, 100.0, 500.0, 2000.0, 0.5); }, 2.0,
         1e-9},
        {"AM splatter rejection", [] { return std::make_unique<CDspAMSplatterRej>(); },
         [](size_t n) {
             return Sum(testsupport::amSignal(n, kRateHz, 0.0, 400.0, 0.5, 0.5),
                        testsupport::complexTone(n, kRateHz, 1500.0, 0.05));
         },
         3.0, 1e-6},
        {"high-pass",
         [] {
             auto hp = std::make_unique<CDspHP3ButtCpxReal>(kBlock);
             hp->SetCutoff(0.02);
             return hp;
         },
         tone, 1.0, 1e-9},
        {"notch",
         [] {
             auto notch = std::make_unique<CDspBPFNotch>();
             // The notch is placed on the first tone's frequency as a fraction of the rate: 1000 /
             // 15625 = 0.064, the same value the setter test uses as its good setting.
             notch->SetFrequency(1000.0 / kRateHz);
             return notch;
         },
         [](size_t n) {
             return Sum(testsupport::complexTone(n, kRateHz, 1000.0, 0.3),
                        testsupport::complexTone(n, kRateHz, -2500.0, 0.1));
         },
         1.0, 1e-9},
        {"Kaiser band-pass",
         [] {
             auto bpf = std::make_unique<CDspKaiserBPFFir>(128);
             bpf->SetPassband(0.01, 0.1);
             return bpf;
         },
         tone, 0.5, 1e-12},
        {"auto notch",
         [] {
             // The auto notch and peak filter cases differ only in the constructor's second
             // argument and in their tolerance.
             auto f = std::make_unique<CDspVsaFir>(32, 0);
             f->SetStep(0.01);
             f->SetEnabled(1);
             return f;
         },
         tone, 2.0, 1e-6},
        {"peak filter",
         [] {
             auto f = std::make_unique<CDspVsaFir>(32, 1);
             f->SetStep(0.01);
             f->SetEnabled(1);
             return f;
         },
         tone, 2.0, 1e-3},
        {"LMS", [] { return std::make_unique<CDspLMSNoiseRed>(); }, audio, 3.0, 1e-6},
        {"sub-sampled LMS", [] { return std::make_unique<CDspLMSNoiseRedSubSampled>(); }, audio,
         3.0, 1e-6},
        {"impulse blanker",
         [] {
             auto nb = std::make_unique<CDspNoiseBlanker>(kBlock);
             nb->SetEnabled(1);
             nb->SetAverageCoeff(0.002);
             nb->SetLevel(-100.0);
             return nb;
         },
         [](size_t n) {
             std::vector<Vsp64fc> x = testsupport::complexNoise(n, 0.1, 7);
             // Impulses of 5 fall at sample 311 and every 997 samples after it, about 15.7 per
             // second at 15625 Hz.
             for (size_t i = 311; i < n; i += 997) x[i] = {5.0, -5.0};
             return x;
         },
         2.0, 0.0},
    };
}

// Returns the largest magnitude from index from to the end, or 0 when from is past the end.
double Peak(const std::vector<Vsp64fc>& y, size_t from) {
    double peak = 0.0;
    for (size_t i = from; i < y.size(); ++i) peak = std::fmax(peak, std::hypot(y[i].re, y[i].im));
    return peak;
}

TEST(Poisoning, EveryBlockWithStateRecoversFromOneBadBlock) {
    for (const TwinCase& c : Cases()) {
        // For 2 seconds, 2 × 31.25 = 62.5 truncates to 62; adding the 4 blocks up to and including
        // the poisoned one gives 66 blocks, or 33000 samples.
        const size_t blocks =
            kPoisonedBlock + 1 + static_cast<size_t>(c.seconds * kRateHz / kBlock);
        const std::vector<Vsp64fc> clean = c.signal(blocks * kBlock);
        std::unique_ptr<CDsp> untouched = c.make();
        BlockRig rigA(*untouched, kRateHz / 1000.0, kBlock, kBlock);
        const std::vector<Vsp64fc> a = rigA.Run(clean);
        // a.size() is converted to a double and the result truncates back: if a holds 33000
        // samples, 33000 − 3906.25 = 29093.75 gives a tail starting at 29093.
        const size_t tail = a.size() - kRateHz / 4;  // the last quarter second
        const double peak = Peak(a, tail);
        // A zero peak would make the relative tolerance and the printed ratio meaningless.
        ASSERT_GT(peak, 0.0) << c.name;
        std::string summary = c.name;
        for (const Poison& p : kPoisons) {
            // Each poison starts from a fresh copy of the clean record and a fresh block, so
            // earlier poisons leave no trace.
            std::vector<Vsp64fc> x = clean;
            p.apply(x.data() + kPoisonedBlock * kBlock);
            std::unique_ptr<CDsp> poisoned = c.make();
            BlockRig rigB(*poisoned, kRateHz / 1000.0, kBlock, kBlock);
            const std::vector<Vsp64fc> b = rigB.Run(x);
            ASSERT_EQ(b.size(), a.size()) << c.name << ", " << p.name;
            // Only the Kaiser band-pass, a FIR without recursive state, passes its input's
            // NaN on, for as long as its taps hold it.
            const bool fir = std::string(c.name) == "Kaiser band-pass";
            double worst = 0.0;
            // Finiteness is checked over the whole output, the poisoned block included, but the
            // difference only over the tail.
            for (size_t i = 0; i < b.size(); ++i) {
                const bool finite = std::isfinite(b[i].re) && std::isfinite(b[i].im);
                if (!fir) {
                    ASSERT_TRUE(finite) << c.name << ", " << p.name << " at " << i;
                }
                if (i >= tail) {
                    worst = std::fmax(worst, std::hypot(a[i].re - b[i].re, a[i].im - b[i].im));
                }
            }
            // The tolerance scales with the untouched twin's peak; for the AGC cases that is 1e-9
            // × peak.
            EXPECT_LE(worst, c.tolerance * peak) << c.name << ", " << p.name;
            // snprintf cuts a cell longer than 47 characters instead of overrunning it. The
            // summary line per case lists each poison's relative difference.
            char cell[48];
            std::snprintf(cell, sizeof cell, " | %s %.1e", p.name, worst / peak);
            summary += cell;
        }
        std::printf("%s\n", summary.c_str());
    }
}

// A setter given a value that is no number, or one outside its meaningful range, keeps the
// old setting: the block runs exactly as its twin that never got the value.
struct SetterCase {
    const char* name;
    std::function<std::unique_ptr<CDsp>()> make;
    // set may also call other setters. It runs once on the reference and twice on the twin: first
    // with good, then with the refused value.
    std::function<void(CDsp&, double)> set;
    double good;
    std::vector<double> refused;
};

// Wraps default construction of T as a factory for cases that need no setup.
template <typename T>
std::function<std::unique_ptr<CDsp>()> Maker() {
    return [] { return std::make_unique<T>(); };
}

TEST(Poisoning, SettersKeepTheirSettingForValuesThatAreNoNumbers) {
    // Every setter is tried with NaN and both infinities; some cases add values outside the
    // setter's range.
    const std::vector<double> bad = {kNaN, kInf, -kInf};
    const auto plus = [](std::vector<double> a, std::vector<double> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // For the LMS level, SetLevel turns x into the step 10^-x and keeps it only within (0, 2). So
    // -1.0 gives 10, 400.0 underflows to 0, and the good 1.5 gives about 0.032. The band-pass
    // refusals pair a low edge at or above the fixed high edge 0.1, or a high edge below the fixed
    // low edge -0.1.
    const SetterCase cases[] = {
        {"AGC threshold", Maker<CDspAgcCtlMuted>(),
         [](CDsp& b, double v) { static_cast<CDspAgcCtlMuted&>(b).SetThreshold(v); }, 1e-3, bad},
        {"AGC rise time", Maker<CDspAgcCtlMuted>(),
         [](CDsp& b, double v) {
             // These mode calls run on every call of set, so reference and twin end with the same
             // mode settings and differ only in the rise time given.
             auto& agc = static_cast<CDspAgcCtlMuted&>(b);
             agc.SetDrakeMode(1);
             agc.SetRiseTime(v);
             agc.SetMode(CDspAgcCtl::kFast);
         },
         40.0, plus(bad, {0.0, -5.0})},
        {"FM gain",
         [] {
             auto d = std::make_unique<CDspDemodulator>();
             d->SetMode(CDspDemodulator::kFm);
             return d;
         },
         [](CDsp& b, double v) { static_cast<CDspDemodulator&>(b).SetFmGain(v); }, 2.0, bad},
        {"AM splatter carrier", Maker<CDspAMSplatterRej>(),
         [](CDsp& b, double v) { static_cast<CDspAMSplatterRej&>(b).SetParam(v); }, 0.01, bad},
        {"notch frequency", Maker<CDspBPFNotch>(),
         [](CDsp& b, double v) { static_cast<CDspBPFNotch&>(b).SetFrequency(v); }, 0.064, bad},
        {"band-pass low edge", [] { return std::make_unique<CDspKaiserBPFFir>(128); },
         [](CDsp& b, double v) { static_cast<CDspKaiserBPFFir&>(b).SetPassband(v, 0.1); }, 0.01,
         plus(bad, {0.1, 0.2, -0.95})},
        {"band-pass high edge", [] { return std::make_unique<CDspKaiserBPFFir>(128); },
         [](CDsp& b, double v) { static_cast<CDspKaiserBPFFir&>(b).SetPassband(-0.1, v); }, 0.05,
         plus(bad, {-0.2, 0.95})},
        {"adaptive FIR step",
         [] {
             auto f = std::make_unique<CDspVsaFir>(32, 0);
             f->SetEnabled(1);
             return f;
         },
         [](CDsp& b, double v) { static_cast<CDspVsaFir&>(b).SetStep(v); }, 0.02,
         plus(bad, {-0.1, 1.5})},
        {"LMS level", Maker<CDspLMSNoiseRed>(),
         [](CDsp& b, double v) { static_cast<CDspLMSNoiseRed&>(b).SetLevel(v); }, 1.5,
         plus(bad, {-1.0, 400.0})},
        {"blanker level",
         [] {
             auto nb = std::make_unique<CDspNoiseBlanker>(kBlock);
             nb->SetEnabled(1);
             return nb;
         },
         [](CDsp& b, double v) { static_cast<CDspNoiseBlanker&>(b).SetLevel(v); }, -100.0,
         plus(bad, {1e6, -1e6})},
        {"blanker average coefficient",
         [] {
             auto nb = std::make_unique<CDspNoiseBlanker>(kBlock);
             nb->SetEnabled(1);
             // The level is fixed in the factory, so both twins blank at -100 and only the average
             // coefficient varies.
             nb->SetLevel(-100.0);
             return nb;
         },
         [](CDsp& b, double v) { static_cast<CDspNoiseBlanker&>(b).SetAverageCoeff(v); }, 0.002,
         plus(bad, {0.0, -0.5, 1e10})},
    };
    // 8000 samples make 16 blocks of 500; impulses of 3 start at sample 311 and repeat every 997
    // samples.
    std::vector<Vsp64fc> x = Sum(testsupport::complexTone(8000, kRateHz, 1000.0, 0.3),
                                 testsupport::complexNoise(8000, 0.05, 8));
    for (size_t i = 311; i < x.size(); i += 997) x[i] = {3.0, -3.0};
    for (const SetterCase& c : cases) {
        std::unique_ptr<CDsp> reference = c.make();
        BlockRig rigA(*reference, kRateHz / 1000.0, kBlock, kBlock);
        // Both twins follow the same order, rig first and then the good value, so the only
        // difference is the refused value set on top of it.
        c.set(*reference, c.good);
        const std::vector<Vsp64fc> a = rigA.Run(x);
        for (const double v : c.refused) {
            std::unique_ptr<CDsp> block = c.make();
            BlockRig rigB(*block, kRateHz / 1000.0, kBlock, kBlock);
            c.set(*block, c.good);
            c.set(*block, v);
            const std::vector<Vsp64fc> b = rigB.Run(x);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                // Exact equality: a refused value must not change a single bit of the output.
                ASSERT_EQ(a[i].re, b[i].re) << c.name << " given " << v << ", at " << i;
                ASSERT_EQ(a[i].im, b[i].im) << c.name << " given " << v << ", at " << i;
            }
        }
    }
}

}  // namespace
