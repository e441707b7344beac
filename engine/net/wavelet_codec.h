// Wavelet coding of one spectrum line (values in dB) into a WaveletRecord and back. The line
// goes through a 7-level biorthogonal transform; the coarsest approximation band travels as
// 8-bit codes around its mean, each detail band as a few bits per coefficient, with the
// coefficients under a per-band threshold sent as a single 0 bit. An 822-point line takes
// well under a kilobyte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/wave_filter.h"
#include "engine/net/wavelet_transform.h"

// WaveletRecord, little-endian, byte offsets:
//   0 u16 recordLength   total bytes (written by the encoder, not read by the decoder)
//   2 u16 pointCount     N
//   4 u8  codecId        84 ('T')
//   5 u16 approxBytes    number of approximation codes, = len[levels]
//   7 i16 approxOffset   integer part of the mean of the coarsest approximation band
//   9 i16 approxScale    integer part of its largest deviation from that mean, plus 1
//  11 i8[approxBytes]    approxCodes: value = approxOffset + approxScale / 128 x code
// then one detail band block per level, from levels-1 (coarsest) down to 0:
//   0 u16 bandBytes      bytes of the bit stream
//   2 u16 bandScale      integer part of the band's largest magnitude, plus 1
//   4 bitStream          len[i+1] codes of w = bits[i] bits (wavelet_bits.h):
//                        coefficient = bandScale / 2^(w-1) x code
// The next block starts bandBytes + 4 bytes after this one.
namespace waveletrecord {
constexpr int kRecordLength = 0;
constexpr int kPointCount = 2;
constexpr int kCodecId = 4;
constexpr int kApproxBytes = 5;
constexpr int kApproxOffset = 7;
constexpr int kApproxScale = 9;
constexpr int kApproxCodes = 11;
constexpr int kBandBytes = 0;
constexpr int kBandScale = 2;
constexpr int kBandHeaderBytes = 4;
}  // namespace waveletrecord

class CQmWaveletCodec {
public:
    static constexpr uint8_t kCodecId = 84;
    static constexpr int kLevels = 7;
    // Code width of the detail band of each level, finest first.
    static constexpr int kBandBits[kLevels] = {4, 5, 5, 6, 6, 6, 6};
    // Every level of the forward transform needs at least as many inputs as the filter has
    // taps (10); from 73 points on every level has them, and the 2N-byte record also holds
    // the largest record a line can give.
    static constexpr int kMinPoints = 73;
    // A 2N-byte record with its 8-byte packet header then fits one UDP datagram.
    static constexpr int kMaxPoints = 16384;
    // Threshold gain of the encoder: the server's, and the client's (which only decodes).
    static constexpr double kServerGain = 0.7;
    static constexpr double kClientGain = 0.9;

    // A count outside kMinPoints..kMaxPoints leaves the codec without a count (GetCount 0):
    // it then refuses every record and encodes nothing until SetCount succeeds.
    explicit CQmWaveletCodec(int points);
    virtual ~CQmWaveletCodec() = default;

    // Rebuilds filter set, transform and record buffer for `points`; false, and nothing
    // changed, for a count outside kMinPoints..kMaxPoints.
    bool SetCount(int points);
    int GetCount() const { return points_; }

    void ResetGain(double gain) { gain_ = gain; }
    double GetGain() const { return gain_; }

    // N when the record's codecId and pointCount are this codec's, else -1 (also for fewer
    // than 5 bytes).
    int CheckHeader(const uint8_t* record, int length) const;

    // Decodes a record of `length` received bytes into the N values of the line; the
    // pointer stays valid until the next Decode. Null, with the previous line left as it
    // was, when the record is not one of this codec's, its approxBytes is not len[levels],
    // a band block does not lie inside the `length` bytes, or a band's bit stream ends
    // before its last code.
    const double* Decode(const uint8_t* record, int length);

    // Codes N values into the codec's record buffer; returns the record, valid until the
    // next Encode, and its length in `length`. Null without a count.
    const uint8_t* Encode(const double* line, int& length);

    CQmWaveletTransform* GetTransform() { return transform_.get(); }
    int GetRecordCapacity() const { return static_cast<int>(record_.size()); }

private:
    int EncodeBand(int level, uint8_t* block);

    int points_ = 0;
    double gain_ = 1.0;
    std::unique_ptr<CQmWaveBior> filter_;
    std::unique_ptr<CQmWaveletTransform> transform_;
    std::vector<uint8_t> record_;  // 2N bytes
};
