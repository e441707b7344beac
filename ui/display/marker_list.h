#pragma once
// MarkerList: the spectrum markers of a display (up to 8), each set at a plot column and
// measured on every spectrum, with the texts of its readout and of the markers log.
//
// Threads: the display changes and measures the list only while holding its plot's lock.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class MarkerList {
public:
    static constexpr int kMaxMarkers = 8;
    // Marker states besides a plot row (0 or more).
    static constexpr int kNotMeasured = -1;
    static constexpr int kWaterfallTop = -2;     // waterfall shown: glyph at the top edge
    static constexpr int kWaterfallBottom = -3;  // waterfall shown reversed: at the bottom edge
    // dBuV = dBm + 107 (50-ohm input).
    static constexpr double kDbuvOffset = 107.0;

    // Count to 0; the delta flag stays.
    void Clear() { count_ = 0; }
    // A new marker at column, not yet measured (frequency -1 kHz, level 0 dB); false and no
    // change when 8 exist.
    bool Add(int column);
    // 1: readouts of markers 2..8 are relative to marker 1.
    void SetDelta(int flag) { delta_ = flag; }
    int Delta() const { return delta_; }
    int Count() const { return count_; }
    int Column(int i) const { return column_[static_cast<size_t>(i)]; }
    int State(int i) const { return state_[static_cast<size_t>(i)]; }
    double Frequency(int i) const { return frequency_[static_cast<size_t>(i)]; }
    double Level(int i) const { return level_[static_cast<size_t>(i)]; }
    // frequency in kHz, level in dB (differences to marker 1 in delta mode).
    void SetMeasurement(int i, int state, double frequency, double level);
    // Every marker (or marker i) back to not measured, at its column: no glyph, readout or log
    // value until a spectrum measures it again.
    void MarkUnmeasured();
    void MarkUnmeasured(int i) { SetMeasurement(i, kNotMeasured, -1.0, 0.0); }

    // The readout's two lines per measured marker, in order: "Mkr%d  : ..kHz" then the level
    // in dBm or dBuV (units 1), or "Mkr%d-1: ..kHz" and dB for markers 2..8 in delta mode.
    std::vector<std::string> ReadoutLines(int units) const;

    // One markers-log line: the UTC time of startSeconds + elapsedMs as "hh:mm:ss.mmm   ",
    // then "frequency level " of every measured marker (level + 107 with units 1), then "\n".
    std::string LogLine(std::int64_t startSeconds, std::int64_t elapsedMs, int units) const;
    // Appends LogLine to file; false when it could not be written.
    bool WriteLogLine(std::FILE* file, std::int64_t startSeconds, std::int64_t elapsedMs, int units) const;

private:
    int count_ = 0;
    int delta_ = 0;
    std::array<int, kMaxMarkers> column_{};
    std::array<int, kMaxMarkers> state_{};
    std::array<double, kMaxMarkers> frequency_{};
    std::array<double, kMaxMarkers> level_{};
};
