// The UDP datagrams a server streams to its client while a session runs: audio blocks and
// main and secondary spectrum lines, told apart by their first byte. They travel in plain.
// Each packet object holds one datagram: the server fills and sends it, the client copies a
// received datagram into it with Parse, which checks it first.
#pragma once

#include <cstdint>
#include <vector>

// 10 bytes, little-endian, followed by the payload.
struct AudioPacketHeader {
    static constexpr int kBytes = 10;
    static constexpr uint8_t kKindAudio = 0;
    static constexpr uint8_t kCodingPcm = 0;
    static constexpr uint8_t kCodingAdpcm = 1;
    static constexpr uint8_t kFlagOverload = 1;  // ADC overload seen
    static constexpr uint8_t kFlagLock = 2;      // demodulator lock
    static constexpr uint8_t kNoLevel = 130;     // level before the first block is sent

    uint8_t packetKind = kKindAudio;
    uint8_t coding = kCodingPcm;
    uint8_t bitsPerSample = 16;
    uint8_t channels = 1;       // 1 mono, 2 I/Q pairs
    uint16_t length = 0;        // datagram bytes: payload + 10
    uint8_t modeBandwidth = 0;  // demodulator index << 4 | bandwidth index
    uint8_t flags = 0;
    uint8_t level = kNoLevel;  // the signal level is minus this, in dB
    uint8_t reserved = 0;

    static AudioPacketHeader Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// 8 bytes, little-endian, followed by a WaveletRecord (wavelet_codec.h).
struct SpectrumPacketHeader {
    static constexpr int kBytes = 8;
    static constexpr uint8_t kKindMain = 1;
    static constexpr uint8_t kKindSecondary = 2;

    uint8_t packetKind = kKindMain;
    uint8_t lengthLow = 0;  // low byte of the sender's payload capacity
    uint16_t length = 0;    // datagram bytes: payload + 8
    float scale = 0.0f;     // spectrum scale value of the line

    static SpectrumPacketHeader Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// Audio sample scale on the wire: trunc(x x 8191.99) for a chain sample x, read back as
// v x 2^-13. Samples of magnitude 4.0 or more saturate at +-32767 (NaN gives 0): a loud peak
// is clipped instead of wrapping into a full-scale click of the other sign.
int16_t AudioSampleToWire(double x);
inline double AudioSampleFromWire(int16_t v) { return v * 0.0001220703125; }
// The header's level byte for a signal level in dB: trunc(-level), kept to its low 8 bits;
// 130 for a level that is not a number or beyond the int range.
uint8_t AudioLevelByte(double levelDb);

class CDataOverIp {
public:
    virtual ~CDataOverIp() = default;
    // The header's length field: the datagram's bytes.
    virtual int GetLength() const = 0;
    // The datagram, header first.
    virtual uint8_t* GetHeader() = 0;
    virtual uint8_t* GetPayload() = 0;
    // Writes payload + header bytes into the length field (payload at most the capacity)
    // and returns it.
    virtual int SetLength(int payloadBytes) = 0;
    // Copies a received datagram of `count` bytes in after checking it; returns the usable
    // amount (frames for audio, payload bytes for spectrum) or -1. After a -1 the payload
    // holds nothing usable.
    virtual int Parse(const uint8_t* datagram, int count) = 0;
};

class CDataAudioOverIp : public CDataOverIp {
public:
    static constexpr int kFrames = 512;

    // The client's packet: 512 frames of 16-bit I/Q, 2048 payload bytes.
    CDataAudioOverIp();
    // The server's: payload of bits x frames x channels / 8 bytes, header preset to kind 0,
    // `coding`, `bits`, `channels`, length payload + 10, level 130.
    CDataAudioOverIp(int frames, int bits, int channels, int coding);

    int GetLength() const override;
    uint8_t* GetHeader() override { return buffer_.data(); }
    uint8_t* GetPayload() override { return buffer_.data() + AudioPacketHeader::kBytes; }
    int SetLength(int payloadBytes) override;
    // Accepts only (coding, bits, channels) of (0, 16, 1), (0, 16, 2) and (1, 4, 1), a count
    // equal to the length field, and a payload of a whole number of frames, at most the
    // frame capacity. Returns the frames.
    int Parse(const uint8_t* datagram, int count) override;

    AudioPacketHeader GetAudioHeader() const { return AudioPacketHeader::Read(buffer_.data()); }
    void SetAudioHeader(const AudioPacketHeader& h) { h.Write(buffer_.data()); }
    int GetFrameCapacity() const { return frameCapacity_; }
    int GetPayloadCapacity() const { return payloadCapacity_; }

private:
    uint16_t frameCapacity_;
    uint16_t payloadCapacity_;
    int bits_;
    int channels_;
    std::vector<uint8_t> buffer_;
};

class CDataFFTOverIp : public CDataOverIp {
public:
    // A datagram of payload + 8 bytes must fit the largest UDP payload, 65507 bytes.
    static constexpr int kMaxCapacity = 65499;
    // The client's two packets.
    static constexpr int kMainCapacity = 4096;
    static constexpr int kSecondaryCapacity = 512;

    // Header preset to `kind`, lengthLow 0 and length capacity + 8; capacity at most
    // kMaxCapacity.
    CDataFFTOverIp(int kind, int capacity);

    int GetLength() const override;
    uint8_t* GetHeader() override { return buffer_.data(); }
    uint8_t* GetPayload() override { return buffer_.data() + SpectrumPacketHeader::kBytes; }
    int SetLength(int payloadBytes) override;
    // Requires a length field of more than 8 whose payload fits the capacity and which the
    // datagram holds completely. Returns the payload bytes (length - 8).
    int Parse(const uint8_t* datagram, int count) override;

    // Replaces the buffer by one of capacity + 8 bytes and presets its header to the kind,
    // length capacity + 8 and lengthLow the capacity's low byte. False, and nothing changed,
    // above kMaxCapacity.
    bool Resize(int capacity);

    SpectrumPacketHeader GetSpectrumHeader() const {
        return SpectrumPacketHeader::Read(buffer_.data());
    }
    void SetSpectrumHeader(const SpectrumPacketHeader& h) { h.Write(buffer_.data()); }
    int GetKind() const { return kind_; }
    int GetPayloadCapacity() const { return capacity_; }

private:
    int kind_;
    uint16_t capacity_;
    std::vector<uint8_t> buffer_;
};
