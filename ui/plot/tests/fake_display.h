/*
 * Each plot callback is stored as its name, the flags and x,y, and each slide callback as begin,
 * slide or end with the knob and flags, all appended in call order so a test can compare the whole
 * sequence in one check. SetPlotPainted only adds its argument to an atomic counter, which any
 * thread can read.
 */
#pragma once
// A display that records every call of its plot and bar as one line of text.

#include <atomic>
#include <string>
#include <vector>

#include "ui/plot/plot_display.h"

class FakeDisplay : public PlotDisplay2 {
public:
    std::vector<std::string> calls;  // GUI thread only
    std::atomic<int> painted{0};

    void OnPlotDragStart(unsigned f, int x, int y) override { Add("drag", f, x, y); }
    void OnPlotLButtonUp(unsigned f, int x, int y) override { Add("lup", f, x, y); }
    void OnPlotDoubleClick(unsigned f, int x, int y) override { Add("dbl", f, x, y); }
    void OnPlotMouseMove(unsigned f, int x, int y) override { Add("move", f, x, y); }
    void OnPlotRButtonDown(unsigned f, int x, int y) override { Add("rdown", f, x, y); }
    void OnPlotRButtonUp(unsigned f, int x, int y) override { Add("rup", f, x, y); }
    void SetPlotPainted(int p) override { painted += p; }
    void OnSlideBegin(int knob) override { calls.push_back("begin " + std::to_string(knob)); }
    void OnSlideMove(int knob, unsigned f) override {
        calls.push_back("slide " + std::to_string(knob) + " " + std::to_string(f));
    }
    void OnSlideEnd() override { calls.push_back("end"); }

private:
    // For example Add("drag", 1, 10, 20) stores "drag 1 10,20".
    void Add(const char* what, unsigned f, int x, int y) {
        calls.push_back(std::string(what) + " " + std::to_string(f) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
};
