#pragma once
// CMarkersLog: the markers log that the main window's "MkrLog" button (1112) starts and stops
// and its timer 7 feeds: the file "markers.log" in the user's data folder, written anew at
// each start with seven header lines, then one line of the main display's markers per tick.
// One copy of the program at a time writes it: the file is locked from the start to the stop,
// and another copy's start is refused with a box before it has touched the file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "engine/control/status.h"
#include "platform/gui/wnd.h"
#include "platform/single_writer_file.h"

class CDisplay2;

class CMarkersLog {
public:
    static constexpr int kTimerId = 7;
    static constexpr const char* kFileName = "markers.log";
    static constexpr const char* kCaption = "Markers Log";
    // A write that failed: this, the system's reason, then kWriteFailedEnd.
    static constexpr const char* kWriteFailedText = "Can't write file markers.log: ";
    static constexpr const char* kWriteFailedEnd =
        ". Logging stopped; the file keeps the lines written before.";
    // The name no longer names the file being written (another file, a FIFO or a folder put
    // there, or none): this, a blank line, then where the lines went.
    static constexpr const char* kSwappedText =
        "Logging stopped: markers.log was replaced or removed while logging.";
    // A start while another copy of the program writes the file.
    static constexpr const char* kBusyText =
        "Another copy of the program is logging markers to markers.log. Logging not started: "
        "stop that copy's log first.";
    // Seconds between lines by MkrLogInterval 0..5.
    static constexpr double kIntervals[] = {0.1, 0.2, 0.5, 1.0, 2.0, 5.0};

    // folder: where "markers.log" goes; clocks: UTC seconds since 1970 and a millisecond tick
    // (the system's when empty).
    explicit CMarkersLog(std::filesystem::path folder, std::function<std::int64_t()> utcSeconds = {},
                         std::function<std::int64_t()> tickMs = {});
    ~CMarkersLog();
    CMarkersLog(const CMarkersLog&) = delete;
    CMarkersLog& operator=(const CMarkersLog&) = delete;

    // The button: asks, then starts (timer 7 on window at the interval), or stops. Returns
    // whether it is logging afterwards (the button's check state).
    bool OnMarkerLog(platform::gui::Wnd& window, const CStatus& settings);
    // Timer 7: one line of display's markers. A line the disk refuses (full, or at the
    // file-size limit) stops the logging: the file is cut back to its last whole line and a
    // box on window says why. So does a name that no longer names the file being written: the
    // box then says where the lines went. Returns whether it is still logging.
    bool Tick(platform::gui::Wnd& window, CDisplay2& display);
    bool IsLogging() const;
    // The program's exit: closes the file as a stop does, without its box. 0, or errno when
    // the close failed to write what was left. From any thread: the exit's last resort may
    // close the log on its own while the window thread is held (or comes to a tick).
    int Close();

    // The seven header lines for a start at startSeconds (UTC).
    static std::string Header(std::int64_t startSeconds, int intervalIdx, int units);
    static int IntervalIndex(int mkrLogInterval);
    // The user's data folder ($XDG_DATA_HOME/tolvane).
    static std::filesystem::path DefaultFolder();
    std::filesystem::path Path() const { return folder_ / kFileName; }

private:
    bool Start(platform::gui::Wnd& window, const CStatus& settings);
    // The header of a log just opened, under lock_: 0, or errno when it was not written.
    int WriteHeader(int intervalIdx, int units);
    void Stop(platform::gui::Wnd& window);
    // Ends the logging after a write failed with errno `error`, keeping the whole lines.
    void Fail(platform::gui::Wnd& window, int error);
    // Ends the logging once the name no longer names the file: the lines stay where they
    // went, and the box says where that is. Another copy may write a new file under the name
    // meanwhile; this one never opens the name again.
    void Swapped(platform::gui::Wnd& window);
    // Closes the file cut back to its whole lines, then unlocks it: 0, or errno when the
    // close failed to write what was left. Under lock_.
    int CloseFile();

    std::filesystem::path folder_;
    std::function<std::int64_t()> utcSeconds_;
    std::function<std::int64_t()> tickMs_;
    // Held by whatever touches the file or the fields below; never while a box is up.
    mutable std::mutex lock_;
    platform::SingleWriterFile file_;
    // Bytes of the file that hold whole lines, all on the disk.
    std::uintmax_t wholeBytes_ = 0;
    std::int64_t startSeconds_ = 0;
    std::int64_t startTickMs_ = 0;
};
