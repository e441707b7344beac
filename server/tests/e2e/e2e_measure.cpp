#include "server/tests/e2e/e2e_measure.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "testsupport/dsp_measure.h"
#include "testsupport/time_scale.h"

namespace e2e {

ToneReading ReadTone(const std::vector<Vsp64fc>& samples) {
    std::vector<double> re(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) re[k] = samples[k].re;
    const testsupport::ToneMeasurement tone =
        testsupport::measureTone(re, RemoteClient::kOutputRateHz);
    return {tone.frequencyHz, tone.levelDb, testsupport::sinadDb(re)};
}

ToneReading WaitForTone(RemoteClient& client, double hz, double toleranceHz,
                        std::chrono::milliseconds wait) {
    // A tone stands clear when everything else is this far below it.
    constexpr double kClearDb = 20.0;
    const auto deadline = Clock::now() + testsupport::Scaled(wait);
    ToneReading last;
    while (Clock::now() < deadline) {
        const auto samples = client.Sink().LatestAfter(Clock::now(), kToneSamples,
                                                       std::chrono::milliseconds(5000));
        if (samples.empty()) continue;
        last = ReadTone(samples);
        if (std::abs(last.frequencyHz - hz) <= toleranceHz && last.sinadDb >= kClearDb) break;
    }
    return last;
}

namespace {
// Blocks less than this apart belong to one burst: the client's chain hands on what one
// datagram, or several that came together, brought in blocks at once.
constexpr auto kBurstGap = std::chrono::milliseconds(5);
}  // namespace

std::int64_t LargestBurst(const std::vector<std::pair<Clock::time_point, int>>& arrivals) {
    std::int64_t largest = 0;
    std::int64_t burst = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (i > 0 && arrivals[i].first - arrivals[i - 1].first > kBurstGap) burst = 0;
        burst += arrivals[i].second;
        largest = std::max(largest, burst);
    }
    return largest;
}

double SampleRateOver(RemoteClient& client, std::chrono::milliseconds span) {
    const auto from = Clock::now();
    while (Clock::now() < from + span) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto arrivals = client.Sink().ArrivalsSince(from);
    // Blocks that arrived after the span are not part of it.
    const auto until = from + span;
    arrivals.erase(std::remove_if(arrivals.begin(), arrivals.end(),
                                  [&](const auto& a) { return a.first > until; }),
                   arrivals.end());
    // Blocks come in bursts: the rate is taken from the start of the first burst to the start
    // of the last, over the samples of the bursts in between, so that the bursts' own lengths
    // do not count.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (i == 0 || arrivals[i].first - arrivals[i - 1].first > kBurstGap) starts.push_back(i);
    }
    if (starts.size() < 2) return 0.0;
    double samples = 0;
    for (std::size_t i = starts.front(); i < starts.back(); ++i) samples += arrivals[i].second;
    const double seconds =
        std::chrono::duration<double>(arrivals[starts.back()].first - arrivals[starts.front()].first)
            .count();
    return seconds > 0 ? samples / seconds : 0.0;
}

int PeakIndex(const std::vector<double>& line, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(line.size()));
    if (from >= to) return -1;
    return static_cast<int>(std::max_element(line.begin() + from, line.begin() + to) -
                            line.begin());
}

double Median(const std::vector<double>& line, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(line.size()));
    if (from >= to) return 0.0;
    std::vector<double> v(line.begin() + from, line.begin() + to);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace e2e
