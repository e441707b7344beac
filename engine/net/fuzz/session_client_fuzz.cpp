// Fuzz target: the client's reading of the server's session messages (CSessionClient:
// gathering, the hello, the replies). The input is
//   byte 0   how the stream is cut into receives: bit 0 set, all in one receive; else one
//            receive per message, each further cut in two at (bits 1-7) bytes when shorter;
//   the rest the server's messages in plain. The harness cuts them at their length fields
//            (a length no message has takes the rest) and enciphers each one with the
//            session's pair, as a server would, so that the checks behind the cipher are
//            reached.
// After the hello has been answered the client's stamp is set to a fixed value, so that a
// reply that echoes it (peerStamp 0x7E570001) is taken as the server's. At the end the clock
// passes the gathering limit, and a message still incomplete is judged.
// Beyond "no crash", each input must give
//   - a state of 0 or 1, and gathered bytes that never exceed the largest message plus one
//     receive;
//   - after a failure, nothing more judged: no later report;
//   - a nickname and welcome text within their fields, from an accepted hello only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/status.h"
#include "engine/net/packet_bytes.h"
#include "engine/net/session_cipher.h"
#include "engine/net/session_client.h"
#include "engine/net/session_messages.h"
#include "engine/net/tolvane_tcp_client.h"
#include "primitives/cpu_features.h"

namespace {

constexpr std::uint32_t kFixedClientStamp = 0x7E570001;

[[noreturn]] void Fail(const char* what, long detail) {
    std::fprintf(stderr, "session_client: %s [%ld]\n", what, detail);
    std::abort();
}

class CountingReport : public ISessionReport {
public:
    void AddNetMessage(std::string_view) override { ++reports; }
    void ApplyServerConfig(const session::ServerHello&) override { ++reports; }
    void ReleaseConnectWait() override { ++reports; }
    int reports = 0;
};

bool IsMessageLength(int n) {
    return n == session::kReplyBytes || n == session::kLongReplyBytes || n == session::kHelloBytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vspStartUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    static const SessionCipher cipher;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> body(data + 1, data + size);

    // The messages, enciphered one by one.
    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t at = 0; at < body.size();) {
        std::size_t n = body.size() - at;
        if (n >= session::kHeaderBytes) {
            const int length = packetbytes::LoadU16(body.data() + at + 8);
            if (IsMessageLength(length)) n = std::min(n, static_cast<std::size_t>(length));
        }
        std::vector<std::uint8_t> m(body.begin() + static_cast<long>(at),
                                    body.begin() + static_cast<long>(at + n));
        cipher.EncryptMessage(m.data(), m.size());
        messages.push_back(std::move(m));
        at += n;
    }

    CStatus status;
    status.ClientPort = 40000;
    CTolvaneTcpClient link;
    link.SetSessionRecord(&status);
    CountingReport report;
    CSessionClient session(&link, &status, &report);
    session.BeginConnect();

    std::int64_t nowMs = 1000;
    int reportsAtFailure = -1;
    const auto feed = [&](const std::uint8_t* bytes, std::size_t n) {
        if (n == 0) return;
        session.OnReceived(bytes, static_cast<int>(n), nowMs);
        if (session.State() == 1) status.clientStamp.store(kFixedClientStamp);
        if (session.State() != 0 && session.State() != 1) Fail("state", session.State());
        if (session.PendingBytes() < 0 ||
            session.PendingBytes() > session::kHelloBytes + platform::CQmTcpClient::kReceiveSize) {
            Fail("gathered too much", session.PendingBytes());
        }
        if (session.Failed()) {
            if (reportsAtFailure < 0) {
                reportsAtFailure = report.reports;
            } else if (report.reports != reportsAtFailure) {
                Fail("judged after a failure", report.reports);
            }
        }
        nowMs += 10;
    };
    if (mode & 1) {
        std::vector<std::uint8_t> all;
        for (const auto& m : messages) all.insert(all.end(), m.begin(), m.end());
        // A receive is never larger than the client's receive buffer.
        for (std::size_t at = 0; at < all.size(); at += platform::CQmTcpClient::kReceiveSize) {
            feed(all.data() + at,
                 std::min<std::size_t>(platform::CQmTcpClient::kReceiveSize, all.size() - at));
        }
    } else {
        const std::size_t cut = mode >> 1;
        for (const auto& m : messages) {
            const std::size_t first = cut > 0 && cut < m.size() ? cut : m.size();
            feed(m.data(), first);
            feed(m.data() + first, m.size() - first);
        }
    }
    nowMs += CSessionClient::kGatherMs;
    session.Expire(nowMs);
    if (session.Failed() && reportsAtFailure >= 0 && report.reports != reportsAtFailure) {
        Fail("judged after a failure", report.reports);
    }
    if (session.ServerNickname().size() > session::ServerHello::kNickNameBytes ||
        session.WelcomeText().size() > session::ServerHello::kWelcomeBytes) {
        Fail("text beyond its field", 0);
    }
    if (session.State() == 0 && !session.ServerNickname().empty()) Fail("nickname of no hello", 0);
    return 0;
}
