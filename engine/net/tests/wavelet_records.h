// Hand-made wavelet records for the codec tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/packet_bytes.h"
#include "engine/net/wavelet_codec.h"

namespace testrecords {

// A well-formed record for `points` whose codes are all 0: the approximation band decodes
// to `offset` everywhere and every detail band is its coefficient count in zero bits.
inline std::vector<uint8_t> AllZeroRecord(int points, int16_t offset = 0, int16_t scale = 1) {
    namespace wr = waveletrecord;
    using namespace packetbytes;
    std::vector<int> lengths(CQmWaveletCodec::kLevels + 1, points);
    for (int l = 0; l < CQmWaveletCodec::kLevels; ++l) lengths[l + 1] = (lengths[l] + 9) / 2;
    const int n = lengths[CQmWaveletCodec::kLevels];
    std::vector<uint8_t> r(wr::kApproxCodes + n, 0);
    StoreU16(r.data() + wr::kPointCount, static_cast<uint16_t>(points));
    r[wr::kCodecId] = CQmWaveletCodec::kCodecId;
    StoreU16(r.data() + wr::kApproxBytes, static_cast<uint16_t>(n));
    StoreI16(r.data() + wr::kApproxOffset, offset);
    StoreI16(r.data() + wr::kApproxScale, scale);
    for (int l = CQmWaveletCodec::kLevels - 1; l >= 0; --l) {
        const int bytes = (lengths[l + 1] + 7) / 8;
        const size_t at = r.size();
        r.resize(at + wr::kBandHeaderBytes + bytes, 0);
        StoreU16(r.data() + at + wr::kBandBytes, static_cast<uint16_t>(bytes));
        StoreU16(r.data() + at + wr::kBandScale, 1);
    }
    StoreU16(r.data() + wr::kRecordLength, static_cast<uint16_t>(r.size()));
    return r;
}

}  // namespace testrecords
