#include "engine/net/session_client.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <ctime>

#include "engine/control/status.h"
#include "engine/net/tolvane_tcp_client.h"
#include "engine/receiver/recording_check.h"

namespace {

using namespace session;

constexpr std::string_view kHeaderNotValid = "Server message header is not valid";
constexpr std::string_view kInvalidConfig = "Invalid server configuration message";
constexpr std::string_view kCipherPairsDiffer =
    "Likely cause: this program's cipher pair differs from the server's";
constexpr std::string_view kUpdateClient = "Please update your client software";

// The hello's ADC clock must lie within 10 % of the nominal 80 MHz: the client divides by it
// to tune and scales its spectra with it, and the hardware cannot run further away.
constexpr std::uint32_t kAdcNominalHz = 80000000;
constexpr std::uint32_t kAdcLowestHz = kAdcNominalHz - kAdcNominalHz / 10;
constexpr std::uint32_t kAdcHighestHz = kAdcNominalHz + kAdcNominalHz / 10;

// The hello's down-converter is what the server's dialog lets its user set: an LO of at most
// 960 MHz, sent as a signed offset (negative when the LO is above the signal), as a
// recording's header stores it, and a gain within kMaxConverterGainMilliDb. The client shows
// and tunes through the LO and scales its meter with the gain, so a value past these could
// only come from a server that is not one of ours.
bool IsConverterPossible(std::uint32_t loField, std::int32_t gainMilliDb) {
    const auto lo = static_cast<std::int32_t>(loField);
    return lo >= -kRecordingMaxConverterHz && lo <= kRecordingMaxConverterHz &&
           gainMilliDb >= -kMaxConverterGainMilliDb && gainMilliDb <= kMaxConverterGainMilliDb;
}

const char* ModeName(int mode) {
    static const char* const kNames[kServerModes] = {"LAN", "ADSL", "GPRS"};
    return mode >= 0 && mode < kServerModes ? kNames[mode] : "?";
}

bool IsMessageLength(int length) {
    return length == kReplyBytes || length == kLongReplyBytes || length == kHelloBytes;
}

std::string MinSec(std::uint32_t seconds) {
    return std::to_string(seconds / 60) + " min and " + std::to_string(seconds % 60) + " s.";
}

}  // namespace

CSessionClient::CSessionClient(CTolvaneTcpClient* link, CStatus* status, ISessionReport* report)
    : link_(link), status_(status), report_(report) {
    assert(link_ && status_ && report_);
}

void CSessionClient::BeginConnect() {
    std::lock_guard<std::mutex> guard(lock_);
    state_.store(0);
    failed_.store(false);
    disconnectDue_ = false;
    pendingCount_ = 0;
}

std::int64_t CSessionClient::SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CSessionClient::OnTcpData(void* user, platform::CQmTcpClient*, const std::uint8_t* bytes,
                               int count) {
    static_cast<CSessionClient*>(user)->OnReceived(bytes, count, SteadyNowMs());
}

void CSessionClient::OnReceived(const std::uint8_t* bytes, int count, std::int64_t nowMs) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A message that has waited too long for its rest is judged as it stands before the
        // new bytes are looked at.
        JudgeIfStale(nowMs);
        while (count > 0 && !failed_.load()) {
            const int room = static_cast<int>(sizeof pending_) - pendingCount_;
            const int take = std::min(count, room);
            Append(bytes, take, nowMs);
            bytes += take;
            count -= take;
            TakeMessages(nowMs);
        }
    }
    FinishFailure();
}

void CSessionClient::Expire(std::int64_t nowMs) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        JudgeIfStale(nowMs);
    }
    FinishFailure();
}

void CSessionClient::JudgeIfStale(std::int64_t nowMs) {
    if (pendingCount_ == 0 || failed_.load() || nowMs - firstByteMs_ < kGatherMs) return;
    const int n = pendingCount_;
    pendingCount_ = 0;
    Judge(pending_, n);
}

void CSessionClient::Append(const std::uint8_t* bytes, int count, std::int64_t nowMs) {
    if (pendingCount_ == 0) firstByteMs_ = nowMs;
    std::memcpy(pending_ + pendingCount_.load(), bytes, static_cast<std::size_t>(count));
    pendingCount_ += count;
}

void CSessionClient::TakeMessages(std::int64_t nowMs) {
    while (pendingCount_ >= kHeaderBytes && !failed_.load()) {
        std::uint8_t header[kHeaderBytes];
        std::memcpy(header, pending_, kHeaderBytes);
        link_->DecryptMessage(header, kHeaderBytes);
        const int length = MessageHeader::Read(header).length;
        // A length no message has cannot say where the next one starts: what is here is
        // judged as one message.
        const int size = IsMessageLength(length) ? length : pendingCount_.load();
        if (pendingCount_ < size) return;
        std::uint8_t message[sizeof pending_];
        std::memcpy(message, pending_, static_cast<std::size_t>(size));
        pendingCount_ -= size;
        std::memmove(pending_, pending_ + size, static_cast<std::size_t>(pendingCount_.load()));
        firstByteMs_ = nowMs;
        Judge(message, size);
    }
    // A received chunk never exceeds the room left after one whole message.
    assert(pendingCount_ < static_cast<int>(sizeof pending_));
}

void CSessionClient::Judge(std::uint8_t* message, int count) {
    if (count < kHeaderBytes) {
        Fail(kHeaderNotValid);
        return;
    }
    link_->DecryptMessage(message, count);
    const MessageHeader h = MessageHeader::Read(message);
    if (state_.load() == 0) {
        if (h.peerStamp != 0) {
            // A hello deciphered with another pair than the server's reads as garbage, and
            // its peer stamp is then almost never 0: that is the likely cause, so say it.
            Fail("Fake server message detected", kCipherPairsDiffer);
        } else if (h.kind == ServerHelloKind) {
            // Only a whole hello is read: its fields run to byte 114.
            if (h.length != kHelloBytes || count < kHelloBytes) {
                Fail(kInvalidConfig, kUpdateClient);
            } else {
                OnHello(message);
            }
        } else if (h.kind == ReplyRefused) {
            // The server closes the connection itself.
            report_->AddNetMessage("Server is busy or IP blacklisted. Please retry later.");
            report_->ReleaseConnectWait();
        } else {
            Fail("Unsupported server version.");
        }
        return;
    }
    OnReply(message, count);
}

void CSessionClient::OnHello(const std::uint8_t* message) {
    const ServerHello hello = ServerHello::Read(message);
    // The mode picks a name and a coding by index, the ADC clock divides downstream and the
    // converter moves every frequency shown: a hello outside their ranges cannot be applied.
    if (hello.serverMode >= kServerModes || hello.adcSamplingRate < kAdcLowestHz ||
        hello.adcSamplingRate > kAdcHighestHz ||
        !IsConverterPossible(hello.extDcFreq, hello.extDcGain)) {
        Fail(kInvalidConfig, kUpdateClient);
        return;
    }
    status_->serverStamp.store(hello.header.stamp);
    status_->clientStamp.store(static_cast<std::uint32_t>(std::time(nullptr)));
    const bool legacy = hello.protocolVersion != kProtocolVersion;
    status_->legacyServer.store(legacy ? 1 : 0);
    if (legacy) {
        protocolVersion_.store(kLegacyProtocolVersion);
        report_->AddNetMessage("WARNING! Connected to Legacy Tolvane Server v1.1");
        report_->AddNetMessage("Not all the features of the Tolvane V5 client might be available");
    } else {
        protocolVersion_.store(hello.protocolVersion);
        report_->AddNetMessage("Connected to remote Tolvane V5 Server");
    }
    nickName_ = hello.nickName;
    welcome_ = hello.welcomeMsg;
    status_->ReceiverSerial.store(hello.receiverSerial);
    status_->ServerMode.store(hello.serverMode);
    status_->Unauthenticated.store(1);
    SendClientConfig(static_cast<std::uint16_t>(status_->ClientPort));
    report_->ApplyServerConfig(hello);
    state_.store(1);
}

void CSessionClient::OnReply(const std::uint8_t* message, int count) {
    const SessionReply reply = SessionReply::Read(message, count);
    const int kind = reply.header.kind;
    if (reply.header.peerStamp != status_->clientStamp.load()) {
        Fail("Fake server");
        return;
    }
    // Replies 4 and 6 are read only when their two fields arrived.
    if (reply.header.length != SessionReply::SizeOf(kind) || count < SessionReply::SizeOf(kind)) {
        Fail(kHeaderNotValid);
        return;
    }
    if (kind != ReplyTimeout) {
        report_->AddNetMessage(nickName_ + ": " + welcome_);
        report_->AddNetMessage(nickName_ + ": Server is configured in " +
                               ModeName(status_->ServerMode.load()) + " mode");
    }
    switch (kind) {
        case ReplyBadClient:
            report_->AddNetMessage("The server does not support this client version.");
            report_->AddNetMessage("Please update your Tolvane software.");
            break;
        case ReplyPasswordRequired:
            report_->AddNetMessage("The server accepts authenticated sessions only.");
            report_->AddNetMessage("Please reconnect using a valid password.");
            break;
        case ReplyUnauthenticated:
            report_->AddNetMessage("Unauthenticated session accepted");
            report_->AddNetMessage("This session will expire in " + MinSec(reply.secondsLeft));
            status_->Unauthenticated.store(1);
            break;
        case ReplyAuthenticated:
            report_->AddNetMessage("Authenticated session accepted");
            status_->Unauthenticated.store(0);
            break;
        case ReplyTimeout:
            report_->AddNetMessage("Server timeout expired.");
            report_->AddNetMessage("The server will accept connections from this client within " +
                                   MinSec(reply.secondsToRetry));
            break;
        default: break;
    }
    report_->ReleaseConnectWait();
}

int CSessionClient::SendClientConfig(std::uint16_t udpPort) {
    const bool legacy = status_->legacyServer.load() != 0;
    const ClientConfig config = ClientConfig::FromStatus(*status_, udpPort, legacy);
    std::uint8_t bytes[kClientConfigBytes];
    const int size = config.header.length;
    config.Write(bytes, size);
    return link_->EncryptMessage(bytes, size);
}

void CSessionClient::Fail(std::string_view first, std::string_view second) {
    failed_.store(true);
    disconnectDue_ = true;
    pendingCount_ = 0;
    report_->AddNetMessage(first);
    if (!second.empty()) report_->AddNetMessage(second);
    report_->AddNetMessage("Disconnecting from remote host");
}

void CSessionClient::FinishFailure() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!disconnectDue_) return;
        disconnectDue_ = false;
    }
    link_->Disconnect();
    report_->ReleaseConnectWait();
}
