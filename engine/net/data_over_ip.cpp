/*
 * Lays out the two datagram headers byte by byte with the little-endian helpers. Each packet
 * object keeps one buffer that holds the header followed by the payload, so GetHeader is the
 * datagram as sent. The constructors and Resize preset the header. A sender fills the payload and
 * calls SetLength. A receiver calls Parse, which copies the header in, checks it, and only then
 * copies the payload.
 */
#include "engine/net/data_over_ip.h"

#include <cassert>
#include <cstring>

#include "engine/net/packet_bytes.h"

using namespace packetbytes;

AudioPacketHeader AudioPacketHeader::Read(const uint8_t* bytes) {
    AudioPacketHeader h;
    h.packetKind = bytes[0];
    h.coding = bytes[1];
    h.bitsPerSample = bytes[2];
    h.channels = bytes[3];
    h.length = LoadU16(bytes + 4);
    h.modeBandwidth = bytes[6];
    h.flags = bytes[7];
    h.level = bytes[8];
    h.reserved = bytes[9];
    return h;
}

void AudioPacketHeader::Write(uint8_t* bytes) const {
    bytes[0] = packetKind;
    bytes[1] = coding;
    bytes[2] = bitsPerSample;
    bytes[3] = channels;
    StoreU16(bytes + 4, length);
    bytes[6] = modeBandwidth;
    bytes[7] = flags;
    bytes[8] = level;
    bytes[9] = reserved;
}

SpectrumPacketHeader SpectrumPacketHeader::Read(const uint8_t* bytes) {
    SpectrumPacketHeader h;
    h.packetKind = bytes[0];
    h.lengthLow = bytes[1];
    h.length = LoadU16(bytes + 2);
    h.scale = LoadF32(bytes + 4);
    return h;
}

void SpectrumPacketHeader::Write(uint8_t* bytes) const {
    bytes[0] = packetKind;
    bytes[1] = lengthLow;
    StoreU16(bytes + 2, length);
    StoreF32(bytes + 4, scale);
}

int16_t AudioSampleToWire(double x) {
    // For example, 1.0 gives 8191.99, which is stored as 8191; 4.0 gives 32767.96, which
    // saturates.
    const double v = x * 8191.99;
    // The comparison is false only for NaN.
    if (!(v == v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32767.0) return -32767;
    // The cast truncates toward zero: -0.5 gives -4095.995, which becomes -4095.
    return static_cast<int16_t>(v);
}

uint8_t AudioLevelByte(double levelDb) {
    const double v = -levelDb;
    // Outside the int range (or NaN) the truncation has no value; no meter gives such a
    // level, and it is sent as the level of a packet before the first block.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return AudioPacketHeader::kNoLevel;
    // The uint8_t cast keeps the low 8 bits. A level of -73.4 dB gives 73; -300 dB gives 300, sent
    // as 44; +5 dB gives -5, sent as 251.
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

CDataAudioOverIp::CDataAudioOverIp()
    : CDataAudioOverIp(kFrames, 16, 2, AudioPacketHeader::kCodingPcm) {}

CDataAudioOverIp::CDataAudioOverIp(int frames, int bits, int channels, int coding)
    : frameCapacity_(static_cast<uint16_t>(frames)),
      payloadCapacity_(static_cast<uint16_t>(bits * frames * channels / 8)),
      bits_(bits),
      channels_(channels) {
    // The whole datagram's size must fit the 16-bit length field.
    assert(frames > 0 && bits > 0 && channels > 0 &&
           bits * frames * channels / 8 + AudioPacketHeader::kBytes <= 0xFFFF);
    buffer_.assign(payloadCapacity_ + AudioPacketHeader::kBytes, 0);
    AudioPacketHeader h;
    h.coding = static_cast<uint8_t>(coding);
    h.bitsPerSample = static_cast<uint8_t>(bits_);
    h.channels = static_cast<uint8_t>(channels_);
    h.length = static_cast<uint16_t>(payloadCapacity_ + AudioPacketHeader::kBytes);
    h.Write(buffer_.data());
}

// The length is read from the buffer, so SetAudioHeader and Parse change what this returns.
int CDataAudioOverIp::GetLength() const { return LoadU16(buffer_.data() + 4); }

int CDataAudioOverIp::SetLength(int payloadBytes) {
    assert(payloadBytes >= 0 && payloadBytes <= payloadCapacity_);
    const int length = payloadBytes + AudioPacketHeader::kBytes;
    StoreU16(buffer_.data() + 4, static_cast<uint16_t>(length));
    return length;
}

// The payload must be whole frames of one of the three formats a server sends; any other
// (coding, bits, channels) would make the frame count meaningless (or divide by zero), and a
// payload larger than the buffer is refused before anything is copied into it.
int CDataAudioOverIp::Parse(const uint8_t* datagram, int count) {
    if (count < AudioPacketHeader::kBytes) return -1;
    // The header is overwritten even when the datagram is then refused.
    std::memcpy(buffer_.data(), datagram, AudioPacketHeader::kBytes);
    const AudioPacketHeader h = AudioPacketHeader::Read(buffer_.data());
    // The sizes must match exactly; a datagram with trailing bytes is refused.
    if (count != h.length) return -1;
    const bool pcm = h.coding == AudioPacketHeader::kCodingPcm && h.bitsPerSample == 16 &&
                     (h.channels == 1 || h.channels == 2);
    const bool adpcm =
        h.coding == AudioPacketHeader::kCodingAdpcm && h.bitsPerSample == 4 && h.channels == 1;
    if (!pcm && !adpcm) return -1;
    const int payload = count - AudioPacketHeader::kBytes;
    const int frameBits = h.bitsPerSample * h.channels;
    // ADPCM has 4-bit frames, so 256 payload bytes give 512 frames. Stereo PCM has 32-bit frames,
    // so 2050 bytes leave 16 bits over and are refused.
    if (payload * 8 % frameBits != 0 || payload > payloadCapacity_) return -1;
    const int frames = payload * 8 / frameBits;
    // The frame check is separate from the byte check. For the default packet, a 2048-byte ADPCM
    // payload fits the buffer but holds 4096 frames, so it is refused.
    if (frames > frameCapacity_) return -1;
    std::memcpy(GetPayload(), datagram + AudioPacketHeader::kBytes, payload);
    return frames;
}

CDataFFTOverIp::CDataFFTOverIp(int kind, int capacity) : kind_(kind), capacity_(0) {
    assert(capacity >= 0 && capacity <= kMaxCapacity);
    buffer_.assign(capacity + SpectrumPacketHeader::kBytes, 0);
    capacity_ = static_cast<uint16_t>(capacity);
    SpectrumPacketHeader h;
    h.packetKind = static_cast<uint8_t>(kind);
    h.lengthLow = 0;
    h.length = static_cast<uint16_t>(capacity + SpectrumPacketHeader::kBytes);
    h.Write(buffer_.data());
}

int CDataFFTOverIp::GetLength() const { return LoadU16(buffer_.data() + 2); }

int CDataFFTOverIp::SetLength(int payloadBytes) {
    assert(payloadBytes >= 0 && payloadBytes <= capacity_);
    const int length = payloadBytes + SpectrumPacketHeader::kBytes;
    StoreU16(buffer_.data() + 2, static_cast<uint16_t>(length));
    return length;
}

// The length field decides how much is copied, so the datagram must hold all of it: a
// shorter one would be copied from beyond its end.
int CDataFFTOverIp::Parse(const uint8_t* datagram, int count) {
    if (count < SpectrumPacketHeader::kBytes) return -1;
    std::memcpy(buffer_.data(), datagram, SpectrumPacketHeader::kBytes);
    const int length = LoadU16(buffer_.data() + 2);
    // An empty payload is refused. Bytes beyond the length field are ignored: with a count of 100
    // and a length of 60, 52 payload bytes are copied.
    if (length <= SpectrumPacketHeader::kBytes || length > count) return -1;
    const int payload = length - SpectrumPacketHeader::kBytes;
    if (payload > capacity_) return -1;
    std::memcpy(GetPayload(), datagram + SpectrumPacketHeader::kBytes, payload);
    return payload;
}

bool CDataFFTOverIp::Resize(int capacity) {
    // The capacity is checked before the buffer is touched, so a refused capacity leaves the
    // buffer and header unchanged.
    if (capacity < 0 || capacity > kMaxCapacity) return false;
    // The old payload is discarded and zero-filled.
    buffer_.assign(capacity + SpectrumPacketHeader::kBytes, 0);
    capacity_ = static_cast<uint16_t>(capacity);
    SpectrumPacketHeader h;
    h.packetKind = static_cast<uint8_t>(kind_);
    // Only the low byte of the capacity is kept: 4096 and 512 give 0, and 300 gives 44.
    h.lengthLow = static_cast<uint8_t>(capacity);
    h.length = static_cast<uint16_t>(capacity + SpectrumPacketHeader::kBytes);
    h.Write(buffer_.data());
    return true;
}
