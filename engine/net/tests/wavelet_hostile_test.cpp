// Records as an attacker who forges the server's address could send them: every one is
// either decoded within its bytes or refused with the previous line left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/net/packet_bytes.h"
#include "engine/net/tests/wavelet_records.h"
#include "engine/net/wavelet_codec.h"
#include "testsupport/guarded_buffer.h"
#include "testsupport/random_vectors.h"

namespace {

using namespace packetbytes;
namespace wr = waveletrecord;

// Decodes from a buffer that ends at an inaccessible page.
const double* DecodeGuarded(CQmWaveletCodec& codec, const std::vector<uint8_t>& record,
                            size_t count) {
    testsupport::GuardedBuffer buffer(count);
    if (count > 0) std::memcpy(buffer.data(), record.data(), count);
    return codec.Decode(buffer.data(), static_cast<int>(count));
}

class HostileRecords : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        points_ = GetParam();
        CQmWaveletCodec encoder(points_);
        encoder.ResetGain(CQmWaveletCodec::kServerGain);
        const std::vector<double> line = testsupport::randomDoubles(points_, 3, -130.0, -40.0);
        int length = 0;
        const uint8_t* r = encoder.Encode(line.data(), length);
        record_.assign(r, r + length);
        codec_ = std::make_unique<CQmWaveletCodec>(points_);
        // The line every refused record must leave as it is.
        const double* first = codec_->Decode(record_.data(), length);
        ASSERT_NE(first, nullptr);
        line_ = first;
        kept_.assign(first, first + points_);
    }

    // The record is refused and the line is what it was.
    void ExpectRefused(const std::vector<uint8_t>& record, size_t count, const char* what) {
        EXPECT_EQ(DecodeGuarded(*codec_, record, count), nullptr) << what << " " << count;
        EXPECT_EQ(std::memcmp(line_, kept_.data(), kept_.size() * sizeof(double)), 0) << what;
    }
    // The record decodes to finite values.
    void ExpectDecoded(const std::vector<uint8_t>& record, const char* what) {
        const double* out = DecodeGuarded(*codec_, record, record.size());
        ASSERT_NE(out, nullptr) << what;
        for (int i = 0; i < points_; ++i) ASSERT_TRUE(std::isfinite(out[i])) << what << " " << i;
        kept_.assign(out, out + points_);
    }
    // Offsets of the band blocks, coarsest first.
    std::vector<int> BandOffsets() const {
        std::vector<int> at;
        int pos = wr::kApproxCodes + LoadU16(record_.data() + wr::kApproxBytes);
        for (int i = 0; i < CQmWaveletCodec::kLevels; ++i) {
            at.push_back(pos);
            pos += wr::kBandHeaderBytes + LoadU16(record_.data() + pos);
        }
        return at;
    }

    int points_ = 0;
    std::vector<uint8_t> record_;
    std::unique_ptr<CQmWaveletCodec> codec_;
    const double* line_ = nullptr;
    std::vector<double> kept_;
};

TEST_P(HostileRecords, RecordCutAtAnyLengthIsRefused) {
    for (size_t count = 0; count < record_.size(); ++count) ExpectRefused(record_, count, "cut");
    // Bytes after the last band are not part of any block and do no harm.
    std::vector<uint8_t> longer = record_;
    longer.resize(record_.size() + 9, 0xFF);
    ExpectDecoded(longer, "trailing bytes");
}

TEST_P(HostileRecords, HeaderFieldsAtTheirExtremes) {
    const int n = LoadU16(record_.data() + wr::kApproxBytes);
    struct Field {
        int offset;
        int value;
        bool decodes;
    };
    const Field fields[] = {
        {wr::kPointCount, 0, false},           {wr::kPointCount, 0xFFFF, false},
        {wr::kPointCount, points_ + 1, false}, {wr::kCodecId, 0, false},
        {wr::kCodecId, 0xFF, false},           {wr::kApproxBytes, 0, false},
        {wr::kApproxBytes, n - 1, false},      {wr::kApproxBytes, n + 1, false},
        {wr::kApproxBytes, 0xFFFF, false},     {wr::kApproxOffset, 0x8000, true},
        {wr::kApproxOffset, 0x7FFF, true},     {wr::kApproxScale, 0x8000, true},
        {wr::kApproxScale, 0x7FFF, true},      {wr::kApproxScale, 0, true},
        {wr::kRecordLength, 0, true},          {wr::kRecordLength, 0xFFFF, true},
    };
    for (const auto& f : fields) {
        std::vector<uint8_t> r = record_;
        if (f.offset == wr::kCodecId) {
            r[f.offset] = static_cast<uint8_t>(f.value);
        } else {
            StoreU16(r.data() + f.offset, static_cast<uint16_t>(f.value));
        }
        if (f.decodes) {
            ExpectDecoded(r, "field");
        } else {
            ExpectRefused(r, r.size(), "field");
        }
    }
}

// bandBytes of each band pointing past the end, or too short for its codes.
TEST_P(HostileRecords, BandLengthsPastTheEndAreRefused) {
    const std::vector<int> at = BandOffsets();
    for (size_t b = 0; b < at.size(); ++b) {
        const int bandBytes = LoadU16(record_.data() + at[b]);
        const int rest = static_cast<int>(record_.size()) - at[b] - wr::kBandHeaderBytes;
        for (const int value : {rest + 1, 0xFFFF, 0x8000}) {
            std::vector<uint8_t> r = record_;
            StoreU16(r.data() + at[b], static_cast<uint16_t>(value));
            ExpectRefused(r, r.size(), "band past the end");
        }
        // A stream too short for the band's codes: the reader stops at the band's end
        // instead of reading on into the next block.
        std::vector<uint8_t> r = record_;
        StoreU16(r.data() + at[b], 0);
        r.erase(r.begin() + at[b] + wr::kBandHeaderBytes,
                r.begin() + at[b] + wr::kBandHeaderBytes + bandBytes);
        ExpectRefused(r, r.size(), "empty band");
        for (const int scale : {0, 0xFFFF}) {
            std::vector<uint8_t> s = record_;
            StoreU16(s.data() + at[b] + wr::kBandScale, static_cast<uint16_t>(scale));
            ExpectDecoded(s, "band scale");
        }
    }
}

// Every coefficient sent with its flag and w bits, approximation codes at -128: the longest
// bit streams a band can hold, at the extremes of every scale.
TEST_P(HostileRecords, AllOnesStreamsDecode) {
    std::vector<uint8_t> r = testrecords::AllZeroRecord(points_, 0x7FFF, 0x7FFF);
    std::vector<uint8_t> full(r.begin(),
                              r.begin() + wr::kApproxCodes + LoadU16(r.data() + wr::kApproxBytes));
    std::fill(full.begin() + wr::kApproxCodes, full.end(), 0x80);
    CQmWaveletTransform* t = codec_->GetTransform();
    for (int l = CQmWaveletCodec::kLevels - 1; l >= 0; --l) {
        const int bytes = (t->GetLength(l + 1) * (1 + CQmWaveletCodec::kBandBits[l]) + 7) / 8;
        const size_t at = full.size();
        full.resize(at + wr::kBandHeaderBytes + bytes, 0xFF);
        StoreU16(full.data() + at, static_cast<uint16_t>(bytes));
    }
    ExpectDecoded(full, "all ones");
}

// Seeded random bytes behind a valid fixed header.
TEST_P(HostileRecords, RandomRecordsDecodeOrAreRefused) {
    std::mt19937_64 rng(77);
    const int n = LoadU16(record_.data() + wr::kApproxBytes);
    for (int trial = 0; trial < 300; ++trial) {
        const size_t size = rng() % (2 * record_.size());
        std::vector<uint8_t> r = testsupport::randomBytes(size, trial);
        if (size >= wr::kApproxCodes) {
            std::memcpy(r.data(), record_.data(), wr::kApproxCodes);
            // Small band lengths, so that some records get through to the bit reader.
            for (size_t i = wr::kApproxCodes + n + 1; i < size; i += 1 + rng() % 64) r[i] = 0;
        }
        const double* out = DecodeGuarded(*codec_, r, r.size());
        if (out == nullptr) {
            EXPECT_EQ(std::memcmp(line_, kept_.data(), kept_.size() * sizeof(double)), 0);
        } else {
            for (int i = 0; i < points_; ++i) ASSERT_TRUE(std::isfinite(out[i]));
            kept_.assign(out, out + points_);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PointCounts, HostileRecords, ::testing::Values(822, 206, 73));

}  // namespace
