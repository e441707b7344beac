#pragma once
// The frequency scale of a plot's columns, shared by the bars and the grid they draw into the
// plot. Column W/2 shows the knob bin, whose frequency is the centre; one column is one bin of
// `step` units (kHz on the main display, Hz on the passband display).

#include <string>
#include <vector>

struct SlideTick {
    int column;        // bar (and plot) column
    bool labelled;     // every ticksPerLabel-th tick carries a label and a grid line
    double frequency;  // in the bar's unit
};

struct SlideScale {
    double centre = 0.0;     // frequency of the knob bin
    double step = 1.0;       // frequency per bin; 0 draws no scale
    int knob = 0;            // bin shown at column W/2
    double tickStep = 0.0;   // frequency between ticks
    int ticksPerLabel = 10;
    int width = 0;           // columns of the bar and of the plot

    // Recomputes the tick step and the ticks per label from step: ticks lie at least 5
    // columns apart, at a power of ten times 0.001 units, with a label every 10, 5 or 2 ticks.
    void UpdateTicks();

    // The ticks of the visible range, left to right; none when step is not above 0.
    std::vector<SlideTick> Ticks() const;
};

// The first column of a label `textWidth` wide centred on a tick at `column`, moved inwards
// as far as needed to lie whole within columns 0..width - 1 (at 0 when it is wider than that).
int LabelLeft(int column, int textWidth, int width);
// Columns kept free between a moved label and its neighbours.
inline constexpr int kLabelGap = 4;

// Label format states of the main bar by the label spacing h = ticks per label x tick step:
// 0 "%.0f", 1 "%.1f", 2 "%.3f" of the frequency modulo 100, 3 "%.3f" of it modulo 1000.
int MainLabelState(const SlideScale& s);
std::string MainLabelText(int state, double frequency);
// The passband bar's labels: "%.2f" below h = 0.1, "%.1f" below 1, "%.0f" otherwise.
std::string PassbandLabelText(const SlideScale& s, double frequency);
