#pragma once

// UDP sender to one destination that counts the bytes it was asked to send. Send never
// waits: it runs on the thread that pushes the DSP chain and on the spectrum workers, where
// a wait would stall the chain, so a datagram that finds the socket buffer full is dropped
// (counted as offered and as dropped). Any number of threads may send while another swaps
// the destination. IPv4 only.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

class CQmUdpOutput {
public:
    CQmUdpOutput();
    virtual ~CQmUdpOutput();  // closes the socket; no Send may still run

    CQmUdpOutput(const CQmUdpOutput&) = delete;
    CQmUdpOutput& operator=(const CQmUdpOutput&) = delete;

    // Opens the socket and, when a destination is given, sets it. 1 ready (also when
    // already open), 0 failed: no socket, or a destination that is no dotted IPv4 address.
    int Init(const char* destination, int port);

    // Aims at a dotted IPv4 address and port and clears the byte count. 1 set; 0 when the
    // text is no address or the port is out of range, and then nothing is sent until a valid
    // destination is set. `source` (network byte order, one of this host's addresses) is the
    // address the datagrams leave from, so that a peer that checks where they come from sees
    // the address it connected to; 0 leaves the choice to the routing table.
    int SetDestination(const char* destination, int port, std::uint32_t source = 0);

    // Offers one datagram. Before Init: 0, not counted. After it the length is counted
    // whether or not the datagram leaves; 1 sent, 0 dropped or failed.
    int Send(const void* bytes, int length);

    // Bytes offered since the last call, and datagrams dropped for a full socket buffer since
    // the last call; each clears its count.
    int TakeByteCount() { return byteCount_.exchange(0); }
    int TakeDropCount() { return dropCount_.exchange(0); }

private:
    std::atomic<int> socket_{-1};
    // Destination as one word, so that senders never see half of a swap: bit 48 set when
    // valid, the address (network order) in bits 16..47, the port in bits 0..15.
    std::atomic<std::uint64_t> destination_{0};
    // Set before the destination, so that the first datagram to a new peer already leaves
    // from its address.
    std::atomic<std::uint32_t> source_{0};
    std::atomic<int> byteCount_{0};
    std::atomic<int> dropCount_{0};
    std::mutex initLock_;
};

}  // namespace platform
