// The output role of the session object: the session chain and the spectrum and audio
// datagrams to the client.

#include <cmath>
#include <cstring>

#include "engine/control/tolvane_dsp.h"
#include "server/session_chain.h"
#include "server/session_dsp_state.h"
#include "server/tolvane_out_over_ip.h"

namespace server {

// Builds the chain only once: a second call returns 0 and keeps the existing one. The server mode
// is applied first, so the caps and the data budget's rate are set before any datagram can leave
// the chain.
int CTolvaneOutOverIp::BuildSessionChain(const CSinCosTable& table, CDsp* dspOutput) {
    if (chain_ != nullptr) return 0;
    ApplyServerMode();
    chain_ = std::make_unique<CSessionChain>(table, this, dspOutput);
    return 1;
}

// A controller that does not implement ISessionDspState stores null here. Readers then fall back
// to zoom factor 1 and clear meter flags. `this` is passed as the callbacks' user pointer, which
// OnMainSpectrum and OnSecSpectrum cast back.
int CTolvaneOutOverIp::AttachDsp(::CTolvaneDsp* dsp) {
    CTolvaneOut::AttachDsp(dsp);
    dspState_.store(dynamic_cast<ISessionDspState*>(dsp));
    dsp->SetMainSpectrumCallback(&CTolvaneOutOverIp::OnMainSpectrum, this);
    dsp->SetSecSpectrumCallback(&CTolvaneOutOverIp::OnSecSpectrum, this);
    return 1;
}

CDspConsumer* CTolvaneOutOverIp::GetConsumer() {
    return chain_ != nullptr ? chain_->GetConsumer() : nullptr;
}

// Re-reads ServerMode on each call, so a mode changed in the settings takes effect at the next
// rate path or shift change. capsMode_ is what the spectrum workers read.
int CTolvaneOutOverIp::ApplyServerMode() {
    const int mode = settings_->ServerMode;
    capsMode_.store(mode);
    dataBudget_.SetRate(CapsOfServerMode(mode).bytesPerSecond);
    return mode;
}

// An index outside 0..6 leaves the audio header's bandwidth as it was, but is still passed to the
// chain.
void CTolvaneOutOverIp::SelectRatePath(int bandwidthIndex) {
    const int mode = ApplyServerMode();
    if (bandwidthIndex >= 0 && bandwidthIndex <= 6) bandwidthIdx_.store(bandwidthIndex);
    if (chain_ != nullptr) chain_->SelectRatePath(mode, bandwidthIndex);
}

void CTolvaneOutOverIp::SetOutputShift(int hz, int realOutput) {
    const int mode = ApplyServerMode();
    if (chain_ != nullptr) chain_->SetOutputShift(mode, hz, realOutput);
}

// Taken under the line's lock, so a spectrum send never sees a new count with an old packet size.
// A count out of range, or a failed resize, returns 0 and leaves the codec's count unchanged.
int CTolvaneOutOverIp::SetMainSpectrumPoints(int points) {
    std::lock_guard<std::mutex> guard(mainLine_.lock);
    if (points < CQmWaveletCodec::kMinPoints || points > CQmWaveletCodec::kMaxPoints) return 0;
    if (!mainLine_.packet.Resize(2 * points)) return 0;
    mainLine_.codec.SetCount(points);
    return 1;
}

void CTolvaneOutOverIp::OnMainSpectrum(const double* spectrumDb, std::int32_t count, double scale,
                                       void* user) {
    auto* self = static_cast<CTolvaneOutOverIp*>(user);
    self->SendSpectrum(self->mainLine_, spectrumDb, count, scale, true);
}

void CTolvaneOutOverIp::OnSecSpectrum(const double* spectrumDb, std::int32_t count, double scale,
                                      void* user) {
    auto* self = static_cast<CTolvaneOutOverIp*>(user);
    self->SendSpectrum(self->secLine_, spectrumDb, count, scale, false);
}

void CTolvaneOutOverIp::SendSpectrum(SpectrumLine& line, const double* spectrumDb, int count,
                                     double scale, bool mainLine) {
    // Spectra arriving before a client connects are dropped before the lock is taken.
    if (!clientConnected_.load()) return;
    std::lock_guard<std::mutex> guard(line.lock);
    // The window is the middle p values; a line shorter than p (a client asking for more
    // points than its transform gives) has no such window and is not sent.
    const int p = line.codec.GetCount();
    if (p <= 0 || p > count || spectrumDb == nullptr) return;
    const ServerModeCaps caps = CapsOfServerMode(capsMode_.load());
    // Each line has its own interval cap from the mode's caps. A line the cap refuses is counted
    // in linesCapped_.
    if (!line.cap.Admit(NowUs(), mainLine ? caps.mainIntervalUs : caps.secIntervalUs)) {
        linesCapped_.fetch_add(1);
        return;
    }
    int length = 0;
    // Takes the middle p values. For example, count 1024 and p 400 start at 512 - 200 = 312 and
    // cover indexes 312..711.
    const std::uint8_t* record = line.codec.Encode(spectrumDb + (count / 2 - p / 2), length);
    // A record too long for the packet is dropped without being counted.
    if (record == nullptr || length > line.packet.GetPayloadCapacity()) return;
    linesCoded_.fetch_add(1);
    std::memcpy(line.packet.GetPayload(), record, static_cast<std::size_t>(length));

    // An older client reads the main line's scale as the rate of the zoomed span.
    double factor = 1.0;
    if (mainLine && settings_->legacyClient.load() != 0) {
        if (const ISessionDspState* state = dspState_.load()) {
            // Zoom 3 gives factor 2^3 = 8, so a scale of 1000 is sent as 8000.
            factor = std::ldexp(1.0, state->GetMainSpectrumZoom());
        }
    }
    SpectrumPacketHeader h = line.packet.GetSpectrumHeader();
    h.scale = static_cast<float>(scale * factor);
    line.packet.SetSpectrumHeader(h);
    line.packet.SetLength(length);
    SendData(line.packet);
}

CAudioEncOutput::HeaderState CTolvaneOutOverIp::GetAudioHeaderState() {
    HeaderState state;
    // Read under the chain lock, which the encoders run under: the controller must change
    // DemIdx under the same lock.
    state.demIdx = settings_->DemIdx;
    state.bandwidthIdx = bandwidthIdx_.load();
    // Without the controller's state, overload and lock keep HeaderState's defaults.
    if (const ISessionDspState* dspState = dspState_.load()) {
        state.overload = dspState->GetSmeterOverload();
        state.lock = dspState->GetSmeterLock();
    }
    if (::CTolvaneDsp* dsp = GetDsp()) state.levelDb = dsp->GetSignalLevel();
    return state;
}

void CTolvaneOutOverIp::SendData(CDataOverIp& packet) {
    if (!clientConnected_.load() || !handshakeDone_.load()) return;
    const int length = packet.GetLength();
    // Audio is always sent and charged to the budget. Spectrum lines go out only when the budget
    // has room; otherwise they are counted as capped and skipped.
    if (packet.GetHeader()[0] == AudioPacketHeader::kKindAudio) {
        dataBudget_.Take(NowUs(), length);
    } else if (!dataBudget_.TakeIfRoom(NowUs(), length)) {
        linesCapped_.fetch_add(1);
        return;
    }
    dataOutput_.Send(packet.GetHeader(), length);
}

}  // namespace server
