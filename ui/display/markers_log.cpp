#include "ui/display/markers_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/gui/boxes.h"
#include "ui/db/db_paths.h"
#include "ui/display/display2.h"

using namespace platform::gui;

CMarkersLog::CMarkersLog(std::filesystem::path folder, std::function<std::int64_t()> utcSeconds,
                         std::function<std::int64_t()> tickMs)
    : folder_(std::move(folder)), utcSeconds_(std::move(utcSeconds)), tickMs_(std::move(tickMs)) {
    if (!utcSeconds_) utcSeconds_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    if (!tickMs_)
        tickMs_ = [] {
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                 .count());
        };
}

CMarkersLog::~CMarkersLog() {
    if (file_ != nullptr) std::fclose(file_);
}

std::filesystem::path CMarkersLog::DefaultFolder() { return ui::DefaultDbPaths().dataFolder; }

int CMarkersLog::IntervalIndex(int mkrLogInterval) {
    return mkrLogInterval >= 0 && mkrLogInterval <= 5 ? mkrLogInterval : 3;
}

std::string CMarkersLog::Header(std::int64_t startSeconds, int intervalIdx, int units) {
    const std::time_t t = static_cast<std::time_t>(startSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char date[48], time[48], text[512];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::snprintf(text, sizeof text,
                  "# TOLVANE RECEIVER - MARKERS LOG FILE\n"
                  "# \n"
                  "# Creation date  : %s %s UTC\n"
                  "# Log interval   : %.1f s\n"
                  "# Frequency units: kHz\n"
                  "# Amplitude units: %s\n"
                  "# Data format    : UTC   Frequency Amplitude  Frequency Amplitude ...\n",
                  date, time, kIntervals[IntervalIndex(intervalIdx)], units == 1 ? "dBuV" : "dBm");
    return text;
}

bool CMarkersLog::OnMarkerLog(Wnd& window, const CStatus& settings) {
    if (file_ == nullptr) return Start(window, settings);
    Stop(window);
    return false;
}

bool CMarkersLog::Start(Wnd& window, const CStatus& settings) {
    if (ShowMessageBox(&window, "Save markers to file markers.log?", kCaption, BoxButtons::kOkCancel) != kIdOk)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);  // a failure shows as the open's
    file_ = std::fopen(Path().c_str(), "w");
    if (file_ == nullptr) {
        ShowMessageBox(&window, "Can't create file markers.log", kCaption, BoxButtons::kOk, BoxIcon::kError);
        return false;
    }
    startSeconds_ = utcSeconds_();
    startTickMs_ = tickMs_();
    const int idx = IntervalIndex(settings.MkrLogInterval);
    const std::string header = Header(startSeconds_, idx, settings.MkrUnits);
    std::fwrite(header.data(), 1, header.size(), file_);
    std::fflush(file_);
    window.SetTimer(kTimerId, static_cast<int>(kIntervals[idx] * 1000.0 + 0.5));
    return true;
}

void CMarkersLog::Tick(CDisplay2& display) {
    if (file_ == nullptr) return;
    display.WriteMarkersLog(file_, startSeconds_, tickMs_() - startTickMs_);
    // Each line reaches the file at once, so a crash or a pulled plug loses at most one tick.
    std::fflush(file_);
}

void CMarkersLog::Stop(Wnd& window) {
    window.KillTimer(kTimerId);
    std::fclose(file_);
    file_ = nullptr;
    ShowMessageBox(&window, "Markers saved to file markers.log", kCaption);
}
