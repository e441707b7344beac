#include "engine/net/acq_board_over_ip.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/control/cipher_exponents.h"
#include "engine/control/cipher_pair_fault.h"
#include "engine/control/controller_tables.h"
#include "engine/control/status.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/net_client_window.h"
#include "engine/net/packet_bytes.h"
#include "engine/net/tolvane_dsp_over_ip.h"
#include "primitives/copy.h"

namespace {

// The receiver's tuning range in Hz.
constexpr std::int64_t kHighestTunerHz = 40000000;
// The connect wait looks at a message left half-gathered this often (ms).
constexpr int kExpirePollMs = 100;

}  // namespace

CAcqBoardOverIp::CAcqBoardOverIp() : CDspInput(kDspType64fc, 0, kBlockLength) {}

CAcqBoardOverIp::~CAcqBoardOverIp() {
    Stop();
    client_.Disconnect();
    input_.Stop();
}

int CAcqBoardOverIp::Init(CNetClientWindow* window, CStatus* settings) {
    assert(settings != nullptr);
    window_ = window;
    settings_ = settings;
    if (!initialised_) {
        initialised_ = true;
        client_.SetSessionRecord(settings);
        session_ = std::make_unique<CSessionClient>(&client_, settings,
                                                    static_cast<ISessionReport*>(this));
    }
    return 1;
}

void CAcqBoardOverIp::SetDsp(CTolvaneDspOverIp* dsp) {
    // The UDP thread reads it under the chain lock.
    CDspLockGuard hold(&lock_);
    dsp_.store(dsp);
}

int CAcqBoardOverIp::SetAdcClockHz(int hz) {
    if (hz <= 0) return 0;
    adcClockHz_.store(hz);
    return 1;
}

int CAcqBoardOverIp::SendCommand(std::string_view text) {
    client_.Send(text.data(), static_cast<int>(text.size()));
    return 1;
}

void CAcqBoardOverIp::SetAudioSelection(int mode, int bandwidthIndex) {
    audioSelection_.store((mode & 0x0F) << 4 | (bandwidthIndex & 0x0F));
}

int CAcqBoardOverIp::GetServerProtocol() const {
    return session_ != nullptr ? session_->ProtocolVersion() : 0;
}

// ---- Start and stop ----

void CAcqBoardOverIp::Abandon() {
    abandoned_.store(true);
    client_.RefuseConnects();
    std::lock_guard<std::mutex> guard(eventLock_);
    eventChanged_.notify_all();
}

int CAcqBoardOverIp::Start(const std::string& host) {
    if (!initialised_ || abandoned_.load()) return 0;
    if (running_.load() != 0) return 1;
    // Names are resolved by the caller: only a dotted address is taken.
    const auto address = platform::ParseDottedQuad(host);
    if (!address) return 0;
    startError_.clear();
    // The cipher pair comes from the settings file at every connect, so a pair edited there
    // holds from the next connection on. The last connection's receive thread, which reads
    // the cipher, is joined first if it is still ending.
    client_.Disconnect();
    settings_->ReadCipherPair();
    const std::string fault =
        cipher::CipherPairFault(settings_->CipherExponentEText, settings_->CipherExponentDText);
    if (!fault.empty()) {
        AddNetMessage(cipher::kBadPairText);
        AddNetMessage(fault);
        return 0;
    }
    // Valid, so both parse.
    client_.SetExponents({cipher::ParseExponent(settings_->CipherExponentEText).value_or(0),
                          cipher::ParseExponent(settings_->CipherExponentDText).value_or(0)});
    // Nothing of the last session's audio speaks for this one.
    ForgetLevel();
    if (input_.Start(settings_->ClientPort, &CAcqBoardOverIp::OnUdpData, this) == 0) {
        // Said among the network messages too: the connect ends here, and "Connecting to host"
        // would otherwise be the last the user reads of it.
        startError_ =
            "The client UDP port " + std::to_string(settings_->ClientPort) + " is already in use";
        AddNetMessage(startError_);
        return 0;
    }
    serverAddress_.store(*address);
    serverPort_.store(0);
    receivedBytes_.store(0);
    {
        const int g = controllertables::DemodulatorGroup(settings_->DemIdx);
        SetAudioSelection(settings_->DemIdx, g >= 0 ? settings_->DemBwIdx[g] : 0);
    }
    client_.SetCallbacks(this, &CAcqBoardOverIp::OnTcpClose, &CAcqBoardOverIp::OnTcpData);
    session_->BeginConnect();
    {
        std::lock_guard<std::mutex> guard(eventLock_);
        connectSignalled_ = false;
        closeSignalled_ = false;
    }
    if (client_.ConnectTo(host.c_str(), settings_->ServerLastPort, settings_->NetConnTimeOut) ==
        0) {
        AddNetMessage("Connection to host failed");
        input_.Stop();
        return 0;
    }

    // The hand-shake ends with the server's reply, or with a failure that releases the wait;
    // meanwhile a message the server left half-sent is judged once it has waited long enough.
    const auto deadline = std::chrono::steady_clock::now() + handshakeWait_;
    bool released = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(eventLock_);
            const auto until = std::min(deadline, std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(kExpirePollMs));
            released = eventChanged_.wait_until(
                guard, until, [this] { return connectSignalled_ || abandoned_.load(); });
        }
        if (abandoned_.load()) {
            released = false;
            break;
        }
        if (released || std::chrono::steady_clock::now() >= deadline) break;
        session_->Expire(CSessionClient::SteadyNowMs());
    }
    if (!released) {
        input_.Stop();
        client_.Disconnect();
        return 0;
    }
    if (!session_->Running()) {
        // A refusal or a failure: the session has already given up the connection.
        input_.Stop();
        client_.Disconnect();
        return 0;
    }
    {
        CDspLockGuard hold(&lock_);
        SetSampleRate(GetOutputSampleRate());
    }
    // The server may already have closed again: running is set and cleared under the event
    // lock, so a close that came first is seen here and one that comes later clears it.
    std::lock_guard<std::mutex> guard(eventLock_);
    if (closeSignalled_) return 0;
    running_.store(1);
    return 1;
}

int CAcqBoardOverIp::Stop() {
    if (!initialised_ || running_.load() == 0) return 1;
    {
        std::lock_guard<std::mutex> guard(eventLock_);
        closeSignalled_ = false;
    }
    client_.Disconnect();
    input_.Stop();
    std::unique_lock<std::mutex> guard(eventLock_);
    eventChanged_.wait_for(guard, std::chrono::milliseconds(kCloseWaitMs),
                           [this] { return closeSignalled_; });
    return 1;
}

void CAcqBoardOverIp::OnClose() {
    input_.Stop();
    // Before the window hears of the end: its meter then reads no signal.
    ForgetLevel();
    if (window_ != nullptr) {
        window_->OnServerDisconnected();
        window_->AddNetMessage("Disconnected from remote host");
    }
    std::lock_guard<std::mutex> guard(eventLock_);
    running_.store(0);
    closeSignalled_ = true;
    // A close during the hand-shake ends the connect wait as well.
    connectSignalled_ = true;
    eventChanged_.notify_all();
}

void CAcqBoardOverIp::ForgetLevel() {
    hasLevel_.store(false);
    level_.store(kNoLevelDb);
    overload_.store(0);
    demodLock_.store(0);
}

// ---- Session report ----

void CAcqBoardOverIp::AddNetMessage(std::string_view text) {
    if (window_ != nullptr) window_->AddNetMessage(text);
}

void CAcqBoardOverIp::ApplyServerConfig(const session::ServerHello& hello) {
    if (window_ != nullptr) window_->ApplyServerConfig(hello);
}

void CAcqBoardOverIp::ReleaseConnectWait() {
    std::lock_guard<std::mutex> guard(eventLock_);
    connectSignalled_ = true;
    eventChanged_.notify_all();
}

// ---- Socket callbacks ----

void CAcqBoardOverIp::OnTcpData(void* user, platform::CQmTcpClient*, const std::uint8_t* bytes,
                                int count) {
    auto* self = static_cast<CAcqBoardOverIp*>(user);
    self->session_->OnReceived(bytes, count, CSessionClient::SteadyNowMs());
}

void CAcqBoardOverIp::OnTcpClose(void* user, platform::CQmTcpClient*) {
    static_cast<CAcqBoardOverIp*>(user)->OnClose();
}

void CAcqBoardOverIp::OnUdpData(void* user, platform::CQmUdpInput*, const std::uint8_t* bytes,
                                int count, const platform::Ipv4Endpoint& sender) {
    static_cast<CAcqBoardOverIp*>(user)->OnDatagram(bytes, count, sender);
}

// ---- Datagrams ----

void CAcqBoardOverIp::OnDatagram(const std::uint8_t* bytes, int count,
                                 const platform::Ipv4Endpoint& sender) {
    if (sender.address != serverAddress_.load()) return;
    const int pinned = serverPort_.load();
    if (pinned != 0 && sender.port != pinned) return;
    if (count <= 0) return;
    // Counted whatever follows: datagrams of other kinds and those that fail their check too.
    receivedBytes_.fetch_add(count);
    switch (bytes[0]) {
        case AudioPacketHeader::kKindAudio: OnAudioPacket(bytes, count, sender.port); break;
        case SpectrumPacketHeader::kKindMain:
            OnMainSpectrumPacket(bytes, count, sender.port);
            break;
        case SpectrumPacketHeader::kKindSecondary:
            OnSecSpectrumPacket(bytes, count, sender.port);
            break;
        default: break;
    }
}

void CAcqBoardOverIp::PinPort(int port) {
    int none = 0;
    serverPort_.compare_exchange_strong(none, port);
}

void CAcqBoardOverIp::OnAudioPacket(const std::uint8_t* bytes, int count, int senderPort) {
    const int frames = audioPacket_.Parse(bytes, count);
    if (frames <= 0) return;
    PinPort(senderPort);
    const AudioPacketHeader h = audioPacket_.GetAudioHeader();
    if (h.modeBandwidth != audioSelection_.load()) return;
    overload_.store((h.flags & AudioPacketHeader::kFlagOverload) != 0 ? 1 : 0);
    demodLock_.store((h.flags & AudioPacketHeader::kFlagLock) != 0 ? 1 : 0);
    level_.store(-static_cast<double>(h.level));
    hasLevel_.store(true);

    CDspLockGuard hold(&lock_);
    if (h.coding == AudioPacketHeader::kCodingAdpcm) {
        DecodeAdpcmAudio(frames);
    } else if (h.coding == AudioPacketHeader::kCodingPcm) {
        DecodePcmAudio(frames, h.channels);
    }
}

void CAcqBoardOverIp::DecodeAdpcmAudio(int frames) {
    // Two 4-bit codes a byte, the low nibble first.
    const std::uint8_t* payload = audioPacket_.GetPayload();
    for (int k = 0; k < frames; ++k) {
        const std::uint8_t b = payload[k / 2];
        const std::uint8_t code = (k % 2 == 0) ? (b & 0x0F) : (b >> 4);
        const double v = AudioSampleFromWire(decoder_.Decode(code));
        samples_[k] = {v, v};
    }
    PushSamples(samples_, frames);
}

void CAcqBoardOverIp::DecodePcmAudio(int frames, int channels) {
    const std::uint8_t* payload = audioPacket_.GetPayload();
    for (int k = 0; k < frames; ++k) {
        if (channels == 1) {
            const double v = AudioSampleFromWire(packetbytes::LoadI16(payload + 2 * k));
            samples_[k] = {v, v};
        } else if (channels == 2) {
            samples_[k] = {AudioSampleFromWire(packetbytes::LoadI16(payload + 4 * k)),
                           AudioSampleFromWire(packetbytes::LoadI16(payload + 4 * k + 2))};
        } else {
            samples_[k] = {0.0, 0.0};
        }
    }
    PushSamples(samples_, frames);
}

void CAcqBoardOverIp::PushSamples(const Vsp64fc* samples, int count) {
    // The server sends whole blocks of 512 frames; shorter datagrams are gathered until a
    // block is full rather than pushing a block with a stale tail.
    CDspDataBuffer& in = InputBuffer();
    while (count > 0) {
        const int k = in.GetFreeCount(count);
        vspCopy_64fc(samples, static_cast<Vsp64fc*>(in.AdvanceWrite(k)), k);
        samples += k;
        count -= k;
        if (in.IsFull()) Consume();
    }
}

void CAcqBoardOverIp::OnMainSpectrumPacket(const std::uint8_t* bytes, int count, int senderPort) {
    const int r = mainSpectrumPacket_.Parse(bytes, count);
    if (r <= 0) return;
    PinPort(senderPort);
    CDspLockGuard hold(&lock_);
    if (CTolvaneDspOverIp* dsp = dsp_.load(); dsp != nullptr) {
        dsp->OnMainSpectrumRecord(mainSpectrumPacket_);
    }
}

void CAcqBoardOverIp::OnSecSpectrumPacket(const std::uint8_t* bytes, int count, int senderPort) {
    const int r = secSpectrumPacket_.Parse(bytes, count);
    if (r <= 0) return;
    PinPort(senderPort);
    CDspLockGuard hold(&lock_);
    if (CTolvaneDspOverIp* dsp = dsp_.load(); dsp != nullptr) {
        dsp->OnSecSpectrumRecord(secSpectrumPacket_);
    }
}

// ---- Front end ----

int CAcqBoardOverIp::GetSpan(int& lowHz, int& highHz) {
    lowHz = 0;
    highHz = kNominalAdcClockHz;
    return highHz;
}

int CAcqBoardOverIp::ReadEeprom(EepromBlock&) {
    eepromMark_ = 0;
    return 0;
}

int CAcqBoardOverIp::ApplyFrequency() {
    if (boardCommands_ != nullptr) boardCommands_->ApplyFrequency();
    return 1;
}

int CAcqBoardOverIp::ClampFrequency(int hz) {
    // The receiver frequency is hz minus the down-converter's offset; 64-bit, so that an
    // offset near the int limits cannot wrap.
    const std::int64_t offset = settings_->ConverterOffset;
    std::int64_t tuner = static_cast<std::int64_t>(hz) - offset;
    if (tuner < 0) tuner = 0;
    if (tuner > kHighestTunerHz) tuner = kHighestTunerHz;
    std::int64_t result = tuner + offset;
    if (result > INT_MAX) result = INT_MAX;
    if (result < INT_MIN) result = INT_MIN;
    settings_->CenterFreq = static_cast<int>(result);
    return settings_->CenterFreq;
}

int CAcqBoardOverIp::IsFrequencyInRange(int hz) {
    const std::int64_t tuner = static_cast<std::int64_t>(hz) - settings_->ConverterOffset;
    return tuner >= 0 && tuner <= kHighestTunerHz ? 1 : 0;
}

int CAcqBoardOverIp::SetAdcFlags(int preamplifier, int dither) {
    if (boardCommands_ != nullptr) boardCommands_->SetAdcOptions(preamplifier, dither);
    return 1;
}

int CAcqBoardOverIp::SetAttenuator(int index) {
    // The index picks the S-meter's attenuator correction.
    if (index < 0 || index > 3) return 0;
    settings_->AttenuatorIdx = index;
    if (boardCommands_ != nullptr) boardCommands_->SetAttenuator(index);
    return 1;
}

int CAcqBoardOverIp::SetPreselector(int on) {
    if (boardCommands_ != nullptr) boardCommands_->SetPreselector(on);
    // For the display only: the server works out its own band.
    const int band = controllertables::PreselectorBand(settings_->CenterFreq, on);
    if (band != preselectorBand_) {
        preselectorBand_ = band;
        settings_->PreselectorBand = band;
    }
    return 1;
}

int CAcqBoardOverIp::ResetOverload() {
    overload_.store(0);
    return 1;
}

int CAcqBoardOverIp::SetAdcClock(double kHz) {
    const double hz = std::trunc(kHz * 1000.0);
    if (!std::isfinite(hz) || hz < 1.0 || hz > INT_MAX) return 0;
    adcClockHz_.store(static_cast<int>(hz));
    if (boardCommands_ != nullptr) boardCommands_->SetAdcClock(adcClockHz_.load());
    return 1;
}

int CAcqBoardOverIp::ResetAdcClock() {
    adcClockHz_.store(kNominalAdcClockHz);
    if (boardCommands_ != nullptr) boardCommands_->SetAdcClock(kNominalAdcClockHz);
    return 1;
}

// ---- Block ----

double CAcqBoardOverIp::GetOutputSampleRate() const {
    return settings_ != nullptr ? settings_->CurrentRateKsps : 0.0;
}

void CAcqBoardOverIp::ProcessBlock(void* output, void* input, int count) {
    vspCopy_64fc(static_cast<const Vsp64fc*>(input), static_cast<Vsp64fc*>(output), count);
}
