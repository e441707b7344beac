// Fuzz target: a running session's text commands, from the stream to the controller: the
// command collector, the backlog and budget on the control loop, CCmdTable::Dispatch and the
// handlers of both command objects, acting on a recording controller and input. The input is
//   byte 0   the size of the receives the stream comes in, less 1 (1 to 256 bytes);
//   the rest the stream of commands after an accepted hand-shake.
// The clock then moves on second by second until every command had its turn.
// Beyond "no crash", each input must give
//   - one "cmd too long" line for each command the collector cuts as too long;
//   - with no more commands than the backlog holds: none dropped, a "unable to parse cmd" line
//     for each command the table refuses, and the controller and input called exactly as the
//     same commands dispatched in order to a second table call a second controller;
//   - with more: refused and dropped commands together no more than the commands.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/cpu_features.h"
#include "server/fuzz/session_fuzz_rig.h"

namespace {

constexpr const char* kTarget = "session_commands";

// Commands counted in the log's lines about dropped ones.
int DroppedInLog(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& line : lines) {
        if (line.rfind("WARNING!", 0) != 0) continue;
        const auto at = line.find(" commands dropped");
        if (at == std::string::npos || at + 17 != line.size()) continue;
        const auto from = line.rfind(' ', at - 1);
        n += std::stoi(line.substr(from + 1, at - from - 1));
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vspStartUp();
    sessionfuzz::Rig::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    sessionfuzz::Rig& rig = sessionfuzz::Rig::Get();
    rig.Begin();
    rig.Receive(sessionfuzz::Rig::Encipher(rig.GoodConfig(true)));
    rig.loop.Flush();
    if (!rig.session.HandshakeDone()) sessionfuzz::Fail(kTarget, "hand-shake refused", 0);
    rig.controller.dsp.log.Clear();
    rig.controller.input.log.Clear();
    const int linesBefore = static_cast<int>(rig.owner.Lines().size());

    // What the collector makes of the stream.
    std::vector<std::string> commands;
    int tooLong = 0;
    server::CCommandCollector collector;
    collector.Feed(
        data + 1, static_cast<int>(size - 1),
        [&](std::string_view text) { commands.emplace_back(text); },
        [&](std::string_view) { ++tooLong; });

    const std::size_t step = static_cast<std::size_t>(data[0]) + 1;
    for (std::size_t at = 1; at < size; at += step) {
        const int n = static_cast<int>(std::min(step, size - at));
        rig.session.OnData(&rig.connection, data + at, n);
    }
    rig.loop.Flush();
    // What the backlog holds then has its turn within this many seconds: heavy commands take
    // the longest, two a second.
    const int waiting = static_cast<int>(
        std::min(commands.size(), server::CTolvaneOutOverIp::kMaxCommandBacklog));
    const int seconds = waiting / server::CCommandBudget::kHeavyPerSecond + 2;
    for (int s = 0; s < seconds; ++s) rig.loop.AdvanceMs(server::CCommandBudget::kWindowMs);

    const std::vector<std::string> all = rig.owner.Lines();
    const std::vector<std::string> lines(all.begin() + linesBefore, all.end());
    int refused = 0;
    int longLines = 0;
    for (const std::string& line : lines) {
        refused += line.rfind("WARNING! unable to parse cmd [", 0) == 0 ? 1 : 0;
        longLines += line.rfind("WARNING! cmd too long [", 0) == 0 ? 1 : 0;
    }
    const int dropped = DroppedInLog(lines);
    const int count = static_cast<int>(commands.size());
    if (longLines != tooLong) sessionfuzz::Fail(kTarget, "too-long lines", longLines);
    if (refused + dropped > count) sessionfuzz::Fail(kTarget, "more refused than sent", refused);
    const std::vector<std::string> dspCalls = rig.controller.dsp.log.Calls();
    const std::vector<std::string> inputCalls = rig.controller.input.log.Calls();
    rig.End();
    if (commands.size() > server::CTolvaneOutOverIp::kMaxCommandBacklog) return 0;

    if (dropped != 0) sessionfuzz::Fail(kTarget, "dropped within the backlog", dropped);
    sessionfuzz::Controller reference;
    int refusedByReference = 0;
    for (const std::string& text : commands) {
        refusedByReference += reference.table.Dispatch(text) != 1 ? 1 : 0;
    }
    if (refused != refusedByReference) sessionfuzz::Fail(kTarget, "refused lines", refused);
    if (dspCalls != reference.dsp.log.Calls() || inputCalls != reference.input.log.Calls()) {
        sessionfuzz::Fail(kTarget, "the controller was not called as the commands say", count);
    }
    return 0;
}
