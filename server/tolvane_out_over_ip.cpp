/*
 * Runs the server side of a one-client session: it starts and stops the UDP output and the TCP
 * server, admits at most one connection at a time, refuses the rest with a reply and a delayed
 * close, and routes received bytes to the hand-shake gatherer or the command collector. Each
 * accepted connection gets a serial from nextSerial_, and live_ maps descriptors to serials.
 * Sends, closes and timers therefore address a connection by serial and find nothing once it has
 * gone. sessionLock_ guards the admission state (current serial, peer, slot, abandoned list) and
 * liveLock_ guards live_. The TCP server calls in through three static thunks, and each session's
 * end is posted to the control loop.
 */
#include "server/tolvane_out_over_ip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/control/tolvane_dsp.h"
#include "engine/receiver/dsp_input.h"
#include "server/log_text.h"
#include "server/server_log.h"

namespace server {

// lastConnections_ writes its lines through the owner, never highlighted; the owner must outlive
// the table, since the lambda keeps the raw pointer.
CTolvaneOutOverIp::CTolvaneOutOverIp(ISessionOwner* owner, CStatus* settings, CCmdTable* commands,
                                     CControlLoop* loop)
    : CTolvaneOut(nullptr, nullptr),
      owner_(owner),
      settings_(settings),
      commands_(commands),
      loop_(loop),
      tcpServer_(settings->CipherExponents()),
      lastConnections_([owner](const std::string& line) { owner->AddLogLine(line, false); }) {
    // Registers this object as the user pointer that each thunk casts back; the callbacks are
    // valid only while this object lives.
    tcpServer_.SetCallbacks(this, AcceptThunk, CloseThunk, ReceiveThunk);
}

CTolvaneOutOverIp::~CTolvaneOutOverIp() {
    // The controller's output stops feeding the session chain first, before the state its
    // encoders send through goes.
    chain_.reset();
    // Every connection ends (and posts its end) before the timers that reach this object go.
    StopServer();
    tcpServer_.Stop();
    // Kills every timer that any connection since construction could have armed: serials run from
    // 1 to nextSerial_, five roles each. After 3 connections that is 15 KillTimer calls, with ids
    // such as 2^32 + 3*8 + 1 for serial 3's kIdle.
    const std::uint64_t last = nextSerial_.load();
    for (std::uint64_t serial = 1; serial <= last; ++serial) {
        for (const TimerRole role : {TimerRole::kClose, TimerRole::kIdle, TimerRole::kGather,
                                     TimerRole::kCommands, TimerRole::kDropLog}) {
            loop_->KillTimer(SessionTimerId(serial, role));
        }
    }
    // Flush is called only when the destructor runs off the loop thread.
    if (!loop_->OnLoopThread()) loop_->Flush();
}

// The thunks rely on `user` being the pointer passed in SetCallbacks; each one forwards without
// checks.
int CTolvaneOutOverIp::AcceptThunk(void* user, platform::CQmConnectionDescriptor* d) {
    return static_cast<CTolvaneOutOverIp*>(user)->OnConnect(d);
}

void CTolvaneOutOverIp::CloseThunk(void* user, platform::CQmConnectionDescriptor* d) {
    static_cast<CTolvaneOutOverIp*>(user)->OnDisconnect(d);
}

void CTolvaneOutOverIp::ReceiveThunk(void* user, platform::CQmConnectionDescriptor* d,
                                     const std::uint8_t* bytes, int count) {
    static_cast<CTolvaneOutOverIp*>(user)->OnData(d, bytes, count);
}

// ---- Server ----

int CTolvaneOutOverIp::StartServer() {
    // A restart stops the running server first, so a new port or bind address takes effect.
    if (serverRunning_.load()) StopServer();
    // A start that failed left timer 9 running: the new settings decide again.
    if (timerNineRunning_.exchange(0)) owner_->KillTimer(kLastConnectionsTimer);
    // The UDP output is opened before the TCP server. If it fails, 0 is returned without touching
    // the TCP server, the last-connections table or timer 9.
    if (dataOutput_.Init(nullptr, 0) != 1) {
        NoteStartFailure(0, "its UDP output could not be opened");
        return 0;
    }
    // A null bind address is passed unless ServerBindIpAddr is exactly 1.
    const char* bindAddress =
        settings_->ServerBindIpAddr == 1 ? settings_->ServerIpAddr.c_str() : nullptr;
    const int started = tcpServer_.Start(settings_->ServerPort, bindAddress);
    serverRunning_.store(started);
    if (started) {
        // A successful start clears both the kept failure text and the error number, without
        // logging.
        NoteStartFailure(0, {});
        Log("Server started", true);
    } else if (!tcpServer_.CipherError().empty()) {
        // The cipher's own text says it all.
        NoteStartFailure(0, std::string(tcpServer_.CipherError()), false);
        Log(tcpServer_.CipherError(), true);
    } else {
        // The system's own words beside ours: EADDRINUSE is a port another program listens on.
        const int error = tcpServer_.StartError();
        const std::string where = bindAddress ? std::string(" on ") + bindAddress : std::string();
        const std::string port = "port " + std::to_string(settings_->ServerPort);
        // For example, with no bind address and an error other than EADDRINUSE, the text reads
        // "port 8014 could not be opened (...)", followed by strerror's wording.
        NoteStartFailure(error, (error == EADDRINUSE ? port + " is in use" + where
                                                     : port + where + " could not be opened") +
                                    " (" + std::strerror(error) + ")");
    }
    // The table is reset, and timer 9 is started, whether or not the TCP server started.
    lastConnections_.Reset(settings_->ServerTimeoutReconAfter, settings_->ServerTimeoutUnaut);
    // Timer 9 runs only when unauthenticated sessions have a time limit; timerNineRunning_ lets
    // StartServer and StopServer kill it exactly once.
    if (settings_->ServerTimeoutUnaut != 0) {
        owner_->StartTimer(kLastConnectionsTimer, kLastConnectionsPeriodMs);
        timerNineRunning_.store(1);
    }
    return started;
}

// The error number is atomic and the text is kept under its own lock, so StartError and
// StartFailure can be read from any thread. An empty `why` clears the text and logs nothing.
void CTolvaneOutOverIp::NoteStartFailure(int error, std::string why, bool log) {
    startError_.store(error);
    if (log && !why.empty()) Log("Server not started: " + why, true);
    std::lock_guard<std::mutex> hold(startFailureLock_);
    startFailure_ = std::move(why);
}

// Returns a copy taken under the lock, never a reference to the shared string.
std::string CTolvaneOutOverIp::StartFailure() const {
    std::lock_guard<std::mutex> hold(startFailureLock_);
    return startFailure_;
}

int CTolvaneOutOverIp::StopServer() {
    // Stopping a server that is not running reports success without logging.
    if (!serverRunning_.load()) return 1;
    const int result = tcpServer_.Stop();
    Log("Server stopped", true);
    serverRunning_.store(0);
    // The exchange resets the flag, so the timer is killed at most once per start.
    if (timerNineRunning_.exchange(0)) owner_->KillTimer(kLastConnectionsTimer);
    return result;
}

int CTolvaneOutOverIp::ReadBlacklist(const std::filesystem::path& path, bool /*showCount*/,
                                     std::string* note) {
    BlacklistNote read;
    // `count` may be nonzero even when the file was read only in part.
    const int count = blacklist_.ReadBlacklist(path, &read);
    std::string line;
    // A whole read leaves `line` empty here, so the note then holds only skipped-line texts, if
    // any.
    if (read.read != BlacklistNote::Read::kWhole) {
        line = read.read == BlacklistNote::Read::kPart ? "Blacklist read in part"
                                                       : "Blacklist not read";
        // The owner's file admits everyone now: said before the name, which may be long
        // enough for the log to cut the line.
        if (count == 0) line += ", no rule applies";
        line += ": " + read.why;
        Log(line, true);
    }
    // Each kind of skipped line is logged highlighted on its own and appended to the note after a
    // line feed. For example, a part read plus too-long lines gives two note lines.
    for (const std::string* skipped : {&read.longLines, &read.nulLines}) {
        if (skipped->empty()) continue;
        Log(*skipped, true);
        line += (line.empty() ? "" : "\n") + *skipped;
    }
    // The count line is always logged, unhighlighted, even for a failed read (then "0 rules
    // imported.").
    Log(std::to_string(count) + " rules imported.");
    if (note) *note = std::move(line);
    return count;
}

// ---- Connections ----

session::ServerHello CTolvaneOutOverIp::BuildHello(std::uint32_t clientAddress) const {
    session::ServerHello hello;
    hello.header.kind = session::ServerHelloKind;
    hello.header.length = session::kHelloBytes;
    // The receiver serial is cut to 16 bits for the hello field.
    hello.receiverSerial = static_cast<std::uint16_t>(settings_->ReceiverSerial.load());
    hello.clientAddress = clientAddress;
    hello.serverMode = static_cast<std::uint16_t>(settings_->ServerMode);
    hello.nickName = settings_->ServerNickName;
    hello.welcomeMsg = settings_->ServerWelcomeMsg;
    hello.protocolVersion = session::kProtocolVersion;
    hello.extDcFreq = static_cast<std::uint32_t>(settings_->ExtDCFreq);
    // The gain goes out in thousandths, truncated: 1.5 becomes 1500, and 0.0015 becomes 1.
    hello.extDcGain = static_cast<std::int32_t>(settings_->ExtDCGain * 1000.0);
    // The configured clock: a clock command of an earlier session ended with it.
    hello.adcSamplingRate = static_cast<std::uint32_t>(settings_->ConfiguredAdcSamplingRate());
    return hello;
}

SessionStamps CTolvaneOutOverIp::Stamps() const {
    // The two stamps are loaded one after the other, not as one atomic pair.
    return SessionStamps{settings_->sessionStamp.load(), settings_->clientStamp.load()};
}

int CTolvaneOutOverIp::OnConnect(platform::CQmConnectionDescriptor* d) {
    // Pre-increment from 0 makes the first serial 1, so 0 can mean "no connection" everywhere
    // else.
    const std::uint64_t serial = ++nextSerial_;
    const std::uint32_t address = d->GetAddress();
    const std::string dotted = d->GetAddressText();
    const std::string peer = "[" + dotted + ":" + std::to_string(d->GetPort()) + "]";
    const CLogScope scope(dotted);
    const std::optional<std::string> rule = blacklist_.FindBlacklistRule(address);
    // An address locked out for guessing passwords gets no password check: where
    // unauthenticated sessions are allowed it is let in to become one, else it is refused.
    const std::int64_t nowSeconds = loop_->NowMs() / 1000;
    const std::int64_t lockedSeconds = passwordGuard_.BlockedSeconds(address, nowSeconds);
    // A locked-out address counts as guessing only when unauthenticated sessions are not allowed.
    // With ServerAllowUnaut 1 it may still be admitted.
    const bool guessing = lockedSeconds > 0 && settings_->ServerAllowUnaut != 1;
    // The record is added before the decision, so a refusal's reply and its delayed close can find
    // the connection by serial.
    AddLive(d, serial);
    bool admitted = false;
    std::int64_t penaltyMs = 0;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        // An address whose last hand-shakes ended unfinished waits out its penalty: refused at
        // once, taking no place; its lines are limited as every peer's are (server_log.h).
        // Looked up under the lock that frees the place, which records the penalty first.
        if (settings_->ServerHandshakePenalty != 0) {
            penaltyMs = handshakePenalty_.RefusedMs(address, loop_->NowMs());
        }
        // Admission needs no blacklist rule, no lock-out, no penalty and a free place. The flags
        // are set together under sessionLock_, so two connects cannot both take the place.
        if (!rule && !guessing && penaltyMs == 0 && !clientConnected_.load()) {
            clientConnected_.store(true);
            handshakeDone_.store(false);
            currentSerial_.store(serial);
            currentPeer_ = Peer{address, dotted, peer, d->GetLocalAddress()};
            // No time entry yet: the slot stays -1 until the hand-shake assigns one, and releasing
            // -1 is what the drop paths do before that.
            sessionSlot_ = -1;
            admitted = true;
        }
    }
    if (!admitted) {
        // A refused serial is never the current one, so closingSerial_ is left alone; OnData
        // already ignores the serial as not current.
        CloseLater(serial);
        if (rule) {
            Log("Connection from " + peer + " refused (blacklisted)", true);
            Log("Blacklist rule: \"" + LogText(*rule) + "\"");
        } else if (penaltyMs > 0) {
            Log("Connection from " + peer + " refused (hand-shake not finished, " +
                std::to_string((penaltyMs + 999) / 1000) + " s left)");
        } else if (!guessing) {
            Log("Connection from " + peer + " refused (client already connected)");
        } else if (passwordGuard_.NoteBlockedConnect(address, nowSeconds)) {
            // One line per lock-out for the connects it refuses, where the guesser's own
            // lines cannot crowd it out.
            const CLogScope lockOut({}, CLogScope::Lines::kLockOut);
            Log("Connection from " + peer + " refused (too many wrong passwords); " + dotted +
                " stays locked out for " + MinutesAndSeconds(lockedSeconds) +
                ", its connects refused without further lines");
        }
        // The refusal is sent with no stamps rather than the session's, which belong to whichever
        // client holds the place.
        SendReplyAs(nullptr, serial, session::ReplyRefused);
        // Returns 1 on refusal too; the connection stays open until its close timer fires.
        return 1;
    }
    {
        // The gatherer is reset under receiveLock_ only after admission, so a refused connect
        // cannot disturb an earlier connection's bytes.
        std::lock_guard<std::mutex> guard(receiveLock_);
        gatheredCount_ = 0;
        expectedLength_ = 0;
        gatherEnded_ = false;
        collector_.Reset();
    }
    Log("Connection from " + peer + " accepted", true);
    // A new session stamp from the wall clock in seconds; the client stamp starts at 0 until the
    // hand-shake sets it.
    settings_->sessionStamp.store(static_cast<std::uint32_t>(std::time(nullptr)));
    settings_->clientStamp.store(0);
    // Without a valid configuration within kIdleDropMs, OnIdleDeadline drops this serial.
    loop_->SetOneShot(SessionTimerId(serial, TimerRole::kIdle), kIdleDropMs,
                      [this, serial] { OnIdleDeadline(serial); });
    std::uint8_t hello[session::kHelloBytes];
    BuildHello(address).Write(hello);
    const SessionStamps stamps = Stamps();
    SendTo(serial, hello, session::kHelloBytes, &stamps);
    return 1;
}

void CTolvaneOutOverIp::OnData(platform::CQmConnectionDescriptor* d, const std::uint8_t* bytes,
                               int count) {
    const std::uint64_t serial = SerialOf(d);
    // Bytes from unknown descriptors, refused connections and a connection being closed are
    // discarded.
    if (serial == 0 || serial != currentSerial_.load() || serial == closingSerial_.load()) return;
    // The flag decides the route for each receive, so bytes after the hand-shake go to the command
    // collector.
    if (handshakeDone_.load()) {
        CollectCommands(serial, bytes, count);
    } else {
        GatherClientConfig(serial, bytes, count);
    }
}

void CTolvaneOutOverIp::OnDisconnect(platform::CQmConnectionDescriptor* d) {
    // Removing the record first makes later sends and closes aimed at this serial find nothing. A
    // second call returns 0 and does nothing.
    const std::uint64_t serial = RemoveLive(d);
    if (serial == 0) return;
    loop_->KillTimer(SessionTimerId(serial, TimerRole::kClose));
    Peer peer;
    int slot = -1;
    bool current = false;
    std::int64_t penaltyMs = 0;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        const bool handshakeDone = handshakeDone_.load();
        // An abandoned connection has already released its slot and been penalised, so only its
        // end is logged here.
        const auto abandoned = std::find_if(abandoned_.begin(), abandoned_.end(),
                                            [serial](const auto& a) { return a.first == serial; });
        if (abandoned != abandoned_.end()) {
            // Its hand-shake was refused and its place given up already.
            peer = std::move(abandoned->second);
            abandoned_.erase(abandoned);
        } else {
            // A refused connection, neither current nor abandoned, ends silently: its refusal
            // lines were already logged.
            if (serial != currentSerial_.load()) return;
            current = true;
            endingSerial_ = serial;  // no longer to be abandoned: it ends here
            handshakeDone_.store(false);
            slot = sessionSlot_;
            sessionSlot_ = -1;
            peer = currentPeer_;
            // Reset after the hello, or dropped for want of a configuration: penalised before
            // the place is free, so that no connect of the address can take it in between.
            if (!handshakeDone) penaltyMs = PenaliseHandshake(peer);
        }
    }
    const CLogScope scope(peer.dotted, CLogScope::Lines::kSessionEnd);
    if (current) {
        // The slot may already be -1 after DropClient or expiry.
        lastConnections_.Release(slot);
        // Posted before the connection is let go, so that the end of this session runs on the
        // loop before the start of the next.
        loop_->Post([this, serial] { EndSessionOnLoop(serial); });
        {
            // The place is freed only after the end is posted; a connect admitted later therefore
            // queues its start behind this end.
            std::lock_guard<std::mutex> guard(sessionLock_);
            clientConnected_.store(false);
            currentSerial_.store(0);
        }
    }
    Log("Connection to " + peer.text + " dropped");
    // The penalty line follows the drop line, both charged to the peer's address.
    if (penaltyMs > 0) LogPenalty(peer, penaltyMs);
}

void CTolvaneOutOverIp::AbandonHandshake(std::uint64_t serial) {
    Peer peer;
    int slot = -1;
    std::int64_t penaltyMs = 0;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        // Nothing happens for an empty or foreign serial, for a connection whose end is already
        // running in OnDisconnect, or once the hand-shake is done.
        if (serial == 0 || serial != currentSerial_.load() || serial == endingSerial_ ||
            handshakeDone_.load()) {
            return;
        }
        slot = sessionSlot_;
        sessionSlot_ = -1;
        peer = currentPeer_;
        // Kept so that OnDisconnect still logs the end of this connection, which stays open for
        // its refusal.
        abandoned_.emplace_back(serial, peer);
        // Penalised before the place is free, so that no connect of the address can take it
        // in between.
        penaltyMs = PenaliseHandshake(peer);
        clientConnected_.store(false);
        currentSerial_.store(0);
    }
    lastConnections_.Release(slot);
    // The close timer is left running, so the refused connection is still closed on time.
    for (const TimerRole role : {TimerRole::kIdle, TimerRole::kGather}) {
        loop_->KillTimer(SessionTimerId(serial, role));
    }
    if (penaltyMs > 0) LogPenalty(peer, penaltyMs);
}

std::int64_t CTolvaneOutOverIp::PenaliseHandshake(const Peer& peer) {
    // With the penalty switched off, failures are not recorded at all.
    if (settings_->ServerHandshakePenalty == 0) return 0;
    return handshakePenalty_.RecordFailure(peer.address, loop_->NowMs());
}

void CTolvaneOutOverIp::LogPenalty(const Peer& peer, std::int64_t penaltyMs) {
    const CLogScope scope(peer.dotted, CLogScope::Lines::kSessionEnd);
    // Whole seconds, truncated: 2500 ms prints as 2 s, unlike the rounded-up count at refusal.
    Log("Hand-shake of " + peer.dotted + " not finished: its connections are refused for " +
        std::to_string(penaltyMs / 1000) + " s");
}

void CTolvaneOutOverIp::DropClient() {
    std::uint64_t serial = 0;
    int slot = -1;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        // Only the serial and slot are taken under the lock; the place itself is freed by
        // OnDisconnect once the close has gone through.
        if (!clientConnected_.load()) return;
        serial = currentSerial_.load();
        slot = sessionSlot_;
        sessionSlot_ = -1;
    }
    lastConnections_.Release(slot);
    RequestClose(serial);
}

void CTolvaneOutOverIp::CheckKeepAlive() {
    if (!clientConnected_.load()) return;
    // A nonzero take means a keep-alive arrived since the last check; the take also resets it for
    // the next check.
    if (owner_->TakeKeepAlive() != 0) return;
    const CLogScope scope(PeerAddress(currentSerial_.load()), CLogScope::Lines::kSessionEnd);
    Log("No keep-alive from the client");
    DropClient();
}

void CTolvaneOutOverIp::CheckSessionExpiry() {
    std::uint64_t serial = 0;
    {
        // The table's lock nests inside this one; the table never calls out holding it.
        std::lock_guard<std::mutex> guard(sessionLock_);
        // The expiry test runs under sessionLock_, with the table's lock nested inside it.
        if (!clientConnected_.load() || !lastConnections_.IsExpired(sessionSlot_)) return;
        sessionSlot_ = -1;
        serial = currentSerial_.load();
    }
    CloseLater(serial);
    const CLogScope scope(PeerAddress(serial), CLogScope::Lines::kSessionEnd);
    Log("Disconnecting client");
    // Minutes become seconds, with negatives clamped to 0: ServerTimeoutReconAfter 5 gives a retry
    // of 300 s.
    const int retrySeconds = std::max(settings_->ServerTimeoutReconAfter, 0) * 60;
    // The reply goes out at once, and the connection closes kRefusalCloseMs after the CloseLater
    // above.
    SendReply(serial, session::ReplyTimeout, 0, static_cast<std::uint32_t>(retrySeconds));
}

std::string CTolvaneOutOverIp::PeerAddress(std::uint64_t serial) {
    std::lock_guard<std::mutex> guard(sessionLock_);
    // Returns an empty string for serial 0 or any serial that is no longer the admitted one, so
    // log lines are then charged to no peer.
    return serial != 0 && serial == currentSerial_.load() ? currentPeer_.dotted : std::string();
}

// ---- Connection records ----

void CTolvaneOutOverIp::AddLive(platform::CQmConnectionDescriptor* d, std::uint64_t serial) {
    std::lock_guard<std::mutex> guard(liveLock_);
    live_.push_back(Live{d, serial});
}

std::uint64_t CTolvaneOutOverIp::RemoveLive(platform::CQmConnectionDescriptor* d) {
    std::lock_guard<std::mutex> guard(liveLock_);
    // A linear search, since live_ holds only the open connections.
    const auto it =
        std::find_if(live_.begin(), live_.end(), [d](const Live& l) { return l.descriptor == d; });
    // 0 tells OnDisconnect that the descriptor was never added or has already been removed.
    if (it == live_.end()) return 0;
    const std::uint64_t serial = it->serial;
    live_.erase(it);
    return serial;
}

std::uint64_t CTolvaneOutOverIp::SerialOf(platform::CQmConnectionDescriptor* d) const {
    std::lock_guard<std::mutex> guard(liveLock_);
    for (const Live& l : live_) {
        if (l.descriptor == d) return l.serial;
    }
    // 0 makes OnData ignore the bytes.
    return 0;
}

int CTolvaneOutOverIp::SendTo(std::uint64_t serial, std::uint8_t* message, int length,
                              const SessionStamps* stamps) {
    // Returns 0 once the serial has no live record, for instance after OnDisconnect.
    std::lock_guard<std::mutex> guard(liveLock_);
    for (const Live& l : live_) {
        if (l.serial == serial)
            return tcpServer_.SendMessage(l.descriptor, message, length, stamps);
    }
    return 0;
}

int CTolvaneOutOverIp::SendReply(std::uint64_t serial, int kind, std::uint32_t secondsLeft,
                                 std::uint32_t secondsToRetry) {
    const SessionStamps stamps = Stamps();
    return SendReplyAs(&stamps, serial, kind, secondsLeft, secondsToRetry);
}

int CTolvaneOutOverIp::SendReplyAs(const SessionStamps* stamps, std::uint64_t serial, int kind,
                                   std::uint32_t secondsLeft, std::uint32_t secondsToRetry) {
    session::SessionReply reply;
    reply.header.kind = static_cast<std::uint16_t>(kind);
    // Replies differ in size by kind; the buffer is zeroed and sized for the longest, and only
    // `size` bytes are sent.
    const int size = session::SessionReply::SizeOf(kind);
    reply.header.length = static_cast<std::uint16_t>(size);
    reply.secondsLeft = secondsLeft;
    reply.secondsToRetry = secondsToRetry;
    std::uint8_t bytes[session::kLongReplyBytes] = {};
    reply.Write(bytes);
    return SendTo(serial, bytes, size, stamps);
}

void CTolvaneOutOverIp::RequestClose(std::uint64_t serial) {
    std::lock_guard<std::mutex> guard(liveLock_);
    for (const Live& l : live_) {
        // Each record of the serial is asked to close; none when the connection has already ended.
        if (l.serial == serial) l.descriptor->RequestClose();
    }
}

void CTolvaneOutOverIp::SettleConnection(std::uint64_t serial) {
    std::lock_guard<std::mutex> guard(liveLock_);
    for (const Live& l : live_) {
        // Settles only a live connection, after which its address may connect again and be refused
        // as busy.
        if (l.serial == serial) tcpServer_.Settle(l.descriptor);
    }
}

void CTolvaneOutOverIp::CloseLater(std::uint64_t serial) {
    // Only the admitted connection needs closingSerial_ to silence its bytes; other serials are
    // already ignored by OnData.
    if (serial == currentSerial_.load()) closingSerial_.store(serial);
    loop_->SetOneShot(SessionTimerId(serial, TimerRole::kClose), kRefusalCloseMs,
                      [this, serial] { RequestClose(serial); });
}

}  // namespace server
