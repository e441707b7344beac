/*
 * Keeps up to eight markers in fixed arrays indexed by marker, grown by Add and updated by
 * SetMeasurement on each spectrum. It also turns the measured markers into readout text and
 * markers-log lines. Both text builders skip any marker whose state is kNotMeasured, so such a
 * marker has neither readout lines nor log columns until it is measured again; MarkUnmeasured puts
 * markers back in that state.
 */
#include "ui/display/marker_list.h"

#include <cassert>
#include <ctime>

bool MarkerList::Add(int column) {
    if (count_ >= kMaxMarkers) return false;
    // Post-increment: the new marker takes slot count_ before the count grows, so the third marker
    // lands at index 2 and count_ becomes 3.
    const auto i = static_cast<size_t>(count_++);
    column_[i] = column;
    state_[i] = kNotMeasured;
    frequency_[i] = -1.0;
    level_[i] = 0.0;
    return true;
}

void MarkerList::SetMeasurement(int i, int state, double frequency, double level) {
    // The bound checked is kMaxMarkers rather than count_.
    assert(i >= 0 && i < kMaxMarkers);
    const auto k = static_cast<size_t>(i);
    state_[k] = state;
    frequency_[k] = frequency;
    level_[k] = level;
}

void MarkerList::MarkUnmeasured() {
    for (int i = 0; i < count_; ++i) MarkUnmeasured(i);
}

std::vector<std::string> MarkerList::ReadoutLines(int units) const {
    std::vector<std::string> lines;
    char text[96];
    for (int i = 0; i < count_; ++i) {
        if (State(i) == kNotMeasured) continue;
        // Readout numbers are 1-based: index 0 prints as Mkr1.
        const int k = i + 1;
        // Marker 1 always reads absolute because the others are measured against it; only k >= 2
        // in delta mode gets the "Mkr k-1" label and a plain dB difference.
        if (delta_ != 0 && k >= 2) {
            std::snprintf(text, sizeof text, "Mkr%d-1: %-10.3fkHz", k, Frequency(i));
            lines.emplace_back(text);
            std::snprintf(text, sizeof text, "        %-10.1fdB", Level(i));
        } else {
            std::snprintf(text, sizeof text, "Mkr%d  : %-10.3fkHz", k, Frequency(i));
            lines.emplace_back(text);
            // Units 1 shows dBuV by adding 107 dB, so -80 dBm prints as 27.0dBuV; any other units
            // value prints dBm.
            if (units == 1) std::snprintf(text, sizeof text, "        %-10.1fdBuV", Level(i) + kDbuvOffset);
            else std::snprintf(text, sizeof text, "        %-10.1fdBm", Level(i));
        }
        // One push serves the level line of both branches, so each measured marker yields exactly
        // two lines.
        lines.emplace_back(text);
    }
    return lines;
}

std::string MarkerList::LogLine(std::int64_t startSeconds, std::int64_t elapsedMs, int units) const {
    // Whole seconds are startSeconds plus elapsedMs / 1000, and the remainder becomes the
    // millisecond field: elapsedMs 61250 gives start + 61 s and ".250".
    const std::time_t t = static_cast<std::time_t>(startSeconds + elapsedMs / 1000);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d   ", utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(elapsedMs % 1000));
    std::string line = text;
    for (int i = 0; i < count_; ++i) {
        if (State(i) == kNotMeasured) continue;
        // Unlike the readout, the log adds the dBuV offset whatever the delta flag is.
        const double level = Level(i) + (units == 1 ? kDbuvOffset : 0.0);
        std::snprintf(text, sizeof text, "%-11.3f %-11.2f ", Frequency(i), level);
        line += text;
    }
    line += '\n';
    return line;
}

bool MarkerList::WriteLogLine(std::FILE* file, std::int64_t startSeconds, std::int64_t elapsedMs,
                              int units) const {
    const std::string line = LogLine(startSeconds, elapsedMs, units);
    // True only when fwrite took every byte; nothing is flushed here.
    return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}
