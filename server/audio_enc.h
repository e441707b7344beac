// The server's audio encoders: the last blocks of the session's output chain. Each codes a
// block of 512 audio samples into one audio datagram (data_over_ip.h), fills its header with
// the demodulator, bandwidth, meter flags and level of that moment, and hands it to the
// session's output, which sends it while a client's session is established.
//
// Three encoders exist, one per wire format: 16-bit PCM of the real part (mono), 16-bit PCM
// of I and Q, and 4-bit ADPCM of the real part. They run on the thread that pushes the chain;
// everything they need is allocated at construction.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/dsp/framework/dsp_block.h"
#include "engine/net/adpcm_g727.h"
#include "engine/net/data_over_ip.h"
#include "primitives/vsp_types.h"

namespace server {

// What the encoders read and send through: the session's output, which reaches the DSP
// controller and the settings record. Called on the thread that pushes the chain, while the
// control thread may change what it reports.
class CAudioEncOutput {
public:
    // The chain's state that an audio datagram's header carries.
    struct HeaderState {
        int demIdx = 0;          // demodulator 0..8
        int bandwidthIdx = 0;    // bandwidth index 0..6
        bool overload = false;   // ADC overload, as the controller sampled it last (100 ms)
        bool lock = false;       // demodulator lock, likewise
        double levelDb = -130.0; // signal level of the S-meter reading, dB before calibration
    };

    virtual ~CAudioEncOutput() = default;
    virtual HeaderState GetAudioHeaderState() = 0;
    // Sends one complete datagram (header and payload, GetLength bytes), or drops it when no
    // session is established.
    virtual void SendData(CDataOverIp& packet) = 0;
};

class CDspAudioEnc : public CDspConsumer {
public:
    static constexpr int kBlockLength = CDataAudioOverIp::kFrames;  // samples per datagram
    static constexpr int kCodingPcm = AudioPacketHeader::kCodingPcm;
    static constexpr int kCodingAdpcm = AudioPacketHeader::kCodingAdpcm;

    // The three encoders of the session chain: (PCM, 1 channel, 16 bits), (PCM, 2 channels,
    // 16 bits) and (ADPCM, 1 channel, 4 bits; `bits` and `channels` are not looked at). Any
    // other combination makes an encoder that only takes its blocks and sends nothing.
    // `output` must outlive the encoder.
    CDspAudioEnc(int coding, int channels, int bits, CAudioEncOutput* output);

    // The datagram sent last (null for an encoder that sends nothing).
    const CDataAudioOverIp* GetPacket() const { return packet_.get(); }

    // Codes the full block and sends it.
    void Consume() override;
    // A block begun at the old rate is dropped.
    void OnSampleRateChanged() override { InputBuffer().Reset(); }
    const char* GetName() const override { return "CDspAudioEnc"; }

private:
    // Each writes the payload of `count` samples and returns its bytes.
    int EncodePcmMono(const Vsp64fc* x, int count);
    int EncodePcmIq(const Vsp64fc* x, int count);
    int EncodeAdpcm(const Vsp64fc* x, int count);

    const int coding_;
    const int channels_;
    CAudioEncOutput* const output_;
    CQmAdpcmG727Encoder encoder_;
    std::unique_ptr<CDataAudioOverIp> packet_;
};

}  // namespace server
