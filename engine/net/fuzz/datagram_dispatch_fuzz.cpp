// Fuzz target: the client's dispatch of the server's datagrams (CAcqBoardOverIp::OnDatagram):
// audio through its check and decoder down the remote chain, spectrum lines through their
// check into the remote controller's decoders and buffers. The input is one datagram from the
// server's address and port. Once, before the first input, the network input runs the
// hand-shake with a scripted server on loopback, so that it streams as in a session; the
// connection stays open while the target runs.
// Beyond "no crash", each input must give
//   - its size added to the input's byte count (every datagram from the server counts);
//   - a level, overload and lock flag the audio header can say;
//   - finite samples at the chain's end, in whole blocks;
//   - spectrum buffers of finite values handed to the displays' callbacks.
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/control/status.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/net_client_window.h"
#include "engine/net/tests/session_script.h"
#include "engine/net/tolvane_dsp_over_ip.h"
#include "platform/net/tests/net_test_support.h"
#include "primitives/cpu_features.h"

namespace {

[[noreturn]] void Fail(const char* what, double detail) {
    std::fprintf(stderr, "datagram_dispatch: %s [%g]\n", what, detail);
    std::abort();
}

// The end of the chain: checks each block and lets it go.
class CheckingSink : public CDspConsumer {
public:
    CheckingSink() : CDspConsumer(kDspType64fc, 0, 64) {}
    void OnSampleRateChanged() override {}
    void Consume() override {
        CDspDataBuffer* in = GetInputBuffer();
        const int n = in->Rewind();
        const auto* x = static_cast<const Vsp64fc*>(in->AdvanceRead(n));
        for (int k = 0; k < n; ++k) {
            if (!std::isfinite(x[k].re) || !std::isfinite(x[k].im)) Fail("sample not finite", k);
        }
        in->Compact();
    }
    const char* GetName() const override { return "CheckingSink"; }
};

void CheckLine(const double* values, std::int32_t count, double scale, void*) {
    if (!(std::isfinite(scale) && scale > 0.0)) Fail("line scale not usable", scale);
    for (std::int32_t k = 0; k < count; ++k) {
        if (!std::isfinite(values[k])) Fail("spectrum value not finite", k);
    }
}

struct Client {
    CStatus status;
    CNullNetClientWindow window;
    CheckingSink sink;  // before the controller, which detaches its chain from it on the way out
    CAcqBoardOverIp input;
    CTolvaneDspOverIp dsp{&status};
    int listener = -1;
    int peer = -1;  // the server's side of the session, open while the target runs
    int serverPort = 0;

    bool Start() {
        listener = platform::testing::Listener();
        status.ServerLastPort = platform::testing::PortOf(listener);
        const int udp = platform::testing::UdpSocket();
        status.ClientPort = platform::testing::PortOf(udp);
        close(udp);
        status.NetConnTimeOut = 2;
        status.DemIdx = 0;
        status.DemBwIdx.fill(0);
        input.Init(&window, &status);
        dsp.BuildChain(&input);
        {
            CDspLockGuard hold(input.GetLock());
            dsp.GetOutput()->Connect(&sink);
        }
        dsp.SetMainFFTSize(1024, 1, CTolvaneDspOverIp::kMainPoints - 2);
        dsp.SetSecFFTSize(512, 1);
        dsp.SetMainSpectrumCallback(&CheckLine, nullptr);
        dsp.SetSecSpectrumCallback(&CheckLine, nullptr);
        input.SetDsp(&dsp);

        std::thread server([this] {
            peer = platform::testing::AcceptOne(listener);
            if (peer < 0) return;
            const sessiontest::Bytes hello = sessiontest::Hello();
            send(peer, hello.data(), hello.size(), MSG_NOSIGNAL);
            if (platform::testing::ReadBytes(peer, session::kClientConfigBytes).size() !=
                session::kClientConfigBytes) {
                return;
            }
            const sessiontest::Bytes reply =
                sessiontest::Message(session::ReplyAuthenticated, status.clientStamp.load());
            send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
        });
        const int started = input.Start("127.0.0.1");
        server.join();
        serverPort = status.ServerLastPort;
        return started == 1;
    }
};

Client* client = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vspStartUp();
    // Left to the end of the process: the session runs while the target runs.
    client = new Client;
    if (!client->Start()) {
        std::fprintf(stderr, "datagram_dispatch: the session with the scripted server failed\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65535) return 0;
    const int count = static_cast<int>(size);
    static const platform::Ipv4Endpoint sender{*platform::ParseDottedQuad("127.0.0.1"),
                                               client->serverPort};
    client->input.TakeByteCount();
    client->input.OnDatagram(data, count, sender);
    if (client->input.TakeByteCount() != count) Fail("datagram not counted", count);
    const double level = client->input.GetLevel();
    if (!(level <= 0.0 && level >= -255.0)) Fail("level out of range", level);
    const int overload = client->input.GetOverload();
    const int lock = client->input.GetDemodLock();
    if ((overload != 0 && overload != 1) || (lock != 0 && lock != 1)) Fail("flag not 0 or 1", 0);
    return 0;
}
