#pragma once

// What the server's window shows, without the window: the six status label texts, the log
// pane's lines (the log ring) and the About box's identity record. The core writes it from
// the control loop's thread (labels), any thread (log lines) and at start-up (identity); a
// view reads copies and repaints when told.
//
// The label texts come from the pure formatters below, so a view never formats anything
// itself.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/receiver/dsp_input.h"
#include "server/log_ring.h"

namespace server {

// ---- Label texts ----

// Tuned frequency (CenterFreq - FreqOffset, Hz): "%4d.%06d MHz" from 1 MHz up, else
// "%7d.%03d kHz". 999 999 Hz gives "    999.999 kHz", 1 000 000 Hz "   1.000000 MHz". A
// negative frequency keeps its sign on the whole part ("     -1.500 kHz").
std::string FormatFrequencyLabel(std::int64_t tunedHz);
// "AM", "SAM", "CW", "RTTY", "USB", "LSB", "FM", "DRM", "USR" by DemIdx 0..8; empty otherwise.
std::string FormatDemodulatorLabel(int demodulator);
// "125 kS/s", "250 kS/s", "500 kS/s", "1 MS/s", "2 MS/s" by rate index 0..4; empty otherwise.
std::string FormatSampleRateLabel(int rateIndex);
// UTC date "Sun 13-Dec-2026" ("%s %02d-%s-%04d").
std::string FormatDateLabel(std::time_t utcSeconds);
// UTC time "%02d:%02d:%02d".
std::string FormatTimeLabel(std::time_t utcSeconds);
// Bytes offered in one second as kbit/s, bytes x 8 / 1024 rounded: "%.0f kbps" (375 000
// bytes give "2930 kbps").
std::string FormatDataRateLabel(std::int64_t bytesPerSecond);

// ---- The About box's identity record ----

struct AboutIdentity {
    std::string softwareVersion;  // "v2.0a"
    std::string libraryVersion;   // the receiver library's version, "%hd.%hd" (high, low word)
    std::string hardwareVersion;  // "%d.%d" (EEPROM bytes 5 and 4), "Pre-production unit", or empty
    std::string serialNumber;     // "%05hd-%02hX%02hX-%02hX%02hX-%02hX%02hX", or empty
    bool intelProcessor = true;   // the processor-support flag: "Intel" / "Non Intel"
};

constexpr const char* kServerSoftwareVersion = "v2.0a";

// The receiver library's version word as "%hd.%hd" (0x3000A gives "3.10").
std::string FormatLibraryVersion(unsigned version);

// The record from the receiver's EEPROM identity block: a pre-production unit (bytes 4 and
// 5 both 0xFF) shows "Pre-production unit" and no serial; a present receiver its hardware
// version and serial (first 16-bit word, then bytes 11 down to 6); without a receiver both
// are empty.
AboutIdentity MakeAboutIdentity(const CDspInput::EepromBlock& eeprom, bool receiverPresent,
                                bool preProductionUnit, unsigned libraryVersion,
                                bool intelProcessor);

// ---- The model ----

enum class StatusLabel { kFrequency = 0, kDemodulator, kSampleRate, kDate, kTime, kDataRate };
constexpr int kStatusLabelCount = 6;

class CStatusModel {
public:
    // What changed, as bits of the listener's argument.
    static constexpr unsigned kLabelsChanged = 1;
    static constexpr unsigned kLogChanged = 2;
    static constexpr unsigned kIdentityChanged = 4;

    // Called on the thread that made the change, outside the model's data lock. A view that
    // paints on another thread must hand the call over there (a queued call) and read the
    // copies from there; it must not block.
    using Listener = std::function<void(unsigned changes)>;

    // The ring belongs to the server's log and outlives the model.
    explicit CStatusModel(const CLogRing& ring);

    CStatusModel(const CStatusModel&) = delete;
    CStatusModel& operator=(const CStatusModel&) = delete;

    // ---- For the view (any thread) ----
    // The six texts by StatusLabel; before their first update the window's placeholders
    // ("Date", "Time", "VCom").
    std::array<std::string, kStatusLabelCount> Labels() const;
    std::string Label(StatusLabel label) const;
    // The log pane's lines, oldest first (at most 160), and how many were ever added, so a
    // view can tell whether to repaint.
    std::vector<LogLine> LogLines() const { return ring_.Lines(); }
    std::uint64_t LogLinesAdded() const { return ring_.AddedCount(); }
    AboutIdentity Identity() const;

    // One listener (null: none). Once this returns the previous listener is not running and
    // will not be called again.
    void SetListener(Listener listener);

    // ---- For the core ----
    // Stores a text; the listener hears of it only when it differs from the old one.
    void SetLabel(StatusLabel label, std::string text);
    void SetIdentity(AboutIdentity identity);
    // A line was added to the ring.
    void NotifyLogChanged();

private:
    void Notify(unsigned changes);

    const CLogRing& ring_;
    mutable std::mutex lock_;  // labels_, identity_
    std::array<std::string, kStatusLabelCount> labels_;
    AboutIdentity identity_;
    std::mutex listenerLock_;  // held while the listener runs
    Listener listener_;
};

}  // namespace server
