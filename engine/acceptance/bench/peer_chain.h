// The peer library's receive chain of the same shape as ours at 2000 kS/s class 0: a table
// oscillator's mix down to the tuned frequency, five half-band decimators of about our
// stages' lengths down to 62.5 kS/s, a 512-tap FIR with real taps, an AGC, the AM demodulator
// and a resampler to 31.25 kS/s. The peer works in single precision, ours in double.
#pragma once

#include <complex>
#include <vector>

#include "engine/dsp/framework/bench/peer_library.h"

namespace wholechain {

class PeerChain {
public:
    // blockLength: input samples per Run (a multiple of 32, the cascade's decimation).
    // tuneRadiansPerSample: the oscillator's frequency.
    PeerChain(int blockLength, float tuneRadiansPerSample) {
        oscillator_ = nco_crcf_create(LIQUID_NCO);
        nco_crcf_set_frequency(oscillator_, tuneRadiansPerSample);
        // Our channel decimators at this rate have 11, 15, 19, 27 and 91 taps; the peer's
        // half-band of semi-length m has 4m + 1.
        for (unsigned m : {3u, 4u, 5u, 7u, 23u}) halfBands_.push_back(resamp2_crcf_create(m, 0.0f, 80.0f));
        std::vector<float> h(kFirTaps);
        liquid_firdes_kaiser(kFirTaps, 4000.0f / 62500.0f, 80.0f, 0.0f, h.data());
        fir_ = firfilt_crcf_create(h.data(), kFirTaps);
        agc_ = agc_crcf_create();
        agc_crcf_set_bandwidth(agc_, 1e-3f);
        am_ = ampmodem_create(0.5f, LIQUID_AMPMODEM_DSB, 0);
        resampler_ = resamp_rrrf_create_default(0.5f);
        a_.resize(blockLength);
        b_.resize(blockLength);
        audio_.resize(blockLength / 32);
        out_.resize(blockLength / 32 + 4);
    }
    ~PeerChain() {
        nco_crcf_destroy(oscillator_);
        for (resamp2_crcf q : halfBands_) resamp2_crcf_destroy(q);
        firfilt_crcf_destroy(fir_);
        agc_crcf_destroy(agc_);
        ampmodem_destroy(am_);
        resamp_rrrf_destroy(resampler_);
    }
    PeerChain(const PeerChain&) = delete;
    PeerChain& operator=(const PeerChain&) = delete;

    // One block of blockLength input samples; returns the audio samples it gave.
    unsigned Run(std::complex<float>* x) {
        int n = static_cast<int>(a_.size());
        nco_crcf_mix_block_down(oscillator_, x, a_.data(), static_cast<unsigned>(n));
        std::complex<float>* in = a_.data();
        std::complex<float>* out = b_.data();
        for (resamp2_crcf q : halfBands_) {
            for (int m = 0; m < n / 2; ++m) resamp2_crcf_decim_execute(q, in + 2 * m, out + m);
            n /= 2;
            std::swap(in, out);
        }
        firfilt_crcf_execute_block(fir_, in, static_cast<unsigned>(n), out);
        agc_crcf_execute_block(agc_, out, static_cast<unsigned>(n), in);
        ampmodem_demodulate_block(am_, in, static_cast<unsigned>(n), audio_.data());
        unsigned written = 0;
        resamp_rrrf_execute_block(resampler_, audio_.data(), static_cast<unsigned>(n), out_.data(),
                                  &written);
        return written;
    }

private:
    static constexpr unsigned kFirTaps = 512;

    nco_crcf oscillator_;
    std::vector<resamp2_crcf> halfBands_;
    firfilt_crcf fir_;
    agc_crcf agc_;
    ampmodem am_;
    resamp_rrrf resampler_;
    std::vector<std::complex<float>> a_, b_;
    std::vector<float> audio_, out_;
};

}  // namespace wholechain
