// The client's receive path, datagram in to chain end out, as the UDP receive thread runs
// it: 512-frame audio datagrams (16-bit PCM mono, 4-bit ADPCM) through the remote chain with
// no interpolation (LAN, narrow classes) and with both interpolators (GPRS); and one
// 822-point main spectrum line decoded into a 1024-value display buffer. Items are audio
// frames or spectrum lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/control/status.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/tolvane_dsp_over_ip.h"
#include "platform/net/ipv4.h"

namespace {

// Counts what reaches the chain's end.
class CountingSink : public CDspConsumer {
public:
    CountingSink() : CDspConsumer(kDspType64fc, 0, 256) {}
    void OnSampleRateChanged() override {}
    void Consume() override {
        samples += GetInputBuffer()->GetBlockLength();
        CDspConsumer::Consume();
    }
    const char* GetName() const override { return "CountingSink"; }
    long samples = 0;
};

// The client objects; no session runs, so datagrams are handed in as the receive thread
// would hand them, from the address the input holds before its first start.
struct Client {
    CStatus status;
    CAcqBoardOverIp input;
    CTolvaneDspOverIp dsp{&status};
    CountingSink sink;

    Client(int serverMode, int bandwidthIndex) {
        status.DemIdx = 0;
        status.DemBwIdx.fill(bandwidthIndex);
        status.ServerMode.store(serverMode);
        input.Init(nullptr, &status);
        dsp.BuildChain(&input);
        {
            CDspLockGuard hold(input.GetLock());
            dsp.GetOutput()->Connect(&sink);
        }
        dsp.SetBandwidthIndex(bandwidthIndex);
        input.SetAudioSelection(0, bandwidthIndex);
    }
    ~Client() {
        CDspLockGuard hold(input.GetLock());
        dsp.GetOutput()->Disconnect();
    }
};

std::vector<uint8_t> AudioDatagram(int coding, int bandwidthIndex) {
    const int frames = CDataAudioOverIp::kFrames;
    const bool adpcm = coding == AudioPacketHeader::kCodingAdpcm;
    const int payload = adpcm ? frames / 2 : frames * 2;
    std::vector<uint8_t> d(AudioPacketHeader::kBytes + payload);
    AudioPacketHeader h;
    h.coding = static_cast<uint8_t>(coding);
    h.bitsPerSample = adpcm ? 4 : 16;
    h.channels = 1;
    h.length = static_cast<uint16_t>(d.size());
    h.modeBandwidth = static_cast<uint8_t>(bandwidthIndex);
    h.Write(d.data());
    for (int k = 0; k < payload; ++k) {
        d[AudioPacketHeader::kBytes + k] = static_cast<uint8_t>(97 * k + 13);
    }
    return d;
}

void BM_AudioDatagram(benchmark::State& state) {
    const int coding = static_cast<int>(state.range(0));
    const int serverMode = static_cast<int>(state.range(1));
    const int bandwidthIndex = serverMode == 0 ? 0 : 3;
    Client client(serverMode, bandwidthIndex);
    const std::vector<uint8_t> d = AudioDatagram(coding, bandwidthIndex);
    const platform::Ipv4Endpoint sender{0, 5000};
    for (auto _ : state) {
        client.input.OnDatagram(d.data(), static_cast<int>(d.size()), sender);
    }
    benchmark::DoNotOptimize(client.sink.samples);
    state.SetItemsProcessed(state.iterations() * CDataAudioOverIp::kFrames);
    state.SetLabel(std::string(coding == 0 ? "PCM" : "ADPCM") +
                   (serverMode == 0 ? ", no interpolation" : ", x4"));
}
BENCHMARK(BM_AudioDatagram)->ArgsProduct({{0, 1}, {0, 2}});

void BM_MainSpectrumLine(benchmark::State& state) {
    Client client(0, 0);
    long lines = 0;
    client.dsp.SetMainSpectrumCallback(
        [](const double*, int32_t, double, void* user) { ++*static_cast<long*>(user); }, &lines);
    client.dsp.SetMainFFTSize(1024, 1, 820);
    std::vector<double> line(822);
    for (int k = 0; k < 822; ++k)
        line[k] = -110.0 + 40.0 * std::exp(-0.001 * (k - 300) * (k - 300));
    CQmWaveletCodec server(822);
    server.ResetGain(CQmWaveletCodec::kServerGain);
    int length = 0;
    const uint8_t* record = server.Encode(line.data(), length);
    std::vector<uint8_t> d(SpectrumPacketHeader::kBytes + length);
    SpectrumPacketHeader h;
    h.length = static_cast<uint16_t>(d.size());
    h.scale = 500.0f;
    h.Write(d.data());
    std::copy(record, record + length, d.begin() + SpectrumPacketHeader::kBytes);
    const platform::Ipv4Endpoint sender{0, 5000};
    for (auto _ : state) {
        client.input.OnDatagram(d.data(), static_cast<int>(d.size()), sender);
    }
    if (lines != state.iterations()) state.SkipWithError("a line was dropped");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainSpectrumLine);

}  // namespace
