#include "engine/net/wavelet_codec.h"

#include <cmath>

#include "engine/net/packet_bytes.h"
#include "engine/net/wavelet_bits.h"

using namespace packetbytes;
namespace wr = waveletrecord;

namespace {

// The integer part (toward zero) of x, limited to lo..hi; NaN gives 0. Inside the limits
// this is the plain truncation; the limits only keep a line far outside any dB range (or a
// rounding corner at the top of a code range) from wrapping into a field.
int TruncLimited(double x, int lo, int hi) {
    if (!(x == x)) return 0;
    if (x <= lo) return lo;
    if (x >= hi) return hi;
    return static_cast<int>(x);
}

}  // namespace

CQmWaveletCodec::CQmWaveletCodec(int points) { SetCount(points); }

bool CQmWaveletCodec::SetCount(int points) {
    if (points < kMinPoints || points > kMaxPoints) return false;
    filter_ = std::make_unique<CQmWaveBior>();
    transform_ = std::make_unique<CQmWaveletTransform>(filter_.get(), kLevels, points);
    record_.assign(2 * static_cast<size_t>(points), 0);
    StoreU16(record_.data() + wr::kRecordLength, 0);
    StoreU16(record_.data() + wr::kPointCount, static_cast<uint16_t>(points));
    record_[wr::kCodecId] = kCodecId;
    points_ = points;
    return true;
}

int CQmWaveletCodec::CheckHeader(const uint8_t* record, int length) const {
    if (points_ == 0 || length < wr::kCodecId + 1) return -1;
    if (record[wr::kCodecId] != kCodecId || LoadU16(record + wr::kPointCount) != points_) return -1;
    return points_;
}

const double* CQmWaveletCodec::Decode(const uint8_t* record, int length) {
    if (CheckHeader(record, length) < 0 || length < wr::kApproxCodes) return nullptr;
    CQmWaveletTransform& t = *transform_;
    const int n = t.GetLength(kLevels);
    if (LoadU16(record + wr::kApproxBytes) != n || wr::kApproxCodes + n > length) return nullptr;

    // Every band block must lie inside the record before anything is decoded.
    int pos = wr::kApproxCodes + n;
    for (int i = kLevels - 1; i >= 0; --i) {
        if (pos + wr::kBandHeaderBytes > length) return nullptr;
        pos += wr::kBandHeaderBytes + LoadU16(record + pos + wr::kBandBytes);
        if (pos > length) return nullptr;
    }

    // The signal area is only written by the inverse transform, after the last band has
    // decoded: a refused record leaves the previous line there.
    const double offset = LoadI16(record + wr::kApproxOffset);
    const double scale = LoadI16(record + wr::kApproxScale);
    double* approx = t.GetApproxBand(kLevels - 1);
    for (int k = 0; k < n; ++k) {
        approx[k] = offset + scale / 128.0 * static_cast<int8_t>(record[wr::kApproxCodes + k]);
    }
    pos = wr::kApproxCodes + n;
    for (int i = kLevels - 1; i >= 0; --i) {
        const int bandBytes = LoadU16(record + pos + wr::kBandBytes);
        const int w = kBandBits[i];
        const double step =
            LoadU16(record + pos + wr::kBandScale) / static_cast<double>(1 << (w - 1));
        WaveletBitReader reader(record + pos + wr::kBandHeaderBytes, bandBytes);
        double* d = t.GetDetailBand(i);
        const int c = t.GetLength(i + 1);
        for (int k = 0; k < c; ++k) {
            unsigned flag = 0;
            int code = 0;
            if (!reader.GetBit(flag)) return nullptr;
            if (flag != 0 && !reader.GetCode(w, code)) return nullptr;
            d[k] = step * code;
        }
        pos += wr::kBandHeaderBytes + bandBytes;
    }
    return t.Inverse();
}

const uint8_t* CQmWaveletCodec::Encode(const double* line, int& length) {
    length = 0;
    if (points_ == 0) return nullptr;
    CQmWaveletTransform& t = *transform_;
    t.Forward(line);

    const int n = t.GetLength(kLevels);
    double* approx = t.GetApproxBand(kLevels - 1);
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += approx[k];
    const double mean = sum / n;
    double maxDev = 0.0;
    for (int k = 0; k < n; ++k) {
        approx[k] -= mean;
        maxDev = std::fmax(maxDev, std::fabs(approx[k]));
    }
    const int approxScale = TruncLimited(maxDev, 0, 32766) + 1;
    uint8_t* r = record_.data();
    StoreU16(r + wr::kApproxBytes, static_cast<uint16_t>(n));
    StoreI16(r + wr::kApproxOffset, static_cast<int16_t>(TruncLimited(mean, -32768, 32767)));
    StoreI16(r + wr::kApproxScale, static_cast<int16_t>(approxScale));
    // |value| < approxScale, so the codes lie in -127..127; the limit only catches the
    // rounding of 128 / approxScale x value up to 128 when the value is within a few units
    // in the last place of approxScale.
    for (int k = 0; k < n; ++k) {
        const int code = TruncLimited(128.0 / approxScale * approx[k], -127, 127);
        r[wr::kApproxCodes + k] = static_cast<uint8_t>(static_cast<int8_t>(code));
    }

    int pos = wr::kApproxCodes + n;
    for (int i = kLevels - 1; i >= 0; --i) pos += EncodeBand(i, r + pos);

    StoreU16(r + wr::kRecordLength, static_cast<uint16_t>(pos));
    StoreU16(r + wr::kPointCount, static_cast<uint16_t>(points_));
    r[wr::kCodecId] = kCodecId;
    length = pos;
    return r;
}

// Codes detail band `level` into the block at `block`; returns the block's bytes. The
// threshold shrinks toward the coarse bands with a = (levels + 1.25 - level) /
// (levels + 1.25), so those keep more of their coefficients.
int CQmWaveletCodec::EncodeBand(int level, uint8_t* block) {
    CQmWaveletTransform& t = *transform_;
    const double* d = t.GetDetailBand(level);
    const int c = t.GetLength(level + 1);
    const int w = kBandBits[level];
    const int half = 1 << (w - 1);

    double squares = 0.0;
    double maxMag = 0.0;
    for (int k = 0; k < c; ++k) {
        squares += d[k] * d[k];
        maxMag = std::fmax(maxMag, std::fabs(d[k]));
    }
    const double rms = std::sqrt(squares / (c - 1));
    const int bandScale = TruncLimited(maxMag, 0, 65534) + 1;
    const double a = (kLevels + 1.25 - level) / (kLevels + 1.25);
    const double threshold = gain_ * (a * a) * rms;

    uint8_t* const end = record_.data() + record_.size();
    WaveletBitWriter writer(block + wr::kBandHeaderBytes,
                            static_cast<int>(end - block) - wr::kBandHeaderBytes);
    for (int k = 0; k < c; ++k) {
        // Below bandScale the code stays within half - 1; the limit only matters when the
        // scale itself was limited.
        const int code = threshold > std::fabs(d[k])
                             ? 0
                             : TruncLimited(d[k] * half / bandScale, 1 - half, half - 1);
        if (code == 0) {
            writer.PutFlag(0);
        } else {
            writer.PutFlag(1);
            writer.PutCode(code, w);
        }
    }
    const int bandBytes = writer.Flush();
    StoreU16(block + wr::kBandBytes, static_cast<uint16_t>(bandBytes));
    StoreU16(block + wr::kBandScale, static_cast<uint16_t>(bandScale));
    return wr::kBandHeaderBytes + bandBytes;
}
