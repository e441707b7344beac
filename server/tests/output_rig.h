// The session output on loopback: a session object with its session chain behind a chain
// head that stands in for the DSP controller's output, a UDP socket as the client's data
// port, and the client's decoding of what arrives there.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/dsp/filters/sin_cos_table.h"
#include "engine/dsp/framework/tests/dsp_test_blocks.h"
#include "engine/net/adpcm_g727.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/packet_bytes.h"
#include "server/session_dsp_state.h"
#include "server/tests/session_rig.h"

namespace output_rig {

// The client's data port: a UDP socket on 127.0.0.1 with room for seconds of datagrams.
class ClientPort {
public:
    ClientPort() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int size = 8 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~ClientPort() { close(fd_); }
    ClientPort(const ClientPort&) = delete;
    ClientPort& operator=(const ClientPort&) = delete;

    std::uint16_t Port() const { return port_; }

    // Appends what has arrived to `datagrams`, waiting up to waitMs for the first one.
    void Drain(int waitMs = 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1) return;
        for (;;) {
            std::uint8_t buffer[65536];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) return;
            datagrams.emplace_back(buffer, buffer + got);
        }
    }
    // Drains until `count` datagrams are in, or a wait of 10 s passes without one.
    bool WaitFor(std::size_t count) {
        while (datagrams.size() < count) {
            const std::size_t before = datagrams.size();
            Drain(10000);
            if (datagrams.size() == before) return false;
        }
        return true;
    }

    std::vector<std::vector<std::uint8_t>> datagrams;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

inline int KindOf(const std::vector<std::uint8_t>& d) { return d.empty() ? -1 : d[0]; }

// The client's audio decoding: checks each datagram as its network input does and keeps the
// real part of every sample (ADPCM low nibble first, values read as v x 2^-13).
class AudioDecoder {
public:
    bool Decode(const std::vector<std::uint8_t>& datagram) {
        const int frames = packet_.Parse(datagram.data(), static_cast<int>(datagram.size()));
        if (frames <= 0) return false;
        const AudioPacketHeader h = packet_.GetAudioHeader();
        const std::uint8_t* p = packet_.GetPayload();
        for (int k = 0; k < frames; ++k) {
            if (h.coding == AudioPacketHeader::kCodingAdpcm) {
                const std::uint8_t byte = p[k / 2];
                real.push_back(
                    AudioSampleFromWire(decoder_.Decode(k % 2 == 0 ? byte & 15 : byte >> 4)));
            } else {
                real.push_back(AudioSampleFromWire(packetbytes::LoadI16(p + 2 * h.channels * k)));
            }
        }
        return true;
    }

    std::vector<double> real;

private:
    CDataAudioOverIp packet_;
    CQmAdpcmG727Decoder decoder_;
};

// A controller that also reports the session state the output reads.
class StateDsp : public CFakeTolvaneDsp, public server::ISessionDspState {
public:
    int GetMainSpectrumZoom() const override { return zoom.load(); }
    bool GetSmeterOverload() const override { return overload.load(); }
    bool GetSmeterLock() const override { return lock.load(); }
    std::atomic<int> zoom{0};
    std::atomic<bool> overload{false};
    std::atomic<bool> lock{false};
};

// The session rig with the chain built behind `head` (block 512, at `rateKHz`).
struct OutputRig {
    explicit OutputRig(int serverMode = 0) {
        rig.settings.ServerMode = serverMode;
        EXPECT_EQ(rig.session->BuildSessionChain(table, &head), 1);
        rig.session->AttachDsp(&dsp);
    }

    // Connects and completes the hand-shake with the client's data port as its UDP port.
    void StartSession() {
        auto config = session_rig::TestClient::DefaultConfig(client.Port());
        rig.Begin(tcp, config);
        const int kind = tcp.ReadReply().header.kind;
        EXPECT_TRUE(kind == session::ReplyAuthenticated || kind == session::ReplyUnauthenticated)
            << kind;
        rig.loop.Flush();
        ASSERT_TRUE(rig.session->HandshakeDone());
    }

    // Pushes `seconds` of a complex tone at the controller's output rate, continuing its phase.
    void PushTone(double rateKHz, double hz, double amplitude, double seconds) {
        if (head.GetSampleRate() != rateKHz) head.SetSampleRate(rateKHz);
        const auto count = static_cast<std::size_t>(seconds * rateKHz * 1000.0 + 0.5);
        std::vector<Vsp64fc> x(count);
        for (auto& v : x) {
            const double w = 2.0 * 3.14159265358979323846 * hz * static_cast<double>(pushed_++) /
                             (rateKHz * 1000.0);
            v = {amplitude * std::cos(w), amplitude * std::sin(w)};
        }
        head.Push(x);
    }

    // The controller outlives the session, whose end runs on the control loop and calls it.
    CSinCosTable table;
    dsptest::Head head{512};
    StateDsp dsp;
    session_rig::Rig rig;
    ClientPort client;
    session_rig::TestClient tcp;

private:
    std::uint64_t pushed_ = 0;
};

}  // namespace output_rig
