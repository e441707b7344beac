#pragma once

// TCP client with one receive thread of its own: ConnectTo connects with a time-out and
// starts the thread, which hands every received chunk (up to 512 bytes, whatever the peer's
// message boundaries) to the data callback and, when the connection ends for any reason,
// calls the close callback exactly once. IPv4 only.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/ipv4.h"

namespace platform {

class CQmTcpClient {
public:
    using CloseCallback = void (*)(void* user, CQmTcpClient* client);
    using DataCallback = void (*)(void* user, CQmTcpClient* client, const std::uint8_t* bytes,
                                  int count);

    static constexpr int kReceiveSize = 512;  // bytes asked of one recv
    static constexpr int kPollMs = 50;        // a stop request is noticed within this
    static constexpr int kSendTimeoutMs = 1000;

    CQmTcpClient();
    // Disconnects and joins the receive thread. Never destroy a client from its own callback.
    virtual ~CQmTcpClient();

    CQmTcpClient(const CQmTcpClient&) = delete;
    CQmTcpClient& operator=(const CQmTcpClient&) = delete;

    // Set while no connection runs; both callbacks run on the receive thread.
    void SetCallbacks(void* user, CloseCallback onClose, DataCallback onData);

    // Connects to a dotted IPv4 address (name resolution is the caller's) and starts the
    // receive thread. 1 connected, 0 failed: already connected (the connection is left
    // alone), bad address, refused, or no answer within timeoutSeconds. A failure leaves no
    // socket open.
    int ConnectTo(const char* host, int port, int timeoutSeconds);

    // A ConnectTo under way on another thread gives up within kPollMs, leaving no socket, and
    // every later one fails at once: for a program's exit, which must not wait on the network.
    // Any thread.
    void RefuseConnects();

    // Ends the connection. From any other thread it waits until the receive thread has
    // called the close callback and ended. From the receive thread itself (a callback that
    // gives up on the session) it only asks the thread to end and returns at once; the close
    // callback follows when the current callback returns.
    void Disconnect();

    // Sends all count bytes, waiting at most 1 s for room. 1 sent, or the peer had reset the
    // connection (the receive thread reports the close); 0 not connected, no room within the
    // time or another error.
    int Send(const void* bytes, int count);

    // The address and port given to the last ConnectTo; kept after the close.
    std::string GetPeerAddress() const;
    int GetPeerPort() const;

    bool Connected() const { return socket_.load() != -1; }

private:
    void Receive();
    void OnClose();
    void OnData(int count, const std::uint8_t* bytes);
    bool OnOwnThread() const;

    std::atomic<int> socket_{-1};
    // Address (network order) in the high 32 bits and port in the low 16 bits, written by
    // ConnectTo and read by any thread.
    std::atomic<std::uint64_t> peer_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> refused_{false};
    void* user_ = nullptr;
    CloseCallback onClose_ = nullptr;
    DataCallback onData_ = nullptr;
    std::uint8_t receiveBuffer_[kReceiveSize + 2] = {};
    std::thread receiver_;
    std::mutex lifeLock_;  // serialises ConnectTo and Disconnect from other threads
    std::mutex sendLock_;  // keeps the socket open while a Send uses it
};

}  // namespace platform
