#include "engine/net/wavelet_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/net/packet_bytes.h"
#include "engine/net/tests/wavelet_records.h"
#include "testsupport/random_vectors.h"
#include "testsupport/signal_gen.h"

namespace {

using namespace packetbytes;
namespace wr = waveletrecord;

TEST(WaveletCodec, AcceptsPointCountsFrom73) {
    CQmWaveletCodec codec(822);
    EXPECT_EQ(codec.GetCount(), 822);
    for (const int bad : {72, 0, -1, 10, CQmWaveletCodec::kMaxPoints + 1}) {
        EXPECT_FALSE(codec.SetCount(bad)) << bad;
        EXPECT_EQ(codec.GetCount(), 822) << bad;
    }
    EXPECT_TRUE(codec.SetCount(73));
    EXPECT_EQ(codec.GetCount(), 73);
    EXPECT_EQ(codec.GetRecordCapacity(), 146);
    EXPECT_TRUE(codec.SetCount(CQmWaveletCodec::kMaxPoints));

    CQmWaveletCodec none(72);
    EXPECT_EQ(none.GetCount(), 0);
    int length = -1;
    const std::vector<double> line(822, -100.0);
    EXPECT_EQ(none.Encode(line.data(), length), nullptr);
    EXPECT_EQ(length, 0);
    const std::vector<uint8_t> record = testrecords::AllZeroRecord(822);
    EXPECT_EQ(none.CheckHeader(record.data(), static_cast<int>(record.size())), -1);
    EXPECT_EQ(none.Decode(record.data(), static_cast<int>(record.size())), nullptr);
}

// The largest record: every coefficient coded with its flag and w bits. From 73 points on
// it fits the 2N-byte record buffer.
TEST(WaveletCodec, RecordBufferHoldsTheLargestRecord) {
    for (int n = CQmWaveletCodec::kMinPoints; n <= CQmWaveletCodec::kMaxPoints; ++n) {
        int len = n;
        int bytes = wr::kApproxCodes;
        int bands = 0;
        for (int l = 0; l < CQmWaveletCodec::kLevels; ++l) {
            len = (len + 9) / 2;
            bands += wr::kBandHeaderBytes + (len * (1 + CQmWaveletCodec::kBandBits[l]) + 7) / 8;
        }
        bytes += len + bands;
        ASSERT_LE(bytes, 2 * n) << n;
    }
    // A line that keeps every coefficient (wide random jumps, gain 0) at the smallest count.
    CQmWaveletCodec codec(73);
    codec.ResetGain(0.0);
    const std::vector<double> line = testsupport::randomDoubles(73, 5, -3000.0, 3000.0);
    int length = 0;
    ASSERT_NE(codec.Encode(line.data(), length), nullptr);
    EXPECT_LE(length, codec.GetRecordCapacity());
}

TEST(WaveletCodec, CheckHeaderAcceptsOnlyItsOwnRecords) {
    CQmWaveletCodec codec(206);
    std::vector<uint8_t> record = testrecords::AllZeroRecord(206);
    const int length = static_cast<int>(record.size());
    EXPECT_EQ(codec.CheckHeader(record.data(), length), 206);
    EXPECT_EQ(codec.CheckHeader(record.data(), 4), -1);
    record[wr::kCodecId] = 'U';
    EXPECT_EQ(codec.CheckHeader(record.data(), length), -1);
    EXPECT_EQ(codec.Decode(record.data(), length), nullptr);
    record[wr::kCodecId] = CQmWaveletCodec::kCodecId;
    StoreU16(record.data() + wr::kPointCount, 822);
    EXPECT_EQ(codec.CheckHeader(record.data(), length), -1);
    EXPECT_EQ(codec.Decode(record.data(), length), nullptr);
}

// With all codes 0 the approximation band decodes to approxOffset everywhere, and a line
// without detail is that band's synthesis: a constant of offset / 2^3.5.
TEST(WaveletCodec, AllZeroApproximationDecodesToItsOffset) {
    CQmWaveletCodec codec(822);
    std::vector<uint8_t> record = testrecords::AllZeroRecord(822, -1131, 77);
    const double* line = codec.Decode(record.data(), static_cast<int>(record.size()));
    ASSERT_NE(line, nullptr);
    const double* approx = codec.GetTransform()->GetApproxBand(6);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(approx[k], -1131.0);
    for (int i = 0; i < 822; ++i) EXPECT_NEAR(line[i], -1131.0 / std::pow(2.0, 3.5), 1e-3) << i;
}

// A constant line has nothing above any threshold: each band is its coefficient count in
// zero bits, 415 of them in 52 bytes for the finest band of 822 points.
TEST(WaveletCodec, BandWithoutCoefficientsIsZeroBits) {
    CQmWaveletCodec codec(822);
    codec.ResetGain(CQmWaveletCodec::kServerGain);
    const std::vector<double> flat(822, -100.0);
    int length = 0;
    const uint8_t* record = codec.Encode(flat.data(), length);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(LoadU16(record + wr::kRecordLength), length);
    EXPECT_EQ(LoadU16(record + wr::kPointCount), 822);
    EXPECT_EQ(record[wr::kCodecId], 84);
    EXPECT_EQ(LoadU16(record + wr::kApproxBytes), 15);
    EXPECT_EQ(LoadI16(record + wr::kApproxOffset), -1131);  // -100 x 2^3.5, toward zero
    EXPECT_EQ(LoadI16(record + wr::kApproxScale), 1);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(record[wr::kApproxCodes + k], 0);
    const int bandLengths[7] = {415, 212, 110, 59, 34, 21, 15};
    int pos = wr::kApproxCodes + 15;
    for (int level = 6; level >= 0; --level) {
        const int bandBytes = LoadU16(record + pos);
        EXPECT_EQ(bandBytes, (bandLengths[level] + 7) / 8) << level;
        for (int b = 0; b < bandBytes; ++b) EXPECT_EQ(record[pos + 4 + b], 0) << level;
        pos += 4 + bandBytes;
    }
    EXPECT_EQ(pos, length);
    const int finest = length - 4 - 52;
    EXPECT_EQ(LoadU16(record + finest), 52);
}

// A line as the server's spectrum queue gives it, in dB: a noise floor near -120 dB with the
// scatter of a power spectrum, and carriers of 20 to 80 dB above it a few points wide.
std::vector<double> SpectrumLine(int points, uint64_t seed) {
    std::vector<double> floorDb = testsupport::realNoise(points, 3.0, seed);
    std::vector<double> place = testsupport::randomDoubles(12, seed + 1000, 0.0, 1.0);
    std::vector<double> line(points);
    for (int i = 0; i < points; ++i) {
        double power = std::pow(10.0, (-120.0 + floorDb[i]) / 10.0);
        for (int c = 0; c < 6; ++c) {
            const double centre = place[2 * c] * (points - 1);
            const double heightDb = -100.0 + 60.0 * place[2 * c + 1];
            const double x = (i - centre) / 1.5;
            power += std::pow(10.0, heightDb / 10.0) * std::exp(-x * x);
        }
        line[i] = 10.0 * std::log10(power);
    }
    return line;
}

struct RoundTripCase {
    int points;
    double maxRmsDb;   // over the line
    double maxPeakDb;  // worst single point
};
// Measured over seeds 1..20 with the server's gain 0.7, worst line: 822 points rms 1.56 dB,
// worst point 6.02 dB; 206 points rms 2.18 dB, worst point 6.40 dB. Most of it is the 3 dB
// scatter of the floor, which the thresholds smooth away.
const RoundTripCase kRoundTripCases[] = {
    {822, 2.0, 8.0},
    {206, 2.7, 8.5},
};

TEST(WaveletCodec, RoundTripOfSpectrumLinesStaysWithinMeasuredError) {
    for (const auto& c : kRoundTripCases) {
        CQmWaveletCodec encoder(c.points);
        encoder.ResetGain(CQmWaveletCodec::kServerGain);
        CQmWaveletCodec decoder(c.points);
        decoder.ResetGain(CQmWaveletCodec::kClientGain);
        double worstRms = 0.0;
        double worstPeak = 0.0;
        int longest = 0;
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            const std::vector<double> line = SpectrumLine(c.points, seed);
            int length = 0;
            const uint8_t* record = encoder.Encode(line.data(), length);
            ASSERT_NE(record, nullptr);
            longest = std::max(longest, length);
            const std::vector<uint8_t> received(record, record + length);
            ASSERT_EQ(decoder.CheckHeader(received.data(), length), c.points);
            const double* out = decoder.Decode(received.data(), length);
            ASSERT_NE(out, nullptr);
            double squares = 0.0;
            for (int i = 0; i < c.points; ++i) {
                const double e = out[i] - line[i];
                squares += e * e;
                worstPeak = std::max(worstPeak, std::fabs(e));
            }
            worstRms = std::max(worstRms, std::sqrt(squares / c.points));
        }
        EXPECT_LT(worstRms, c.maxRmsDb) << c.points;
        EXPECT_LT(worstPeak, c.maxPeakDb) << c.points;
        EXPECT_LT(longest, c.points == 822 ? 1024 : 512);
    }
}

// Without thresholds (gain 0) only the quantisation remains, less than a code step per band,
// and the largest coefficient of a band codes to at most 2^(w-1) - 1 since bandScale exceeds
// its magnitude.
TEST(WaveletCodec, DecodedBandsMatchTheEncodersCodes) {
    CQmWaveletCodec encoder(206);
    encoder.ResetGain(0.0);
    CQmWaveletCodec decoder(206);
    const std::vector<double> line = SpectrumLine(206, 99);
    int length = 0;
    const uint8_t* record = encoder.Encode(line.data(), length);
    ASSERT_NE(decoder.Decode(record, length), nullptr);
    CQmWaveletTransform* sent = encoder.GetTransform();
    CQmWaveletTransform* got = decoder.GetTransform();
    int pos = wr::kApproxCodes + 10;
    for (int level = 6; level >= 0; --level) {
        const double step =
            LoadU16(record + pos + 2) / double(1 << (CQmWaveletCodec::kBandBits[level] - 1));
        const int largest = (1 << (CQmWaveletCodec::kBandBits[level] - 1)) - 1;
        int largestCode = 0;
        for (int k = 0; k < got->GetLength(level + 1); ++k) {
            EXPECT_NEAR(got->GetDetailBand(level)[k], sent->GetDetailBand(level)[k], step) << level;
            largestCode = std::max(
                largestCode, static_cast<int>(std::fabs(got->GetDetailBand(level)[k] / step)));
        }
        EXPECT_LE(largestCode, largest) << level;
        EXPECT_GE(largestCode, largest / 2) << level;
        pos += 4 + LoadU16(record + pos);
    }
    EXPECT_EQ(pos, length);
}

}  // namespace
