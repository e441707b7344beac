// Fuzz target: a spectrum datagram as the client takes it, its packet check (Parse) and the
// wavelet decoding of the record it carries. The input is the datagram; its first byte picks
// the client's packet (1 the main line's, 2 the passband line's; any other byte the main
// line's). Beyond "no crash", each input must give
//   - from Parse, -1 or the length field's payload, which the datagram holds and the packet's
//     capacity takes;
//   - from Decode, either null with the line decoded before left as it was, or the record's
//     point count of finite values, the same on a second decoding of the same record;
//   - a decoding only of a record of the codec's id and point count.
// The record is decoded by the codec of the packet's line and, when its point count lies in
// the codec's range, by a codec of that count (as the client's zoomed main line is).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/data_over_ip.h"
#include "engine/net/packet_bytes.h"
#include "engine/net/tolvane_dsp_over_ip.h"
#include "engine/net/wavelet_codec.h"
#include "primitives/cpu_features.h"

namespace {

[[noreturn]] void Fail(const char* what, int detail) {
    std::fprintf(stderr, "spectrum_record: %s [%d]\n", what, detail);
    std::abort();
}

// A record that decodes to the constant `offset`: every code 0.
std::vector<std::uint8_t> FlatRecord(int points, std::int16_t offset) {
    namespace wr = waveletrecord;
    using namespace packetbytes;
    std::vector<int> lengths(CQmWaveletCodec::kLevels + 1, points);
    for (int l = 0; l < CQmWaveletCodec::kLevels; ++l) lengths[l + 1] = (lengths[l] + 9) / 2;
    const int n = lengths[CQmWaveletCodec::kLevels];
    std::vector<std::uint8_t> r(wr::kApproxCodes + n, 0);
    StoreU16(r.data() + wr::kPointCount, static_cast<std::uint16_t>(points));
    r[wr::kCodecId] = CQmWaveletCodec::kCodecId;
    StoreU16(r.data() + wr::kApproxBytes, static_cast<std::uint16_t>(n));
    StoreI16(r.data() + wr::kApproxOffset, offset);
    StoreI16(r.data() + wr::kApproxScale, 1);
    for (int l = CQmWaveletCodec::kLevels - 1; l >= 0; --l) {
        const int bytes = (lengths[l + 1] + 7) / 8;
        const std::size_t at = r.size();
        r.resize(at + wr::kBandHeaderBytes + bytes, 0);
        StoreU16(r.data() + at + wr::kBandBytes, static_cast<std::uint16_t>(bytes));
        StoreU16(r.data() + at + wr::kBandScale, 1);
    }
    StoreU16(r.data() + wr::kRecordLength, static_cast<std::uint16_t>(r.size()));
    return r;
}

void CheckDecode(CQmWaveletCodec& codec, const std::uint8_t* record, int length) {
    const int n = codec.GetCount();
    const std::vector<std::uint8_t> flat = FlatRecord(n, -77);
    const double* before = codec.Decode(flat.data(), static_cast<int>(flat.size()));
    if (before == nullptr) Fail("a well-formed record was refused", n);
    const std::vector<double> previous(before, before + n);

    const double* line = codec.Decode(record, length);
    const bool ours = length >= 5 && record[waveletrecord::kCodecId] == CQmWaveletCodec::kCodecId &&
                      packetbytes::LoadU16(record + waveletrecord::kPointCount) == n;
    if (line == nullptr) {
        if (std::memcmp(before, previous.data(), previous.size() * sizeof(double)) != 0) {
            Fail("a refused record changed the previous line", n);
        }
        return;
    }
    if (!ours) Fail("decoded a record of another codec or count", n);
    const std::vector<double> first(line, line + n);
    for (const double v : first) {
        if (!std::isfinite(v)) Fail("decoded value not finite", n);
    }
    const double* again = codec.Decode(record, length);
    if (again == nullptr || std::memcmp(again, first.data(), first.size() * sizeof(double)) != 0) {
        Fail("a second decoding differs", n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vspStartUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65535) return 0;
    const int count = static_cast<int>(size);
    const bool secondary = size > 0 && data[0] == SpectrumPacketHeader::kKindSecondary;
    static CDataFFTOverIp mainPacket(SpectrumPacketHeader::kKindMain, CDataFFTOverIp::kMainCapacity);
    static CDataFFTOverIp secPacket(SpectrumPacketHeader::kKindSecondary,
                                    CDataFFTOverIp::kSecondaryCapacity);
    static CQmWaveletCodec mainCodec(CTolvaneDspOverIp::kMainPoints);
    static CQmWaveletCodec secCodec(CTolvaneDspOverIp::kSecPoints);
    CDataFFTOverIp& packet = secondary ? secPacket : mainPacket;

    const int payload = packet.Parse(data, count);
    if (payload == -1) return 0;
    const int length = packetbytes::LoadU16(data + 2);
    if (payload != length - SpectrumPacketHeader::kBytes || payload <= 0 || length > count ||
        payload > packet.GetPayloadCapacity()) {
        Fail("Parse accepted a datagram it should refuse", payload);
    }
    if (std::memcmp(packet.GetPayload(), data + SpectrumPacketHeader::kBytes,
                    static_cast<std::size_t>(payload)) != 0) {
        Fail("payload not copied", payload);
    }
    const std::uint8_t* record = packet.GetPayload();
    CheckDecode(secondary ? secCodec : mainCodec, record, payload);
    if (payload >= 5) {
        const int points = packetbytes::LoadU16(record + waveletrecord::kPointCount);
        if (points >= CQmWaveletCodec::kMinPoints && points <= CQmWaveletCodec::kMaxPoints) {
            CQmWaveletCodec codec(points);
            codec.ResetGain(CQmWaveletCodec::kClientGain);
            CheckDecode(codec, record, payload);
        }
    }
    return 0;
}
