// The client's text commands: cut from the stream on the receive thread, applied in order on
// the control loop within the command budget, and the session's end there.

#include <vector>

#include "engine/control/tolvane_dsp.h"
#include "engine/net/cmd_args.h"
#include "engine/net/cmd_table.h"
#include "engine/receiver/dsp_input.h"
#include "server/acq_board.h"
#include "server/log_text.h"
#include "server/server_log.h"
#include "server/tolvane_out_over_ip.h"

namespace server {

namespace {

// A refused command as the log shows it. When the text names an object of the table, the
// object turned the id or the arguments down, and only the object number is shown; a text
// that names no object is shown whole.
std::string RefusedCommandText(std::string_view text, const CCmdTable* table) {
    const std::size_t cut = text.find('$');
    int object = 0;
    if (table == nullptr || cut == std::string_view::npos ||
        !cmdargs::ParseInt(text.substr(0, cut), object) || object < 0 ||
        object >= table->Count()) {
        return std::string(text);
    }
    return std::string(text.substr(0, cut));
}

std::string CommandsDropped(int count) {
    return std::to_string(count) + (count == 1 ? " command dropped" : " commands dropped");
}

}  // namespace

void CTolvaneOutOverIp::CollectCommands(std::uint64_t serial, const std::uint8_t* bytes,
                                        int count) {
    const CLogScope scope(PeerAddress(serial));
    std::vector<std::string> ended;
    std::vector<std::string> tooLong;
    {
        std::lock_guard<std::mutex> guard(receiveLock_);
        collector_.Feed(
            bytes, count, [&](std::string_view text) { ended.emplace_back(text); },
            [&](std::string_view text) { tooLong.emplace_back(text); });
    }
    for (const std::string& text : tooLong) Log("WARNING! cmd too long [" + LogText(text) + "]");
    for (const std::string& text : ended) EnqueueCommand(serial, text);
    // Commands dropped for a full backlog: one line after the receive, at most one a second;
    // what is left to report goes out when the backlog has drained.
    int dropped = 0;
    {
        std::lock_guard<std::mutex> guard(commandLock_);
        const std::int64_t now = loop_->NowMs();
        if (droppedSinceLog_ > 0 && now - lastDropLogMs_ >= kDropLogIntervalMs) {
            dropped = droppedSinceLog_;
            droppedSinceLog_ = 0;
            lastDropLogMs_ = now;
        }
    }
    if (dropped > 0)
        Log("WARNING! command backlog full, " + CommandsDropped(dropped));
}

void CTolvaneOutOverIp::EnqueueCommand(std::uint64_t serial, std::string_view text) {
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(commandLock_);
        if (backlogSerial_ != serial) {
            backlog_.clear();
            backlogSerial_ = serial;
            budget_.Reset();
            drainPending_ = false;
            droppedSinceLog_ = 0;
        }
        if (backlog_.size() >= kMaxCommandBacklog) {
            ++droppedSinceLog_;
        } else {
            backlog_.emplace_back(text);
            post = !drainPending_;
            drainPending_ = true;
        }
    }
    if (post) loop_->Post([this, serial] { DrainCommands(serial); });
}

void CTolvaneOutOverIp::DrainCommands(std::uint64_t serial) {
    // The commands' log lines, and whatever a command makes the controller log, are the
    // session's.
    const CLogScope scope(PeerAddress(serial));
    for (;;) {
        std::string text;
        bool drained = false;
        int dropped = 0;
        {
            std::lock_guard<std::mutex> guard(commandLock_);
            if (backlogSerial_ != serial) return;
            if (backlog_.empty()) {
                drainPending_ = false;
                drained = true;
                dropped = droppedSinceLog_;
                droppedSinceLog_ = 0;
            } else {
                const std::int64_t now = loop_->NowMs();
                std::int64_t retryAt = now;
                if (!budget_.TryTake(now, IsHeavyCommand(backlog_.front()), &retryAt)) {
                    loop_->SetOneShot(SessionTimerId(serial, TimerRole::kCommands), retryAt - now,
                                      [this, serial] { DrainCommands(serial); });
                    return;
                }
                text = std::move(backlog_.front());
                backlog_.pop_front();
            }
        }
        if (drained) {
            // What was dropped since the last line, so that the log accounts for every command.
            if (dropped > 0) Log("WARNING! " + CommandsDropped(dropped));
            return;
        }
        if (commands_ == nullptr || commands_->Dispatch(text) != 1) {
            Log("WARNING! unable to parse cmd [" + LogText(RefusedCommandText(text, commands_)) +
                "]");
        }
    }
}

void CTolvaneOutOverIp::ClearCommands(std::uint64_t serial) {
    std::lock_guard<std::mutex> guard(commandLock_);
    // The next session may have queued its first commands before this one's end ran.
    if (backlogSerial_ != serial) return;
    backlog_.clear();
    backlogSerial_ = 0;
    drainPending_ = false;
    budget_.Reset();
}

void CTolvaneOutOverIp::EndSessionOnLoop(std::uint64_t serial) {
    ClearCommands(serial);
    for (const TimerRole role : {TimerRole::kIdle, TimerRole::kGather, TimerRole::kCommands}) {
        loop_->KillTimer(SessionTimerId(serial, role));
    }
    owner_->KillTimer(kKeepAliveTimer);
    if (::CTolvaneDsp* dsp = GetDsp()) {
        dsp->SetStreamDelayEnable(0);
        // Between sessions the receiver rests at its highest attenuation, tuned to 0 Hz.
        StopAndPark(dsp->GetInput());
    }
}

}  // namespace server
