#pragma once

// UDP receiver bound to a local port, with one receive thread that hands every datagram,
// together with its sender, to a callback. IPv4 only.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/net/ipv4.h"

namespace platform {

class CQmUdpInput {
public:
    // Runs on the receive thread for every datagram, also for one of 0 bytes. The sender is
    // the datagram's own, valid for the call.
    using DatagramCallback = void (*)(void* user, CQmUdpInput* input, const std::uint8_t* bytes,
                                      int count, const Ipv4Endpoint& sender);

    // pollUs: the longest the thread waits for a datagram before it looks at a stop request
    // again (a Stop from another thread wakes it at once); bufferSize: the largest datagram
    // taken (8192). A larger datagram is dropped whole, never delivered cut short.
    CQmUdpInput(int pollUs, int bufferSize);
    virtual ~CQmUdpInput();  // Stop

    CQmUdpInput(const CQmUdpInput&) = delete;
    CQmUdpInput& operator=(const CQmUdpInput&) = delete;

    // Binds the port (0: any free port, see LocalPort) on all local addresses, or on the
    // given dotted address, and starts the receive thread. 1 started; 0 failed (port held
    // elsewhere, bad address) or already running, in which case the running input is ended.
    int Start(int port, DatagramCallback onDatagram, void* user, const char* bindAddress = nullptr);

    // Ends the input. From any other thread it waits for the receive thread to end; from the
    // receive thread itself it only asks it to end.
    void Stop();

    // The port bound by the last Start, in host order.
    int LocalPort() const { return localPort_.load(); }
    bool Running() const { return socket_.load() != -1; }

private:
    void Receive();
    bool OnOwnThread() const;
    void RequestStop();  // sets the flag and wakes the receive thread

    const int pollMs_;
    const int wakeFd_;  // an event counter that Stop bumps to end the wait; -1 if none
    const int bufferSize_;
    std::atomic<int> socket_{-1};
    std::atomic<int> localPort_{0};
    std::atomic<bool> stopRequested_{false};
    DatagramCallback onDatagram_ = nullptr;
    void* user_ = nullptr;
    std::thread receiver_;
    std::mutex lifeLock_;  // serialises Start and Stop from other threads
};

}  // namespace platform
