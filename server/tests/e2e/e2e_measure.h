#pragma once

// What the end-to-end tests measure at the client: the audio tone at the remote chain's end,
// the rate of the audio blocks, and the peaks of a spectrum line.

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "server/tests/e2e/remote_client.h"

namespace e2e {

// Samples per tone measurement: 0.26 s at the chain's 31.25 kS/s, 3.8 Hz a bin.
constexpr std::size_t kToneSamples = 8192;

struct ToneReading {
    double frequencyHz = 0.0;
    double levelDb = -400.0;  // amplitude of the tone, dB
    double sinadDb = 0.0;
};

ToneReading ReadTone(const std::vector<Vsp64fc>& samples);

// Reads the tone of fresh audio until it lies within toleranceHz of hz and stands clear of the
// noise, or until the wait runs out (commands take their turn at the server, and the chain
// settles), grown by the tests' time factor. The last reading.
ToneReading WaitForTone(RemoteClient& client, double hz, double toleranceHz = 5.0,
                        std::chrono::milliseconds wait = std::chrono::seconds(20));

// The most samples of one burst of blocks among arrivals (blocks less than 5 ms apart are
// one burst).
std::int64_t LargestBurst(const std::vector<std::pair<Clock::time_point, int>>& arrivals);

// Audio samples per second at the chain's end over `span` from now, from the start of the
// first burst of blocks to the start of the last. 0 when fewer than two bursts came.
double SampleRateOver(RemoteClient& client, std::chrono::milliseconds span);

// Index of the largest value in [from, to).
int PeakIndex(const std::vector<double>& line, int from, int to);
// The median of the values in [from, to).
double Median(const std::vector<double>& line, int from, int to);

}  // namespace e2e
