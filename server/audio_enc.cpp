/*
 * Codes each full block of the session chain's complex samples into the one datagram made at
 * construction and hands it to the session output. The constructor picks the wire format from
 * coding, channels and bits; any combination it does not know leaves no datagram, and Consume then
 * only discards its blocks. Consume writes the payload, frees the input block, then stamps the
 * header with the output's state of that moment and sets the payload length before SendData, so
 * the same datagram object is refilled for every block.
 */
#include "server/audio_enc.h"

#include <cassert>

#include "engine/net/packet_bytes.h"

namespace server {

using packetbytes::StoreI16;

CDspAudioEnc::CDspAudioEnc(int coding, int channels, int bits, CAudioEncOutput* output)
    : CDspConsumer(kDspType64fc, 0, kBlockLength),
      coding_(coding),
      channels_(channels),
      output_(output) {
    assert(output != nullptr);
    // ADPCM ignores the channels and bits passed in: its datagram is always 4 bits and one
    // channel.
    if (coding == kCodingAdpcm) {
        packet_ = std::make_unique<CDataAudioOverIp>(kBlockLength, 4, 1, kCodingAdpcm);
    } else if (coding == kCodingPcm && bits == 16 && (channels == 1 || channels == 2)) {
        packet_ = std::make_unique<CDataAudioOverIp>(kBlockLength, bits, channels, kCodingPcm);
    }
}

void CDspAudioEnc::Consume() {
    CDspDataBuffer& input = InputBuffer();
    if (packet_ == nullptr) {
        // The block is still released, so the input does not keep holding it.
        input.Compact();
        return;
    }
    const auto* x = static_cast<const Vsp64fc*>(input.GetData());
    const int count = input.GetBlockLength();
    assert(count == kBlockLength);
    int bytes;
    if (coding_ == kCodingAdpcm) {
        bytes = EncodeAdpcm(x, count);
    } else if (channels_ == 1) {
        bytes = EncodePcmMono(x, count);
    } else {
        bytes = EncodePcmIq(x, count);
    }
    // The payload already holds the coded samples, so the input can go before the header is
    // filled.
    input.Compact();

    const CAudioEncOutput::HeaderState state = output_->GetAudioHeaderState();
    AudioPacketHeader h = packet_->GetAudioHeader();
    // Demodulator in the high nibble, bandwidth in the low: demIdx 4 with bandwidthIdx 2 gives
    // 0x42.
    h.modeBandwidth = static_cast<uint8_t>((state.demIdx << 4) | (state.bandwidthIdx & 15));
    h.flags = static_cast<uint8_t>((state.overload ? AudioPacketHeader::kFlagOverload : 0) |
                                   (state.lock ? AudioPacketHeader::kFlagLock : 0));
    h.level = AudioLevelByte(state.levelDb);
    packet_->SetAudioHeader(h);
    packet_->SetLength(bytes);
    output_->SendData(*packet_);
}

int CDspAudioEnc::EncodePcmMono(const Vsp64fc* x, int count) {
    uint8_t* out = packet_->GetPayload();
    // Two bytes per sample: a block of 512 gives 1024 payload bytes.
    for (int k = 0; k < count; ++k) StoreI16(out + 2 * k, AudioSampleToWire(x[k].re));
    return 2 * count;
}

int CDspAudioEnc::EncodePcmIq(const Vsp64fc* x, int count) {
    uint8_t* out = packet_->GetPayload();
    for (int k = 0; k < count; ++k) {
        StoreI16(out + 4 * k, AudioSampleToWire(x[k].re));
        StoreI16(out + 4 * k + 2, AudioSampleToWire(x[k].im));
    }
    return 4 * count;
}

// Two codes a byte, the earlier sample in the low nibble.
int CDspAudioEnc::EncodeAdpcm(const Vsp64fc* x, int count) {
    uint8_t* out = packet_->GetPayload();
    // A block of 512 gives 256 bytes; encoder_ is a member, so the codec carries its state from
    // one block to the next.
    for (int k = 0; k < count / 2; ++k) {
        const uint8_t first = encoder_.Encode(AudioSampleToWire(x[2 * k].re));
        const uint8_t second = encoder_.Encode(AudioSampleToWire(x[2 * k + 1].re));
        out[k] = static_cast<uint8_t>(first | (second << 4));
    }
    return count / 2;
}

}  // namespace server
