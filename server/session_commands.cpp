// The client's text commands: cut from the stream on the receive thread, applied in order on
// the control loop within the command budget, and the session's end there.

#include <utility>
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

// "12 commands dropped", "1 waiting command dropped".
std::string CommandsDropped(std::size_t count, const char* what = "") {
    return std::to_string(count) + " " + what +
           (count == 1 ? "command dropped" : "commands dropped");
}

}  // namespace

void CTolvaneOutOverIp::CollectCommands(std::uint64_t serial, const std::uint8_t* bytes,
                                        int count) {
    const std::string peer = PeerAddress(serial);
    const CLogScope scope(peer);
    std::vector<std::string> ended;
    std::vector<std::string> tooLong;
    {
        std::lock_guard<std::mutex> guard(receiveLock_);
        collector_.Feed(
            bytes, count, [&](std::string_view text) { ended.emplace_back(text); },
            [&](std::string_view text) { tooLong.emplace_back(text); });
    }
    for (const std::string& text : tooLong) Log("WARNING! cmd too long [" + LogText(text) + "]");
    for (const std::string& text : ended) EnqueueCommand(serial, peer, text);
    ReportDroppedCommands(serial);
}

void CTolvaneOutOverIp::EnqueueCommand(std::uint64_t serial, const std::string& peer,
                                       std::string_view text) {
    bool post = false;
    BacklogEnd previous;
    {
        std::lock_guard<std::mutex> guard(commandLock_);
        if (backlogSerial_ != serial) {
            // The session before this one whose end has not run yet: what its backlog held
            // is said now, as its end would have said it.
            if (backlogSerial_ != 0) {
                loop_->KillTimer(SessionTimerId(backlogSerial_, TimerRole::kDropLog));
                previous = TakeBacklogLocked();
            }
            backlogSerial_ = serial;
            backlogPeer_ = peer;
            budget_.Reset();
        }
        if (backlog_.size() >= kMaxCommandBacklog) {
            ++droppedSinceLog_;
        } else {
            backlog_.emplace_back(text);
            post = !drainPending_;
            drainPending_ = true;
        }
    }
    LogBacklogEnd(previous);
    if (post) loop_->Post([this, serial] { DrainCommands(serial); });
}

void CTolvaneOutOverIp::ReportDroppedCommands(std::uint64_t serial) {
    int dropped = 0;
    std::string peer;
    {
        std::lock_guard<std::mutex> guard(commandLock_);
        if (backlogSerial_ != serial || droppedSinceLog_ == 0 || dropLogArmed_) return;
        const std::int64_t now = loop_->NowMs();
        if (const std::int64_t waitMs = lastDropLogMs_ + kDropLogIntervalMs - now; waitMs > 0) {
            dropLogArmed_ = true;
            loop_->SetOneShot(SessionTimerId(serial, TimerRole::kDropLog), waitMs, [this, serial] {
                {
                    std::lock_guard<std::mutex> due(commandLock_);
                    if (backlogSerial_ != serial) return;
                    dropLogArmed_ = false;
                }
                ReportDroppedCommands(serial);
            });
            return;
        }
        dropped = std::exchange(droppedSinceLog_, 0);
        lastDropLogMs_ = now;
        peer = backlogPeer_;
    }
    const CLogScope scope(peer, CLogScope::Lines::kDroppedCommands);
    Log("WARNING! command backlog full, " + CommandsDropped(static_cast<std::size_t>(dropped)));
}

void CTolvaneOutOverIp::DrainCommands(std::uint64_t serial) {
    // The commands' log lines, and whatever a command makes the controller log, are the
    // session's, also when its connection has ended meanwhile.
    std::string peer;
    {
        std::lock_guard<std::mutex> guard(commandLock_);
        if (backlogSerial_ != serial) return;
        peer = backlogPeer_;
    }
    const CLogScope scope(peer);
    for (;;) {
        std::string text;
        {
            std::lock_guard<std::mutex> guard(commandLock_);
            if (backlogSerial_ != serial) return;
            if (backlog_.empty()) {
                drainPending_ = false;
                return;
            }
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
        if (commands_ == nullptr || commands_->Dispatch(text) != 1) {
            Log("WARNING! unable to parse cmd [" + LogText(RefusedCommandText(text, commands_)) +
                "]");
        }
    }
}

void CTolvaneOutOverIp::ClearCommands(std::uint64_t serial) {
    BacklogEnd end;
    {
        std::lock_guard<std::mutex> guard(commandLock_);
        // The next session may have queued its first commands before this one's end ran; it
        // has said what this one's backlog held then.
        if (backlogSerial_ != serial) return;
        end = TakeBacklogLocked();
    }
    LogBacklogEnd(end);
}

CTolvaneOutOverIp::BacklogEnd CTolvaneOutOverIp::TakeBacklogLocked() {
    BacklogEnd end{std::move(backlogPeer_), std::exchange(droppedSinceLog_, 0), backlog_.size()};
    backlog_.clear();
    backlogSerial_ = 0;
    backlogPeer_.clear();
    drainPending_ = false;
    dropLogArmed_ = false;
    budget_.Reset();
    return end;
}

void CTolvaneOutOverIp::LogBacklogEnd(const BacklogEnd& end) {
    if (end.dropped == 0 && end.waiting == 0) return;
    // Every command the session sent is accounted for: applied, refused, or counted here.
    const CLogScope scope(end.peer, CLogScope::Lines::kDroppedCommands);
    if (end.dropped > 0) {
        Log("WARNING! command backlog full, " +
            CommandsDropped(static_cast<std::size_t>(end.dropped)));
    }
    if (end.waiting > 0) Log("WARNING! session ended, " + CommandsDropped(end.waiting, "waiting "));
}

void CTolvaneOutOverIp::EndSessionOnLoop(std::uint64_t serial) {
    ClearCommands(serial);
    for (const TimerRole role : {TimerRole::kIdle, TimerRole::kGather, TimerRole::kCommands,
                                 TimerRole::kDropLog}) {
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
