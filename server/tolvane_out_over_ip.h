#pragma once

// CTolvaneOutOverIp: the server's session object. It runs the TCP server, admits one client
// at a time, refuses blacklisted, busy and password-guessing addresses, answers each admitted
// connection with the hello, checks the client's configuration and password, limits
// unauthenticated sessions per address, feeds the client's text commands to the command
// table, and ends sessions on request, on loss of keep-alive and on expiry. Its output role
// (session_output.cpp) ends the server's DSP chain: it brings the audio to the server mode's
// rate, codes it and both spectra, and sends the datagrams to the client's UDP port once the
// hand-shake is done, within the caps of the server mode (output_caps.h).
//
// Threads: OnConnect runs on the TCP server's accept thread, OnData and OnDisconnect on the
// connection's receive thread; neither ever sleeps or waits for a timer. Whatever drives the
// DSP controller (the session start, every command, the session's end) is posted in order to
// the control loop, and every session timer runs there: a refusal is answered at once and
// closed kRefusalCloseMs later, a connection that sends no valid configuration within
// kIdleDropMs is dropped, a configuration still incomplete kGatherMs after its first byte is
// refused.
//
// A connection whose hand-shake is refused gives up the session's place at once (it stays
// open for its refusal until it is closed), and its address is refused at connect for a
// while (handshake_penalty.h), as is the address of one that ends before its hand-shake is
// done; a finished hand-shake clears the address. ServerHandshakePenalty 0 switches the
// penalty off.
//
// Locks, outermost first: receiveLock_ (the bytes of the hand-shake and the command
// collector), sessionLock_ (admission, drop and expiry), commandLock_ (the command backlog),
// liveLock_ (which connections exist, held across small sends so that a connection record
// cannot be reused under them). The last-connections table, the blacklist, the password
// guard and the hand-shake penalty have locks of their own; the table's and the penalty's
// may be taken inside sessionLock_, since neither calls out while it holds its own.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/tolvane_out.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/session_messages.h"
#include "engine/net/wavelet_codec.h"
#include "platform/net/udp_output.h"
#include "server/audio_enc.h"
#include "server/blacklist.h"
#include "server/command_collector.h"
#include "server/control_loop.h"
#include "server/handshake_penalty.h"
#include "server/last_connections.h"
#include "server/output_caps.h"
#include "server/password_guard.h"
#include "server/session_chain.h"
#include "server/session_owner.h"
#include "server/status.h"
#include "server/tolvane_tcp_server.h"

class CCmdTable;
class CDsp;
class CSinCosTable;

namespace server {

class ISessionDspState;

class CTolvaneOutOverIp : public CTolvaneOut, public CAudioEncOutput {
public:
    static constexpr int kRefusalCloseMs = 2000;
    static constexpr int kIdleDropMs = 10000;
    static constexpr int kGatherMs = 2000;
    // Commands waiting for their turn; more are dropped.
    static constexpr std::size_t kMaxCommandBacklog = 256;
    // At most one log line per this many ms about commands dropped for a full backlog; each
    // dropped command is counted in one within this time of its drop.
    static constexpr int kDropLogIntervalMs = 1000;
    // The largest message a client sends, and room for one receive beyond it.
    static constexpr int kGatherBytes =
        session::kClientConfigBytes + platform::CQmConnectionDescriptor::kReceiveSize;

    // The control loop's timers of one connection (numbered from 1 in admission order).
    enum class TimerRole { kClose = 0, kIdle = 1, kGather = 2, kCommands = 3, kDropLog = 4 };
    static constexpr int kTimerRoles = 8;  // room for every role
    static CControlLoop::TimerId SessionTimerId(std::uint64_t connection, TimerRole role) {
        return (static_cast<CControlLoop::TimerId>(1) << 32) +
               static_cast<CControlLoop::TimerId>(connection) * kTimerRoles +
               static_cast<int>(role);
    }

    // All four outlive the object. The cipher pair is the settings record's.
    CTolvaneOutOverIp(ISessionOwner* owner, CStatus* settings, CCmdTable* commands,
                      CControlLoop* loop);
    ~CTolvaneOutOverIp() override;

    // ---- Called by the window core (any thread but the TCP server's). ----
    // (Re)starts the UDP output and the TCP server on ServerPort (bound to ServerIpAddr when
    // ServerBindIpAddr is 1), resets the last-connections table and, with a time limit for
    // unauthenticated sessions, starts timer 9. 1 when the server runs, 0 when not; the log
    // then says why ("Server not started: port 8014 is in use (Address already in use)"), as
    // StartFailure does.
    int StartServer();
    // Why the last StartServer did not start the server, without the log line's "Server not
    // started: " ("port 8014 is in use (...)"); empty after one that started. Any thread.
    std::string StartFailure() const;
    // The system's error number of that failure: EADDRINUSE when another program listens on
    // the port; 0 when none, or when the cipher pair was at fault.
    int StartError() const { return startError_.load(); }
    // Stops the TCP server (every connection ends first). 1, also when it was not running.
    int StopServer();
    // Ends the current connection: frees its time entry and asks the receive thread to close.
    void DropClient();
    // Timer 5: drops the client when no keep-alive came since the last check.
    void CheckKeepAlive();
    // Timer 4: a session whose time entry has expired gets the Timeout reply, closed
    // kRefusalCloseMs later.
    void CheckSessionExpiry();
    // Bytes offered to the client's UDP port since the last call.
    int TakeDataByteCount() { return dataOutput_.TakeByteCount(); }
    // Reads the blacklist file (empty path: no rules), logs "%d rules imported." and returns
    // the count. showCount is kept for the settings dialog, which shows the count as well. A
    // file read in part or not at all, rule lines skipped as too long, and rule lines skipped
    // as holding a NUL byte are logged first, highlighted, one line each, and those lines are
    // the note, parted by line feeds (empty for a whole or missing file).
    int ReadBlacklist(const std::filesystem::path& path, bool showCount,
                      std::string* note = nullptr);
    // The rule line that refuses an address (network order), or none.
    std::optional<std::string> FindBlacklistRule(std::uint32_t addressNetworkOrder) const {
        return blacklist_.FindBlacklistRule(addressNetworkOrder);
    }
    CLastConnectionsList& LastConnections() { return lastConnections_; }

    // ---- Called by the TCP server. ----
    int OnConnect(platform::CQmConnectionDescriptor* descriptor);
    void OnData(platform::CQmConnectionDescriptor* descriptor, const std::uint8_t* bytes,
                int count);
    void OnDisconnect(platform::CQmConnectionDescriptor* descriptor);

    // ---- State, for the output and the window. ----
    bool ServerRunning() const { return serverRunning_.load() != 0; }
    int LocalPort() const { return tcpServer_.LocalPort(); }
    // A connection is admitted (from OnConnect until OnDisconnect).
    bool ConnectionAdmitted() const { return clientConnected_.load(); }
    // The admitted client's configuration was accepted: data may flow to it.
    bool HandshakeDone() const { return handshakeDone_.load(); }
    // Number of the admitted connection, 0 when none.
    std::uint64_t CurrentConnection() const { return currentSerial_.load(); }
    platform::CQmUdpOutput& DataOutput() { return dataOutput_; }

    // ---- Output role (session_output.cpp) ----
    // Spectrum points sent at the start: the main line (changed by SetMainSpectrumPoints)
    // and the passband line.
    static constexpr int kMainPoints = 822;
    static constexpr int kSecPoints = 206;

    // Builds the session chain behind `dspOutput` (null: built, unconnected); the table must
    // outlive this object. Called once, before the controller is given this object as its
    // output. 1; 0 when built already.
    int BuildSessionChain(const CSinCosTable& table, CDsp* dspOutput);
    // Notes the controller and makes this object the receiver of both its spectra; a
    // controller that is also an ISessionDspState (session_dsp_state.h) supplies the zoom
    // and meter flags. Its spectrum workers must stop before this object goes. 1.
    int AttachDsp(::CTolvaneDsp* dsp) override;
    // The session chain's rate switch; none before BuildSessionChain.
    CDspConsumer* GetConsumer() override;
    // Control thread (the controller calls these with the chain lock held, and they take it
    // as well). The server mode is read from the settings at each call; the caps follow it.
    // Rate path of bandwidth index 0..6 (see session_chain.h).
    void SelectRatePath(int bandwidthIndex);
    // Output shift in Hz and real-output flag, and the encoder they and the mode choose.
    void SetOutputShift(int hz, int realOutput);
    // Points of the main spectrum line sent to the client (the codec's range, 73..16384).
    // 1; 0 with nothing changed outside it.
    int SetMainSpectrumPoints(int points);
    // Spectrum callbacks (user: this object), on the spectrum workers: while a connection is
    // admitted, code the middle p values of the line and send them. A line of fewer than p
    // values is not sent, nor is a line that comes sooner than the server mode's shortest
    // interval allows (output_caps.h; the controller may also raise its intervals to those).
    // `scale` is the queue's input rate in kHz; an older client's main line gets it times
    // 2^zoom.
    static void OnMainSpectrum(const double* spectrumDb, std::int32_t count, double scale,
                               void* user);
    static void OnSecSpectrum(const double* spectrumDb, std::int32_t count, double scale,
                              void* user);

    // CAudioEncOutput, on the thread that pushes the chain.
    HeaderState GetAudioHeaderState() override;
    // Sends a datagram to the client once its hand-shake is done: audio always, a spectrum
    // line only within the data budget of the server mode. Dropped otherwise.
    void SendData(CDataOverIp& packet) override;

    // For inspection: the chain (null before BuildSessionChain), and counts since
    // construction of spectrum lines coded, and of lines not sent for the caps (interval
    // or budget).
    CSessionChain* SessionChain() const { return chain_.get(); }
    std::uint64_t SpectrumLinesCoded() const { return linesCoded_.load(); }
    std::uint64_t SpectrumLinesCapped() const { return linesCapped_.load(); }

private:
    struct Live {
        platform::CQmConnectionDescriptor* descriptor;
        std::uint64_t serial;
    };
    struct Peer {
        std::uint32_t address = 0;  // network order
        std::string dotted;         // "a.b.c.d", whom the session's log lines are charged to
        std::string text;           // "[a.b.c.d:port]"
        // This server's address that the client connected to (network order; 0 unknown):
        // the data leave from it, since the client takes datagrams only from there.
        std::uint32_t local = 0;
    };

    static int AcceptThunk(void* user, platform::CQmConnectionDescriptor* d);
    static void CloseThunk(void* user, platform::CQmConnectionDescriptor* d);
    static void ReceiveThunk(void* user, platform::CQmConnectionDescriptor* d,
                             const std::uint8_t* b, int n);

    void Log(std::string_view text, bool highlight = false) { owner_->AddLogLine(text, highlight); }
    // Keeps why the server did not start (empty: it started), logging it unless log is false.
    void NoteStartFailure(int error, std::string why, bool log = true);
    // The dotted address of connection `serial` while it is the admitted one, else empty:
    // what a CLogScope (server_log.h) charges that session's lines to.
    std::string PeerAddress(std::uint64_t serial);
    session::ServerHello BuildHello(std::uint32_t clientAddress) const;
    SessionStamps Stamps() const;

    // Connection records that still belong to a connection, by number.
    void AddLive(platform::CQmConnectionDescriptor* d, std::uint64_t serial);
    std::uint64_t RemoveLive(platform::CQmConnectionDescriptor* d);
    std::uint64_t SerialOf(platform::CQmConnectionDescriptor* d) const;
    // Sends (with the given stamps, or fresh ones when null) to the connection while it
    // lives. 1 sent.
    int SendTo(std::uint64_t serial, std::uint8_t* message, int length,
               const SessionStamps* stamps);
    // A reply with the session's stamps as they are now.
    int SendReply(std::uint64_t serial, int kind, std::uint32_t secondsLeft = 0,
                  std::uint32_t secondsToRetry = 0);
    // A reply with the given stamps (fresh ones when null): those of a hand-shake whose place
    // another connection may have taken meanwhile.
    int SendReplyAs(const SessionStamps* stamps, std::uint64_t serial, int kind,
                    std::uint32_t secondsLeft = 0, std::uint32_t secondsToRetry = 0);
    void RequestClose(std::uint64_t serial);
    // The connection's hand-shake is done: its address may connect again meanwhile (and be
    // refused as busy) rather than be closed at once by the TCP server.
    void SettleConnection(std::uint64_t serial);
    // Closes the connection kRefusalCloseMs from now; its bytes are ignored meanwhile.
    void CloseLater(std::uint64_t serial);

    // ---- Hand-shake (session_handshake.cpp) ----
    void GatherClientConfig(std::uint64_t serial, const std::uint8_t* bytes, int count);
    void OnGatherDeadline(std::uint64_t serial);
    void OnIdleDeadline(std::uint64_t serial);
    // Judges a whole ClientConfig of n bytes (deciphered). True when the session starts.
    bool JudgeClientConfig(std::uint64_t serial, const std::uint8_t* message, int n);
    void RefuseHandshake(std::uint64_t serial, std::string_view logLine, int replyKind);
    // The admitted connection's hand-shake ended without a session: the session's place is
    // free from now on, and its address is penalised from now. The connection itself lives
    // until it is closed (its refusal goes out after this, with the stamps taken before); its
    // end is still logged. Nothing for a connection that is not the admitted one, or whose
    // hand-shake is done.
    void AbandonHandshake(std::uint64_t serial);
    // Counts a hand-shake of the peer that ended unfinished: the penalty it starts, ms (0
    // with the penalty switched off). The penalty table's lock nests inside sessionLock_.
    std::int64_t PenaliseHandshake(const Peer& peer);
    void LogPenalty(const Peer& peer, std::int64_t penaltyMs);
    void StartSessionOnLoop(std::uint64_t serial, const session::ClientConfig& config);

    // ---- Commands (session_commands.cpp) ----
    // What a session's backlog held when it ended: commands dropped for a full backlog and
    // not yet counted in the log, and commands still waiting for their turn.
    struct BacklogEnd {
        std::string peer;
        int dropped = 0;
        std::size_t waiting = 0;
    };
    void CollectCommands(std::uint64_t serial, const std::uint8_t* bytes, int count);
    // `peer` is the session's dotted address, kept for the lines of its end.
    void EnqueueCommand(std::uint64_t serial, const std::string& peer, std::string_view text);
    void DrainCommands(std::uint64_t serial);
    // Logs the commands dropped for a full backlog since the last such line, once
    // kDropLogIntervalMs have passed since it; until then a timer waits for that time.
    void ReportDroppedCommands(std::uint64_t serial);
    void ClearCommands(std::uint64_t serial);
    // Empties the backlog (commandLock_ held) and returns what it held.
    BacklogEnd TakeBacklogLocked();
    void LogBacklogEnd(const BacklogEnd& end);
    void EndSessionOnLoop(std::uint64_t serial);

    ISessionOwner* const owner_;
    CStatus* const settings_;
    CCmdTable* const commands_;
    CControlLoop* const loop_;

    CTolvaneTcpServer tcpServer_;
    platform::CQmUdpOutput dataOutput_;
    CBlacklistStore blacklist_;
    CLastConnectionsList lastConnections_;
    CPasswordGuard passwordGuard_;
    CHandshakePenalty handshakePenalty_;
    std::atomic<int> serverRunning_{0};
    std::atomic<int> startError_{0};
    mutable std::mutex startFailureLock_;
    std::string startFailure_;
    std::atomic<int> timerNineRunning_{0};
    std::atomic<std::uint64_t> nextSerial_{0};

    // Hand-shake bytes and the command collector of the admitted connection.
    std::mutex receiveLock_;
    std::uint8_t gathered_[kGatherBytes] = {};
    int gatheredCount_ = 0;
    int expectedLength_ = 0;    // from the deciphered header, 0 before 14 bytes
    bool gatherEnded_ = false;  // judged or refused: later bytes are ignored
    CCommandCollector collector_;

    // Admission.
    std::mutex sessionLock_;
    std::atomic<bool> clientConnected_{false};
    std::atomic<bool> handshakeDone_{false};
    std::atomic<std::uint64_t> currentSerial_{0};
    std::atomic<std::uint64_t> closingSerial_{0};  // being closed: its bytes are ignored
    Peer currentPeer_;
    int sessionSlot_ = -1;
    // Connections whose hand-shake was abandoned and that are still open, with their peers
    // (at most the pool's records).
    std::vector<std::pair<std::uint64_t, Peer>> abandoned_;
    std::uint64_t endingSerial_ = 0;  // the admitted connection whose end runs now

    // Commands waiting for their turn on the control loop.
    std::mutex commandLock_;
    std::deque<std::string> backlog_;
    std::uint64_t backlogSerial_ = 0;
    std::string backlogPeer_;  // the dotted address of backlogSerial_'s peer
    bool drainPending_ = false;
    CCommandBudget budget_;
    int droppedSinceLog_ = 0;
    std::int64_t lastDropLogMs_ = -kDropLogIntervalMs;
    bool dropLogArmed_ = false;  // the kDropLog timer of backlogSerial_ waits

    mutable std::mutex liveLock_;
    std::vector<Live> live_;

    // ---- Output role ----
    struct SpectrumLine {
        SpectrumLine(int kind, int points) : packet(kind, 2 * points), codec(points) {
            codec.ResetGain(CQmWaveletCodec::kServerGain);
        }
        std::mutex lock;  // the line's state: packet, codec, rate cap
        CDataFFTOverIp packet;
        CQmWaveletCodec codec;
        CLineRateCap cap;
    };
    void SendSpectrum(SpectrumLine& line, const double* spectrumDb, int count, double scale,
                      bool mainLine);
    // Takes the server mode from the settings for the caps.
    int ApplyServerMode();
    std::int64_t NowUs() const { return loop_->NowMs() * 1000; }

    std::unique_ptr<CSessionChain> chain_;
    std::atomic<ISessionDspState*> dspState_{nullptr};
    std::atomic<int> bandwidthIdx_{0};
    std::atomic<int> capsMode_{0};
    SpectrumLine mainLine_{SpectrumPacketHeader::kKindMain, kMainPoints};
    SpectrumLine secLine_{SpectrumPacketHeader::kKindSecondary, kSecPoints};
    CDataBudget dataBudget_;
    std::atomic<std::uint64_t> linesCoded_{0};
    std::atomic<std::uint64_t> linesCapped_{0};
};

}  // namespace server
