#pragma once

// The network input and the remote controller against a scripted server on loopback: the
// server accepts, sends its hello, reads the ClientConfig and answers with the reply a test
// chooses; then the test sends the datagrams it chooses from UDP sockets of its own (another
// loopback address or port plays the forger). The chain's output feeds a sink that keeps
// every sample; a recording window keeps the calls of the input and the controller.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/control/status.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/net_client_window.h"
#include "engine/net/packet_bytes.h"
#include "engine/net/tests/session_script.h"
#include "engine/net/tolvane_dsp_over_ip.h"
#include "platform/net/tests/net_test_support.h"
#include "testsupport/call_log.h"

namespace netrig {

using platform::testing::kWait;
using sessiontest::Bytes;

// Keeps the window calls; tests wait for messages and for the close.
class RecordingWindow : public CNetClientWindow {
public:
    CCallLog log;
    platform::testing::Watched<std::vector<std::string>> messages;
    std::atomic<int> disconnects{0};
    std::atomic<int> spanLabels{0};

    void AddNetMessage(std::string_view text) override {
        messages.Update([&](auto& m) { m.emplace_back(text); });
    }
    void ApplyServerConfig(const session::ServerHello& hello) override {
        log.Add("ApplyServerConfig", static_cast<int>(hello.serverMode));
    }
    void OnServerDisconnected() override { disconnects.fetch_add(1); }
    void SetAutoNotch(int on) override { log.Add("SetAutoNotch", on); }
    void SetCwPeak(int on) override { log.Add("SetCwPeak", on); }
    void EnableAudioDelay(int on) override { log.Add("EnableAudioDelay", on); }
    void UpdateSpanLabel() override { spanLabels.fetch_add(1); }
    bool HasMessage(const std::string& text) {
        return messages.WaitFor([&](const auto& m) {
            for (const auto& s : m) {
                if (s == text) return true;
            }
            return false;
        });
    }
};

// The end of the chain: keeps every sample that arrives (UDP receive thread).
class SampleSink : public CDspConsumer {
public:
    SampleSink() : CDspConsumer(kDspType64fc, 0, 64) {}
    void OnSampleRateChanged() override {}
    void Consume() override {
        CDspDataBuffer* in = GetInputBuffer();
        const int n = in->Rewind();
        const auto* x = static_cast<const Vsp64fc*>(in->AdvanceRead(n));
        std::vector<Vsp64fc> got(x, x + n);
        in->Compact();
        samples.Update([&](auto& s) { s.insert(s.end(), got.begin(), got.end()); });
    }
    const char* GetName() const override { return "SampleSink"; }
    bool WaitCount(std::size_t n) {
        return samples.WaitFor([&](const auto& s) { return s.size() >= n; });
    }
    platform::testing::Watched<std::vector<Vsp64fc>> samples;
};

// A UDP sender on a loopback address (127.0.0.x) and a free port.
class UdpSender {
public:
    explicit UdpSender(const char* address = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr(address);
        bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    ~UdpSender() { close(fd_); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;
    void SendTo(int port, const Bytes& b) const {
        const sockaddr_in to = platform::testing::Loopback(port);
        sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
};

// An audio datagram of `samples` (16-bit values; I/Q pairs for two channels, codes for
// ADPCM) for demodulator `mode` and bandwidth class `bw`.
inline Bytes Audio(const std::vector<int>& values, int coding, int channels, int mode, int bw,
                   int level = 40, int flags = 0) {
    AudioPacketHeader h;
    h.coding = static_cast<uint8_t>(coding);
    h.channels = static_cast<uint8_t>(channels);
    h.bitsPerSample = coding == AudioPacketHeader::kCodingAdpcm ? 4 : 16;
    h.modeBandwidth = static_cast<uint8_t>(mode << 4 | bw);
    h.flags = static_cast<uint8_t>(flags);
    h.level = static_cast<uint8_t>(level);
    Bytes payload;
    if (coding == AudioPacketHeader::kCodingAdpcm) {
        for (std::size_t k = 0; k < values.size(); k += 2) {
            payload.push_back(
                static_cast<uint8_t>((values[k] & 0x0F) | (values[k + 1] & 0x0F) << 4));
        }
    } else {
        for (int v : values) {
            payload.push_back(static_cast<uint8_t>(v & 0xFF));
            payload.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    Bytes b(AudioPacketHeader::kBytes + payload.size());
    h.length = static_cast<uint16_t>(b.size());
    h.Write(b.data());
    std::copy(payload.begin(), payload.end(), b.begin() + AudioPacketHeader::kBytes);
    return b;
}

// A spectrum datagram of `kind` carrying `record` at `scale`.
inline Bytes Spectrum(int kind, const std::vector<uint8_t>& record, float scale) {
    SpectrumPacketHeader h;
    h.packetKind = static_cast<uint8_t>(kind);
    h.scale = scale;
    Bytes b(SpectrumPacketHeader::kBytes + record.size());
    h.length = static_cast<uint16_t>(b.size());
    h.Write(b.data());
    std::copy(record.begin(), record.end(), b.begin() + SpectrumPacketHeader::kBytes);
    return b;
}

// The client side: settings, window, input, controller, command table and sink, and the
// scripted server's listening socket.
struct Rig {
    CStatus status;
    RecordingWindow window;
    SampleSink sink;  // before the controller, which detaches its chain from it on the way out
    CAcqBoardOverIp input;
    CTolvaneDspOverIp dsp{&status};
    CCmdTable table{&input};
    CCmdForAcqBoard board{&table, nullptr};
    CCmdForTolvaneDsp commands{&table, nullptr};
    int listener = -1;
    int peer = -1;  // the server's side of the session
    std::thread server;

    Rig() {
        listener = platform::testing::Listener();
        status.ServerLastPort = platform::testing::PortOf(listener);
        status.ClientPort = FreeUdpPort();
        status.NetConnTimeOut = 2;
        status.DemIdx = 0;
        status.DemBwIdx.fill(0);
        input.Init(&window, &status);
        input.SetCommandObject(&board);
        dsp.SetCommandObject(&commands);
        dsp.BuildChain(&input);
        CDspLockGuard hold(input.GetLock());
        dsp.GetOutput()->Connect(&sink);
    }
    ~Rig() {
        input.Stop();
        if (server.joinable()) server.join();
        if (peer >= 0) close(peer);
        close(listener);
    }

    static int FreeUdpPort() {
        const int fd = platform::testing::UdpSocket();
        const int port = platform::testing::PortOf(fd);
        close(fd);
        return port;
    }

    // Runs the hand-shake: hello, the ClientConfig read, then `replyKind` (0: none, the
    // server stays silent after the hello). Start's result.
    int StartSession(sessiontest::HelloFields hello = {},
                     int replyKind = session::ReplyAuthenticated) {
        server = std::thread([this, hello, replyKind] {
            peer = platform::testing::AcceptOne(listener);
            if (peer < 0) return;
            const Bytes h = sessiontest::Hello(hello);
            send(peer, h.data(), h.size(), MSG_NOSIGNAL);
            const std::size_t config = hello.protocolVersion == 32 ? 248 : 232;
            if (platform::testing::ReadBytes(peer, config).size() != config || replyKind == 0)
                return;
            const Bytes r = sessiontest::Message(replyKind, status.clientStamp.load(),
                                                 session::SessionReply::SizeOf(replyKind));
            send(peer, r.data(), r.size(), MSG_NOSIGNAL);
        });
        const int result = input.Start("127.0.0.1");
        server.join();
        return result;
    }

    // Audio samples that reach the sink.
    std::vector<Vsp64fc> Samples() { return sink.samples.Get(); }
};

}  // namespace netrig
