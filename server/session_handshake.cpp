// The hand-shake of an admitted connection: gathering the client's configuration from the
// stream, judging it, and the session start it leads to.

#include <cstring>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "server/client_config_check.h"
#include "server/log_text.h"
#include "server/server_log.h"
#include "server/tolvane_out_over_ip.h"

namespace server {

namespace {

enum class Fault { kNone, kFake, kKind, kLength };

constexpr std::string_view kInvalidMessageLength = "Client message has an invalid length";
constexpr std::string_view kInvalidConfigLength = "Client configuration has invalid length";
constexpr std::string_view kNoPasswordStoredText =
    "No password is stored on this server, so no session is authenticated. Unauthenticated "
    "session rejected";

}  // namespace

// TCP keeps no message boundaries: the configuration is gathered until its header's length.
// Its first 14 bytes decipher alone (the key stream of a message depends only on its first 6
// bytes), so a forged stamp, a wrong kind or a length no configuration has is answered as
// soon as the header is there; bytes beyond the length in the same receive are a fault too.
void CTolvaneOutOverIp::GatherClientConfig(std::uint64_t serial, const std::uint8_t* bytes,
                                           int count) {
    const CLogScope scope(PeerAddress(serial));
    std::uint8_t message[kGatherBytes];
    int complete = 0;
    Fault fault = Fault::kNone;
    {
        std::lock_guard<std::mutex> guard(receiveLock_);
        if (gatherEnded_ || serial != currentSerial_.load()) return;
        if (gatheredCount_ == 0) {
            loop_->SetOneShot(SessionTimerId(serial, TimerRole::kGather), kGatherMs,
                              [this, serial] { OnGatherDeadline(serial); });
        }
        const int take = std::min(count, kGatherBytes - gatheredCount_);
        std::memcpy(gathered_ + gatheredCount_, bytes, static_cast<std::size_t>(take));
        gatheredCount_ += take;
        const bool overflow = take < count;
        if (expectedLength_ == 0 && gatheredCount_ >= session::kHeaderBytes) {
            std::uint8_t header[session::kHeaderBytes];
            std::memcpy(header, gathered_, sizeof header);
            tcpServer_.DecipherMessage(header, session::kHeaderBytes);
            const session::MessageHeader h = session::MessageHeader::Read(header);
            if (h.peerStamp != settings_->sessionStamp.load()) {
                fault = Fault::kFake;
            } else {
                settings_->clientStamp.store(h.stamp);
                if (h.kind != session::ClientConfigKind) {
                    fault = Fault::kKind;
                } else if (h.length != session::kClientConfigBytes &&
                           h.length != session::kLegacyClientConfigBytes) {
                    fault = Fault::kLength;
                } else {
                    expectedLength_ = h.length;
                }
            }
        }
        if (fault == Fault::kNone && expectedLength_ != 0 && gatheredCount_ >= expectedLength_) {
            if (gatheredCount_ > expectedLength_ || overflow) {
                fault = Fault::kLength;
            } else {
                complete = expectedLength_;
                std::memcpy(message, gathered_, static_cast<std::size_t>(complete));
            }
        }
        if (fault != Fault::kNone || complete != 0) {
            gatherEnded_ = true;
            loop_->KillTimer(SessionTimerId(serial, TimerRole::kGather));
        }
    }
    switch (fault) {
        case Fault::kFake:
            // A forged message gets no answer.
            CloseLater(serial);
            Log("Fake client msg received. Connection refused.");
            AbandonHandshake(serial);
            return;
        case Fault::kKind:
            RefuseHandshake(serial, "Invalid Client configuration received",
                            session::ReplyBadClient);
            return;
        case Fault::kLength:
            RefuseHandshake(serial, kInvalidConfigLength, session::ReplyBadClient);
            return;
        case Fault::kNone: break;
    }
    if (complete == 0) return;
    tcpServer_.DecipherMessage(message, complete);
    JudgeClientConfig(serial, message, complete);
}

void CTolvaneOutOverIp::OnGatherDeadline(std::uint64_t serial) {
    const CLogScope scope(PeerAddress(serial));
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(receiveLock_);
        if (gatherEnded_ || serial != currentSerial_.load()) return;
        gatherEnded_ = true;
        count = gatheredCount_;
    }
    RefuseHandshake(serial,
                    count < session::kHeaderBytes ? kInvalidMessageLength : kInvalidConfigLength,
                    session::ReplyBadClient);
}

void CTolvaneOutOverIp::OnIdleDeadline(std::uint64_t serial) {
    if (serial != currentSerial_.load() || handshakeDone_.load()) return;
    {
        // A configuration being judged or refused ends the connection its own way.
        std::lock_guard<std::mutex> guard(receiveLock_);
        if (gatherEnded_) return;
        gatherEnded_ = true;
    }
    const CLogScope scope(PeerAddress(serial), CLogScope::Lines::kSessionEnd);
    Log("No client configuration within 10 s");
    DropClient();
}

void CTolvaneOutOverIp::RefuseHandshake(std::uint64_t serial, std::string_view logLine,
                                        int replyKind) {
    const SessionStamps stamps = Stamps();
    CloseLater(serial);
    Log(logLine);
    AbandonHandshake(serial);
    SendReplyAs(&stamps, serial, replyKind);
}

bool CTolvaneOutOverIp::JudgeClientConfig(std::uint64_t serial, const std::uint8_t* message,
                                          int n) {
    const session::ClientConfig config = session::ClientConfig::Read(message);
    const bool legacy = n == session::kLegacyClientConfigBytes;
    settings_->legacyClient.store(legacy ? 1 : 0);
    if (const auto fault = FindClientConfigFault(config)) {
        RefuseHandshake(serial, "Client configuration has an invalid " + LogText(*fault),
                        session::ReplyBadClient);
        return false;
    }
    std::uint32_t address = 0;
    std::uint32_t local = 0;
    std::string addressText;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        if (serial != currentSerial_.load()) return false;
        address = currentPeer_.address;
        local = currentPeer_.local;
    }
    addressText = platform::Ipv4Text(address);

    // Nothing verifies while no password is stored, and the check takes the same time
    // whatever bytes differ. An address locked out for guessing gets no check at all, so
    // its guessing stays stopped; it can only become an unauthenticated session.
    const std::int64_t nowSeconds = loop_->NowMs() / 1000;
    const std::int64_t lockedSeconds = passwordGuard_.BlockedSeconds(address, nowSeconds);
    const bool authenticated =
        lockedSeconds == 0 &&
        settings_->VerifyServerPassword(config.password.data(), config.password.size());
    int slot = -1;
    int replyKind = session::ReplyAuthenticated;
    std::uint32_t secondsLeft = 0;
    if (!authenticated) {
        // The lock-out's lines have room of their own, which the guesser's other lines
        // cannot use up.
        const bool allowUnauthenticated = settings_->ServerAllowUnaut == 1;
        if (lockedSeconds > 0) {
            if (allowUnauthenticated && !config.password.empty() &&
                passwordGuard_.NoteBlockedConnect(address, nowSeconds)) {
                const CLogScope lockOut({}, CLogScope::Lines::kLockOut);
                Log("Password from " + addressText +
                    " not checked (too many wrong passwords) for " +
                    MinutesAndSeconds(lockedSeconds) + "; its sessions are unauthenticated");
            }
        } else if (settings_->HasServerPassword() && !config.password.empty() &&
                   passwordGuard_.RecordFailure(address, nowSeconds)) {
            // A password that was tried and failed counts toward the address's guess limit;
            // an empty one (a client asking for an unauthenticated session) does not.
            const CLogScope lockOut({}, CLogScope::Lines::kLockOut);
            const std::string minutes = std::to_string(CPasswordGuard::kBlockSeconds / 60);
            Log("Too many wrong passwords from " + addressText +
                (allowUnauthenticated ? ": its passwords are not checked for " + minutes +
                                            " minutes, its sessions unauthenticated"
                                      : ": connections refused for " + minutes + " minutes"));
        }
        if (!allowUnauthenticated) {
            // With no password stored nothing can match: say so rather than blame the client.
            RefuseHandshake(serial,
                            settings_->HasServerPassword()
                                ? "Password mismatch. Unauthenticated session rejected"
                                : kNoPasswordStoredText,
                            session::ReplyPasswordRequired);
            return false;
        }
        int secondsToWait = 0;
        slot = lastConnections_.Admit(address, &secondsToWait);
        if (slot == CLastConnectionsList::kLockedOut || slot == CLastConnectionsList::kTableFull) {
            const SessionStamps stamps = Stamps();
            CloseLater(serial);
            Log("Session refused");
            AbandonHandshake(serial);
            SendReplyAs(&stamps, serial, session::ReplyTimeout, 0,
                        static_cast<std::uint32_t>(std::max(secondsToWait, 0)));
            return false;
        }
        if (slot == CLastConnectionsList::kUntimed) {
            slot = -1;
        } else {
            secondsLeft = static_cast<std::uint32_t>(std::max(
                lastConnections_.LimitMinutes() * 60 - lastConnections_.GetUsedSeconds(slot), 0));
        }
        replyKind = session::ReplyUnauthenticated;
    }
    settings_->unauthenticated.store(authenticated ? 0 : 1);
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        if (serial == currentSerial_.load()) {
            sessionSlot_ = slot;
            slot = -2;  // handed over
        }
    }
    if (slot != -2) {
        lastConnections_.Release(slot);
        return false;
    }
    Log(authenticated ? "Authenticated session accepted" : "Unauthenticated session accepted");
    if (config.udpPort == 0) {
        // The client has then received two replies.
        const SessionStamps stamps = Stamps();
        CloseLater(serial);
        Log("Connection aborted by the client");
        AbandonHandshake(serial);
        SendReplyAs(&stamps, serial, replyKind, secondsLeft);
        SendReplyAs(&stamps, serial, session::ReplyClientAborted);
        return false;
    }
    dataOutput_.SetDestination(addressText.c_str(), config.udpPort, local);
    Log(std::string(legacy ? "Legacy" : "V5") + " Client " + LogText(config.nickName) +
            " is located in " + LogText(config.location) + " [Lat=" + LogText(config.latitude) +
            " Lon=" + LogText(config.longitude) + "]",
        true);
    Log("Starting UDP data stream to client port " + std::to_string(config.udpPort));
    StartSessionOnLoop(serial, config);
    {
        std::lock_guard<std::mutex> guard(receiveLock_);
        collector_.Reset();
    }
    // Set on this receive thread before its next receive, after the start was posted: the
    // client's commands reach the loop behind the session start.
    handshakeDone_.store(true);
    handshakePenalty_.Clear(address);
    SettleConnection(serial);
    SendReply(serial, replyKind, secondsLeft);
    return true;
}

void CTolvaneOutOverIp::StartSessionOnLoop(std::uint64_t serial,
                                           const session::ClientConfig& config) {
    loop_->Post([this, serial, config] {
        if (serial != currentSerial_.load()) return;
        // What applying the client's settings logs (a bitstream that fails) is its doing.
        const CLogScope scope(PeerAddress(serial));
        owner_->ApplyClientConfig(config);
        ::CTolvaneDsp* dsp = GetDsp();
        if (dsp && dsp->GetInput()) dsp->GetInput()->Start(std::string());
        owner_->StartSession();
        if (dsp) dsp->KeepAlive();
        owner_->StartTimer(kKeepAliveTimer, kKeepAlivePeriodMs);
    });
}

}  // namespace server
