#include "ui/display/markers_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

CMarkersLog::~CMarkersLog() { Close(); }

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

bool CMarkersLog::IsLogging() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return file_.IsOpen();
}

int CMarkersLog::Close() {
    const std::lock_guard<std::mutex> hold(lock_);
    return CloseFile();
}

bool CMarkersLog::OnMarkerLog(Wnd& window, const CStatus& settings) {
    if (!IsLogging()) return Start(window, settings);
    Stop(window);
    return false;
}

bool CMarkersLog::Start(Wnd& window, const CStatus& settings) {
    if (ShowMessageBox(&window, "Save markers to file markers.log?", kCaption, BoxButtons::kOkCancel) != kIdOk)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);  // a failure shows as the open's
    const int idx = IntervalIndex(settings.MkrLogInterval);
    std::string refused;  // the box's text when the file was not opened
    BoxIcon refusedIcon = BoxIcon::kWarning;
    int error = 0;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // Written anew, but only once this copy holds the file: another copy's lines stay whole.
        switch (file_.Open(Path())) {
            case platform::SingleWriterFile::OpenResult::kOpened:
                error = WriteHeader(idx, settings.MkrUnits);
                break;
            case platform::SingleWriterFile::OpenResult::kBusy: refused = kBusyText; break;
            case platform::SingleWriterFile::OpenResult::kFailed:
                refused = "Can't create file markers.log\n\n" + Path().string() + ": " + file_.LastError();
                refusedIcon = BoxIcon::kError;
                break;
        }
    }
    // The boxes come with the lock let go: the exit may run from their loops.
    if (!refused.empty()) {
        ShowMessageBox(&window, refused, kCaption, BoxButtons::kOk, refusedIcon);
        return false;
    }
    if (error != 0) {
        Fail(window, error);
        return false;
    }
    window.SetTimer(kTimerId, static_cast<int>(kIntervals[idx] * 1000.0 + 0.5));
    return true;
}

int CMarkersLog::WriteHeader(int intervalIdx, int units) {
    startSeconds_ = utcSeconds_();
    startTickMs_ = tickMs_();
    const std::string header = Header(startSeconds_, intervalIdx, units);
    wholeBytes_ = 0;
    std::FILE* file = file_.Stream();
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0)
        return errno;
    wholeBytes_ = header.size();
    return 0;
}

bool CMarkersLog::Tick(Wnd& window, CDisplay2& display) {
    int error = 0;
    bool swapped = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        std::FILE* file = file_.Stream();
        if (file == nullptr) return false;
        // Looked at before each line, so no line goes where the name no longer leads.
        swapped = !file_.IsAt(Path());
        if (!swapped) {
            // Each line reaches the file at once, so a crash or a pulled plug loses at most
            // one tick.
            const bool written =
                display.WriteMarkersLog(file, startSeconds_, tickMs_() - startTickMs_) &&
                std::fflush(file) == 0;
            const int writeError = errno;
            const long position = written ? std::ftell(file) : -1;
            if (position >= 0) {
                wholeBytes_ = static_cast<std::uintmax_t>(position);
                return true;
            }
            error = written ? errno : writeError;
        }
    }
    if (swapped) {
        Swapped(window);
    } else {
        Fail(window, error);
    }
    return false;
}

// A line the disk took only in part goes again: the file ends on a whole line. The cut comes
// before the unlock, when no other copy can have started writing the file anew.
int CMarkersLog::CloseFile() { return file_.IsOpen() ? file_.Close(wholeBytes_) : 0; }

void CMarkersLog::Fail(Wnd& window, int error) {
    window.KillTimer(kTimerId);
    Close();
    ShowMessageBox(&window, std::string(kWriteFailedText) + std::strerror(error) + kWriteFailedEnd, kCaption,
                   BoxButtons::kOk, BoxIcon::kError);
}

void CMarkersLog::Swapped(Wnd& window) {
    window.KillTimer(kTimerId);
    bool removed = false;
    std::filesystem::path where;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        where = file_.CurrentName(&removed);
        CloseFile();
    }
    std::string went;
    if (!where.empty()) {
        went = "The lines logged are in " + where.string() + ".";
    } else if (removed) {
        went = "The lines logged went to a file that no longer has a name: they are lost.";
    } else {
        went = "The lines logged went to a file that " + Path().string() + " no longer names.";
    }
    std::string text(kSwappedText);
    text.append("\n\n").append(went);
    ShowMessageBox(&window, text, kCaption, BoxButtons::kOk, BoxIcon::kWarning);
}

void CMarkersLog::Stop(Wnd& window) {
    // "Saved to file markers.log" only while that name holds the lines.
    bool swapped = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        swapped = file_.IsOpen() && !file_.IsAt(Path());
    }
    if (swapped) return Swapped(window);
    // Every line was flushed at its tick; a close that still fails has lost some of one.
    if (const int error = Close(); error != 0) return Fail(window, error);
    window.KillTimer(kTimerId);
    ShowMessageBox(&window, "Markers saved to file markers.log", kCaption);
}
