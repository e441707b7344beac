// Fuzz target: the server's hand-shake of an admitted connection (gathering the client's
// configuration, its header checks, the field checks and the password and time checks). The
// input is
//   byte 0   bit 0 set: the harness writes the session's stamp into the peer stamp (bytes
//            10-13), as a client that read the hello does; clear: the bytes stand as they are,
//            as a forger's; bits 1-7: where the bytes are cut into two receives (0: one);
//   the rest the client's message in plain, enciphered as one message with the session's
//            pair by the harness, so that the checks behind the cipher are reached.
// Then the clock passes the gathering limit and the refusal's close.
// Beyond "no crash", each input must give a session start exactly when the message is a
// whole configuration (kind 206, a length of 232 or 248 at which a receive ends, the
// session's stamp echoed) whose fields pass the field checks and whose UDP port is not 0;
// and one log line at most about the configuration's length or kind.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "primitives/cpu_features.h"
#include "server/client_config_check.h"
#include "server/fuzz/session_fuzz_rig.h"

namespace {

constexpr const char* kTarget = "session_handshake";

// The configuration is judged when a receive ends with its last byte; bytes in a later
// receive are the session's commands.
bool WholeGoodConfig(const std::vector<std::uint8_t>& plain, std::uint32_t stamp,
                     const std::vector<std::size_t>& receiveEnds) {
    if (plain.size() < session::kHeaderBytes) return false;
    const session::MessageHeader h = session::MessageHeader::Read(plain.data());
    if (h.peerStamp != stamp || h.kind != session::ClientConfigKind) return false;
    if (h.length != session::kClientConfigBytes && h.length != session::kLegacyClientConfigBytes) {
        return false;
    }
    if (std::find(receiveEnds.begin(), receiveEnds.end(), h.length) == receiveEnds.end()) {
        return false;
    }
    const session::ClientConfig config = session::ClientConfig::Read(plain.data());
    return !server::FindClientConfigFault(config) &&
           config.udpPort != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vspStartUp();
    sessionfuzz::Rig::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    sessionfuzz::Rig& rig = sessionfuzz::Rig::Get();
    rig.Begin();
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> plain(data + 1, data + size);
    if ((mode & 1) != 0 && plain.size() >= session::kHeaderBytes) {
        session::StoreU32(plain.data() + 10, rig.SessionStamp());
    }
    const std::vector<std::size_t> ends = rig.Receive(sessionfuzz::Rig::Encipher(plain), mode >> 1);
    const bool good = WholeGoodConfig(plain, rig.SessionStamp(), ends);
    rig.loop.Flush();
    rig.loop.AdvanceMs(server::CTolvaneOutOverIp::kGatherMs);
    rig.loop.AdvanceMs(server::CTolvaneOutOverIp::kRefusalCloseMs);

    const bool started = rig.session.HandshakeDone();
    if (started != good) sessionfuzz::Fail(kTarget, "session start does not follow the checks", good);
    if (rig.owner.Starts() != (good ? 1 : 0) || rig.owner.Configs() != rig.owner.Starts()) {
        sessionfuzz::Fail(kTarget, "session started on the loop a wrong number of times",
                          rig.owner.Starts());
    }
    const int lengthLines = rig.owner.Count("Client configuration has invalid length") +
                            rig.owner.Count("Client message has an invalid length") +
                            rig.owner.Count("Invalid Client configuration received");
    if (lengthLines > 1) sessionfuzz::Fail(kTarget, "refused more than once", lengthLines);
    rig.End();
    return 0;
}
