// The receiver's acquisition object at the head of the local chain: transfers of 24-bit I/Q
// as the receiver library delivers them, handed to the board's stream callback, come out of
// the output shifter as the tone the mode and the offset imply, at every rate and class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/control/local/tests/carrier_support.h"
#include "engine/control/local/tests/local_chain_rig.h"
#include "engine/receiver/acq_board.h"
#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usb_block.h"

namespace {

using localtest::Signal;
using localtest::Tone;

// The library's stream entries, standing in for the receiver: a start is accepted, and the
// test hands the transfers to the board's callback itself, as the stream thread would.
int AcceptStart(int, TolvaneStreamCallback, void*) { return 1; }
int AcceptStop() { return 1; }

// The board at rate index r, started on the stand-in stream, with the controller's chain
// below it and its audio captured. The program's library table is restored afterwards.
struct BoardRig {
    explicit BoardRig(int r) : saved(LibTable()) {
        LibTable() = LibFunctionTable{};
        LibTable().StartAsyncInput = &AcceptStart;
        LibTable().StopAsyncInput = &AcceptStop;
        settings.DdcSamplingRateIdx = r;
        settings.CurrentRateKsps = localtest::InputRateKHz(r);
        settings.VBFilterTaps = 64;
        board.Init(notifier, &settings);
        dsp.BuildChain(&board, &table);
        dsp.AttachOutput(&out);
    }
    ~BoardRig() {
        board.Stop();
        LibTable() = saved;
    }

    LibFunctionTable saved;
    CStatus settings;
    CRecordingNotifier notifier;
    CSinCosTable table;
    CAcqBoard board;
    CFakeMainWndView window;
    localtest::CaptureOut out{&window};
    CTolvaneDspLocal dsp{&settings};
};

// The receiver's stream format: per frame 24-bit little-endian I then Q, in the top of 32
// bits scaled by kUsbSampleScale; the first I of each block keeps its lowest bit clear (no
// overload mark).
std::vector<std::uint8_t> ToTransfers(const std::vector<Vsp64fc>& x) {
    std::vector<std::uint8_t> bytes(x.size() * 6);
    const double scale = 1.0 / (kUsbSampleScale * 256.0);
    for (size_t n = 0; n < x.size(); ++n) {
        std::int32_t i = static_cast<std::int32_t>(std::lround(x[n].re * scale));
        const std::int32_t q = static_cast<std::int32_t>(std::lround(x[n].im * scale));
        if (n % kUsbBlockFrames == 0) i &= ~1;
        for (int k = 0; k < 3; ++k) {
            bytes[6 * n + k] = static_cast<std::uint8_t>(i >> (8 * k));
            bytes[6 * n + 3 + k] = static_cast<std::uint8_t>(q >> (8 * k));
        }
    }
    return bytes;
}

testsupport::ToneMeasurement Receive(int r, int t, int mode, const Signal& signal) {
    BoardRig rig(r);
    localtest::Tune(rig.dsp, rig.settings, t, mode);
    EXPECT_EQ(rig.board.Start(""), 1);  // announces the rate down the chain
    std::vector<std::uint8_t> bytes =
        ToTransfers(localtest::Generate(signal, localtest::InputRateKHz(r) * 1000.0));
    // Whole transfers of 6144 x 2^r bytes, as the library delivers them at this rate.
    const size_t transfer = static_cast<size_t>(6144) << r;
    for (size_t at = 0; at + transfer <= bytes.size(); at += transfer) {
        CAcqBoard::OnUsbBlock(bytes.data() + at, &rig.board);
    }
    EXPECT_EQ(rig.board.GetOverload(), 0);
    return localtest::MeasureAudio(rig.out.consumer.audio);
}

TEST(LocalBoardCarrier, UpperSidebandToneAtEveryRateAndClass) {
    for (int r = 0; r < 5; ++r) {
        for (int t = 0; t < 7; ++t) {
            SCOPED_TRACE(testing::Message() << "r=" << r << " t=" << t);
            const double audioHz = localtest::UsbAudioHz(t);
            const auto tone = Receive(r, t, CDspDemodulator::kUsb, Tone(audioHz));
            EXPECT_NEAR(tone.frequencyHz, audioHz, 0.05);
            EXPECT_GT(tone.levelDb, -20.0);
        }
    }
}

TEST(LocalBoardCarrier, LowerSidebandAndCwThroughTheBoard) {
    const double lsb = Receive(2, 2, CDspDemodulator::kLsb, Tone(-1800.0)).frequencyHz;
    EXPECT_NEAR(lsb, 1800.0, 0.05);
    const double cw = Receive(3, 5, CDspDemodulator::kCw, Tone(150.0)).frequencyHz;
    EXPECT_NEAR(cw, 850.0, 0.05);
}

}  // namespace
