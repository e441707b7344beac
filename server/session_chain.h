#pragma once

// The end of the server's DSP chain: it brings the controller's audio to the rate of the
// server mode, shifts it and codes it into datagrams for the client.
//
//   DSP output -> rateSwitch -0-> quarterDecimator (15 taps) -> halfDecimator (51 taps)
//                            -1--------------------------------> halfDecimator
//                            -2-------------------------------------------------> interpSwitch1
//   halfDecimator -> interpSwitch1
//   interpSwitch1 -0---------------------------------------> interpSwitch2
//                 -1-> interpolator1 (15 taps, x2) --------->
//   interpSwitch2 -0---------------------------------------> interpSwitch3
//                 -1-> interpolator2 (11 taps, x2) --------->
//   interpSwitch3 -0---------------------------------------> outputShift (512)
//                 -1-> interpolator3 (7 taps, x2) ---------->
//   outputShift -> codecSwitch -0-> PCM mono encoder
//                              -1-> PCM I/Q encoder
//                              -2-> ADPCM encoder
//
// The controller's output leaves at 62.5 / 2^(index - 1) kS/s for bandwidth indices 3..6 and
// at 31.25 kS/s for 0..2. The rate path of each server mode and index (SelectRatePath) brings
// that to 31.25 or 15.625 kS/s on a LAN, 15.625 kS/s on ADSL and 7.8125 kS/s on GPRS; every
// encoder sends a datagram per 512 samples. The blocks share the chain lock of the
// controller's chain once the chain is connected to it.

#include <memory>

#include "engine/dsp/filters/decimator.h"
#include "engine/dsp/filters/freq_shift.h"
#include "engine/dsp/filters/interpolator.h"
#include "engine/dsp/framework/dsp_switch.h"
#include "server/audio_enc.h"

class CSinCosTable;

namespace server {

class CSessionChain {
public:
    // Positions of codecSwitch.
    static constexpr int kPcmMono = 0;
    static constexpr int kPcmIq = 1;
    static constexpr int kAdpcm = 2;
    // Positions of rateSwitch.
    static constexpr int kQuarterRate = 0;
    static constexpr int kHalfRate = 1;
    static constexpr int kFullRate = 2;

    // Builds the blocks and connects them, then connects `dspOutput` (null: left unconnected)
    // to rateSwitch. The encoders send through `output`; the table and `output` must outlive
    // the chain. interpSwitch1..3 start on their interpolators and codecSwitch on ADPCM;
    // rateSwitch starts with no position, so nothing flows before the first SelectRatePath.
    CSessionChain(const CSinCosTable& table, CAudioEncOutput* output, CDsp* dspOutput);
    ~CSessionChain();
    CSessionChain(const CSessionChain&) = delete;
    CSessionChain& operator=(const CSessionChain&) = delete;

    // Sets the rate path of bandwidth index 0..6 in server mode 0 (LAN), 1 (ADSL) or 2
    // (GPRS). Other modes change nothing; so does an index above 6, except that on a LAN it
    // sets rateSwitch to full rate. Takes the chain lock.
    void SelectRatePath(int serverMode, int bandwidthIndex);
    // Shift of outputShift in Hz and its real-output flag; then the encoder: on a LAN, PCM
    // mono for a real output and PCM I/Q otherwise; ADSL and GPRS (and any other mode)
    // always ADPCM. Takes the chain lock.
    void SetOutputShift(int serverMode, int hz, int realOutput);

    CDspConsumer* GetConsumer() { return rateSwitch_.get(); }

    // ---- Blocks, for inspection ----
    CDspSwitch& RateSwitch() { return *rateSwitch_; }
    CDspSwitch& InterpSwitch(int k) { return *interpSwitch_[k]; }  // k 0..2
    CDspSwitch& CodecSwitch() { return *codecSwitch_; }
    CDspTabFreqShift& OutputShift() { return *outputShift_; }
    CDspAudioEnc& Encoder(int position) { return *encoder_[position]; }

private:
    // Declared downstream first, so that destruction runs from the head downwards.
    std::unique_ptr<CDspAudioEnc> encoder_[3];
    std::unique_ptr<CDspSwitch> codecSwitch_;
    std::unique_ptr<CDspTabFreqShift> outputShift_;
    std::unique_ptr<CDspHBFInterpCpx> interpolator_[3];
    std::unique_ptr<CDspSwitch> interpSwitch_[3];
    std::unique_ptr<CDspHBFDecimCpx> halfDecimator_;
    std::unique_ptr<CDspHBFDecimCpx> quarterDecimator_;
    std::unique_ptr<CDspSwitch> rateSwitch_;
    CDsp* dspOutput_;
};

}  // namespace server
