#pragma once

// The client's side of the session hand-shake: it reads the server's session messages as
// they arrive on the TCP receive thread, answers the hello with the ClientConfig and reports
// what happened. The network input owns one and feeds it every received chunk.
//
// TCP keeps no message boundaries, so the bytes are gathered into messages first: once 14
// bytes are there the header is deciphered (the key stream of a message depends only on its
// first 6 bytes, so a prefix deciphers alone) and bytes are gathered up to its length field,
// which must be 14, 22 or 114. A message that is still incomplete 2 s after its first byte
// is judged by what arrived, when the next bytes come or when the owner calls Expire;
// several messages in one chunk are taken one by one.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/net/session_messages.h"
#include "platform/net/tcp_client.h"

class CStatus;
class CTolvaneTcpClient;

// What the session reports, on the receive thread.
class ISessionReport {
public:
    virtual ~ISessionReport() = default;
    // One line of the network message list, in order.
    virtual void AddNetMessage(std::string_view text) = 0;
    // The hello's values for the main window: server mode, ADC clock, down-converter.
    virtual void ApplyServerConfig(const session::ServerHello& hello) = 0;
    // Ends the connect wait; the session runs when State() is 1 by then.
    virtual void ReleaseConnectWait() = 0;
};

class CSessionClient {
public:
    // A message still incomplete this long after its first byte is judged as it stands.
    static constexpr std::int64_t kGatherMs = 2000;

    // All three outlive the object. The link sends the ClientConfig and is disconnected on
    // a failure; status gives the configuration and takes the session fields.
    CSessionClient(CTolvaneTcpClient* link, CStatus* status, ISessionReport* report);

    // Before each connect: state 0, nothing gathered, no failure.
    void BeginConnect();

    // One received chunk; nowMs is a steady clock in milliseconds. Receive thread only.
    void OnReceived(const std::uint8_t* bytes, int count, std::int64_t nowMs);

    // Judges a message that has waited kGatherMs for its rest. Any thread but the receive
    // thread (the owner's connect wait or a timer); a failure then disconnects from here.
    void Expire(std::int64_t nowMs);

    // Sends the ClientConfig for this UDP port: 248 bytes, or 232 to a legacy server.
    // The result of the send, 1 or 0.
    int SendClientConfig(std::uint16_t udpPort);

    // 0 until the hello has been answered, then 1 for the rest of the connection.
    int State() const { return state_.load(); }
    // True once a message was refused and the connection given up.
    bool Failed() const { return failed_.load(); }
    // The hand-shake ended well: the hello was answered and no message was refused since.
    bool Running() const { return state_.load() == 1 && !failed_.load(); }
    // Bytes gathered of a message not yet complete.
    int PendingBytes() const { return pendingCount_.load(); }
    // The hello's protocol version, or 17 for a legacy server.
    int ProtocolVersion() const { return protocolVersion_.load(); }
    // Read only on the receive thread, or after it ended.
    const std::string& ServerNickname() const { return nickName_; }
    const std::string& WelcomeText() const { return welcome_; }

    // A steady clock for OnReceived.
    static std::int64_t SteadyNowMs();

    // The adapter for CQmTcpClient::SetCallbacks, user = the CSessionClient.
    static void OnTcpData(void* user, platform::CQmTcpClient* client, const std::uint8_t* bytes,
                          int count);

private:
    void JudgeIfStale(std::int64_t nowMs);
    void Append(const std::uint8_t* bytes, int count, std::int64_t nowMs);
    void TakeMessages(std::int64_t nowMs);
    void Judge(std::uint8_t* message, int count);
    void OnHello(const std::uint8_t* message);
    void OnReply(const std::uint8_t* message, int count);
    // Reports the failure; the caller then calls FinishFailure outside the lock.
    void Fail(std::string_view first, std::string_view second = {});
    void FinishFailure();

    CTolvaneTcpClient* link_;
    CStatus* status_;
    ISessionReport* report_;

    std::atomic<int> state_{0};
    std::atomic<bool> failed_{false};
    std::atomic<int> protocolVersion_{0};
    std::string nickName_;
    std::string welcome_;

    // Guards the gathered bytes and the judging of messages; never held while disconnecting,
    // because a disconnect from another thread waits for the receive thread.
    std::mutex lock_;
    bool disconnectDue_ = false;
    // Bytes of the message being gathered; never more than the largest message plus one
    // received chunk.
    std::uint8_t pending_[session::kHelloBytes + platform::CQmTcpClient::kReceiveSize] = {};
    std::atomic<int> pendingCount_{0};
    std::int64_t firstByteMs_ = 0;
};
