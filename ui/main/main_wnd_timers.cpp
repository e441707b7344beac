// CMainWnd: the periodic duties of its timers, all on the GUI thread: the S-meter, the status
// strips with the record bar, the free disk space and the AFC, the network data rate and
// keep-alive, the markers log and the waterfall's time labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/control/tolvane_dsp.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/dsp_recorder.h"
#include "ui/db/utc_time.h"
#include "ui/main/main_wnd.h"

namespace ui::mainwnd {

namespace {

constexpr int kWidestRate = 4;  // 2000 kS/s: 16-bit values
// Below this much free space (GBytes as the strip computes them) a recording stops.
constexpr double kMinFreeGBytes = 1.0;

std::int64_t SystemUtcNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Total free bytes of the volume (not only the part the user may fill).
std::optional<std::uint64_t> SystemFreeBytes(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(folder, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(info.free);
}

int RateKsps(int rateIndex) { return 125 << std::clamp(rateIndex, 0, kWidestRate); }

}  // namespace

void CMainWnd::SetTimerServices(TimerServices services) { timerServices_ = std::move(services); }

void CMainWnd::OnTimer(int id) {
    switch (id) {
        case kSMeterTimer: OnSMeterTimer(); break;
        case kStatusTimer: OnStatusTimer(); break;
        case kRateTimer: OnRateTimer(); break;
        case kKeepAliveTimer:
            if (status_.InputSource == kSourceNetwork && remoteDsp_ != nullptr) remoteDsp_->KeepAlive();
            break;
        case CMarkersLog::kTimerId:
            if (display_.IsCreated() && !MarkersLog().Tick(*this, display_)) Check(1112)->SetCheck(false);
            break;
        case kTimeLabelTimer:
            if (display_.IsCreated()) display_.UpdateTimeLabels();
            break;
        default: break;
    }
}

void CMainWnd::OnSMeterTimer() {
    // The chain keeps the level of the last samples it was given: after a recording has ended
    // by itself, or while the receiver delivers nothing, that would stay lit while nothing is
    // measured. The meter reads no signal instead, as before its first reading, until samples
    // come again.
    CDspInput* input = Input();
    const bool playbackEnded = status_.InputSource == kSourceWav && status_.Playing == 0 &&
                               input != nullptr && input->GetPlaybackEnded() != 0;
    if (playbackEnded || ReceivesNothing()) {
        sMeter_.SetLevel(0, 0, CSMeterView::kNoSignalDbm);
        return;
    }
    if (dsp_ != nullptr) dsp_->UpdateSMeter();
}

void CMainWnd::OnRateTimer() {
    if (status_.InputSource != kSourceNetwork) return;
    std::int64_t bytes = 0;
    if (timerServices_.takeNetworkBytes) {
        bytes = timerServices_.takeNetworkBytes();
    } else if (auto* input = dynamic_cast<CAcqBoardOverIp*>(remoteDsp_ != nullptr ? remoteDsp_->GetInput() : nullptr)) {
        bytes = input->TakeByteCount();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.0f kbps", static_cast<double>(bytes) * 8.0 / 1024.0);
    Label("VCom")->SetText(text);
}

void CMainWnd::OnStatusTimer() {
    const std::int64_t now = timerServices_.utcNow ? timerServices_.utcNow() : SystemUtcNow();
    std::int64_t shown = now;
    std::string fileText;
    CDspInput* input = Input();
    if (status_.Recording != 0 && dsp_ != nullptr) {
        // 1. The file written, the space left on its volume, the bytes written.
        const auto freeBytes = timerServices_.freeBytes ? timerServices_.freeBytes(dsp_->GetRecordFolder())
                                                        : SystemFreeBytes(dsp_->GetRecordFolder());
        fileText = dsp_->GetRecordFileName().filename().string();
        double gbytes = 0.0;
        if (freeBytes) {
            // Whole megabytes, shown as thousands.
            gbytes = static_cast<double>(*freeBytes >> 20) * 0.001;
            char text[512];
            std::snprintf(text, sizeof text, "%s - %.2f GBytes free ", fileText.c_str(), gbytes);
            fileText = text;
        }
        recBar_.SetPosition(dsp_->GetRecordedBytes());
        if (freeBytes && gbytes < kMinFreeGBytes) {
            const std::string folder = dsp_->GetRecordFolder().string();
            ShowTransport(true, false, false);
            StopRecordAndPlay();
            // Said as the recorder says its own failures, once the window has stopped.
            notifier_.Notify(CDspRecorder::kCaption,
                             "The recording has stopped: only " + std::to_string(*freeBytes >> 20) +
                                 " MB are free on the volume that holds \"" + folder +
                                 "\", and a recording stops when less than 1 GB is free.");
        }
    } else if ((status_.PlaybackOpen != 0 || status_.Playing != 0) && input != nullptr) {
        // 2. The file played, its part of a split series, the position and the time it
        // was recorded at. The length changes with the part, and when another program cuts
        // the part played.
        fileText = input->GetPlaybackFileName().filename().string();
        const int r = std::clamp(status_.DdcSamplingRateIdx, 0, kWidestRate);
        const bool partChanged = input->GetPlaybackFileChanged() != 0;
        const auto length = static_cast<std::uint64_t>(std::max<std::int64_t>(0, input->GetPlaybackLength()));
        if (partChanged || length != recBar_.Length()) {
            recBar_.SetLength(length);
            recBar_.SetTimes(static_cast<std::time_t>(status_.PlaybackStartTime), RateKsps(r), r == kWidestRate ? 2 : 3);
        }
        if (partChanged) input->SetPlaybackFileChanged(0);
        const std::int64_t position = std::max<std::int64_t>(0, input->GetPlaybackPosition());
        recBar_.SetPosition(static_cast<std::uint64_t>(position));
        // I and Q of 2 or 3 bytes each per sample pair.
        const std::int64_t bytesPerSecond = (r == kWidestRate ? 4 : 6) * static_cast<std::int64_t>(RateKsps(r)) * 1000;
        shown = status_.PlaybackStartTime + position / bytesPerSecond;
        if (status_.Playing != 0) memList_.UpdateClock(shown);
    } else {
        // 3. A receiver that delivers nothing says so here, where a recording would show.
        recBar_.SetPosition(0);
        if (ReceivesNothing()) fileText = kNoSamplesStripText;
    }
    // 4.
    Label("File")->SetText(fileText);
    // 5. The AFC moves the offset by whole hertz; the fraction waits for the next tick.
    if (status_.AFCEnable == 1 && dsp_ != nullptr) {
        const double d = dsp_->GetAfcFrequency() * 1000.0 + afcRemainder_;
        afcRemainder_ = d;
        const double e = std::trunc(d);
        if (e != 0.0) {
            afcRemainder_ = d - e;
            // The offset, the controller's offset and the readout.
            SetFrequencyOffset(status_.FreqOffset - static_cast<int>(e));
            if (display_.IsCreated()) {
                display_.UpdateScale();
                display_.UpdateFilterMarks();
            }
        }
    }
    // 6.
    const UtcTime t = BreakDownUtc(shown);
    char date[32];
    std::snprintf(date, sizeof date, "%s %02d-%s-%04d", WeekdayName(t.weekday), t.day, MonthName(t.month), t.year);
    Label("Date")->SetText(date);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    Label("Time")->SetText(time);
}

}  // namespace ui::mainwnd
