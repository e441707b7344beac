/*
 * Collects what a remote session delivers to the test and drives the session the way the receiver
 * program's main window does. AudioSink::Consume runs on the UDP receive thread and appends each
 * audio block to a bounded recent history, a one-time first-samples record and a per-block arrival
 * log, all under lock_, which the test-side readers also take. The RemoteClient constructor fills
 * the settings record and wires the input, the controller, the command objects and the sink. Start
 * then sends the display and demodulator commands and starts a keep-alive thread. commandLock_
 * keeps commands from that thread and the test's thread from interleaving. The spectrum callbacks
 * overwrite the latest line under linesLock_, and LineAfter waits on it.
 */
#include "server/tests/e2e/remote_client.h"

#include <algorithm>
#include <cmath>

#include "engine/control/controller_tables.h"
#include "testsupport/dsp_measure.h"
#include "testsupport/time_scale.h"

namespace e2e {

// ---- AudioSink ----

void AudioSink::Consume() {
    CDspDataBuffer* in = GetInputBuffer();
    const int n = in->Rewind();
    const auto* x = static_cast<const Vsp64fc*>(in->AdvanceRead(n));
    double peak = 0.0;
    // The peak covers both parts of every sample, so a block counts as quiet in LongestQuietSince
    // only when all of its parts stay below the threshold.
    for (int k = 0; k < n; ++k) peak = std::max({peak, std::abs(x[k].re), std::abs(x[k].im)});
    {
        std::lock_guard<std::mutex> guard(lock_);
        kept_.insert(kept_.end(), x, x + n);
        while (kept_.size() > kKeptSamples) kept_.pop_front();
        // first_ grows only here and by at most room, so it never exceeds kFirstSamples. For
        // example, 8000 held and a 1024-sample block add 192, and later blocks add none.
        const std::size_t room = kFirstSamples - first_.size();
        first_.insert(first_.end(), x,
                      x + std::min<std::size_t>(room, static_cast<std::size_t>(n)));
        arrivals_.push_back({Clock::now(), n, peak});
    }
    // Wakes FirstSamples waiters after the lock is released.
    came_.notify_all();
    in->Compact();
    total_.fetch_add(n);
}

std::int64_t AudioSink::SamplesSince(Clock::time_point since) const {
    std::int64_t n = 0;
    for (const auto& [at, count] : ArrivalsSince(since)) n += count;
    return n;
}

std::vector<std::pair<Clock::time_point, int>> AudioSink::ArrivalsSince(
    Clock::time_point since) const {
    std::lock_guard<std::mutex> guard(lock_);
    // arrivals_ is appended in steady-clock order, so lower_bound finds the first block stamped at
    // or after since.
    const auto first =
        std::lower_bound(arrivals_.begin(), arrivals_.end(), since,
                         [](const Arrival& a, Clock::time_point t) { return a.at < t; });
    std::vector<std::pair<Clock::time_point, int>> since_;
    for (auto a = first; a != arrivals_.end(); ++a) since_.emplace_back(a->at, a->samples);
    return since_;
}

std::vector<Vsp64fc> AudioSink::FirstSamples(std::size_t n, std::chrono::milliseconds wait) {
    // Clamping n keeps the wait's condition reachable.
    n = std::min(n, kFirstSamples);
    std::unique_lock<std::mutex> guard(lock_);
    if (!came_.wait_for(guard, testsupport::Scaled(wait), [&] { return first_.size() >= n; })) {
        return {};
    }
    return {first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::int64_t AudioSink::LongestQuietSince(Clock::time_point since, double quiet) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::int64_t longest = 0;
    std::int64_t run = 0;
    for (const Arrival& a : arrivals_) {
        if (a.at < since) continue;
        // A loud block resets the run, so only consecutive quiet blocks add up. Quiet 1024, quiet
        // 1024, loud, quiet 1024 gives 2048.
        run = a.peak < quiet ? run + a.samples : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::vector<Vsp64fc> AudioSink::LatestAfter(Clock::time_point since, std::size_t n,
                                            std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + testsupport::Scaled(wait);
    while (Clock::now() < deadline) {
        // Whole blocks after since hold at least n samples, and kept_ is appended in arrival
        // order, so the n newest kept samples all came after since. The loop polls every 20 ms
        // rather than waiting on came_.
        if (SamplesSince(since) >= static_cast<std::int64_t>(n)) {
            std::lock_guard<std::mutex> guard(lock_);
            return {kept_.end() - static_cast<std::ptrdiff_t>(n), kept_.end()};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// ---- RemoteClient ----

RemoteClient::RemoteClient(const std::string& serverAddress, int serverPort,
                           const std::string& password)
    : address_(serverAddress) {
    status_.ServerLastIpAddr = serverAddress;
    status_.ServerLastPort = serverPort;
    status_.ServerLastPassw = password;
    status_.ClientPort = netrig::Rig::FreeUdpPort();
    // The session's own wait for the server's hello, s.
    status_.NetConnTimeOut = static_cast<int>(std::ceil(5 * testsupport::TimeScale()));
    status_.ClientNickname = "e2e";
    status_.ClientCountry = "Loopback";
    status_.ClientLat = "45N";
    status_.ClientLong = "9E";
    status_.DdcSamplingRateIdx = 0;  // 125 kS/s
    status_.TuneMode = 1;
    status_.CenterFreq = kUsbHz;
    status_.FreqOffset = 0;
    status_.DemIdx = controllertables::kModeUsb;
    status_.DemBwIdx.fill(0);
    input_.Init(&window_, &status_);
    input_.SetCommandObject(&board_);
    dsp_.SetCommandObject(&commands_);
    dsp_.BuildChain(&input_);
    {
        // The sink joins the chain under the input's lock, which the chain's other users hold.
        CDspLockGuard hold(input_.GetLock());
        dsp_.GetOutput()->Connect(&sink_);
    }
    // this travels as the callbacks' user pointer and is cast back in OnMainLine and OnSecLine.
    dsp_.SetMainSpectrumCallback(&RemoteClient::OnMainLine, this);
    dsp_.SetSecSpectrumCallback(&RemoteClient::OnSecLine, this);
}

RemoteClient::~RemoteClient() {
    StopKeepAlive();
    input_.Stop();
}

int RemoteClient::Start() {
    // If the input does not start, no command is sent and no keep-alive thread starts.
    if (dsp_.StartInput(address_) != 1) return 0;
    std::lock_guard<std::mutex> hold(commandLock_);
    // What the displays and the demodulator controls send once a session runs.
    dsp_.SetMainSpectrumZoom(0);
    dsp_.SetMainFFTSize(kMainSize, 1, kMainPoints);
    dsp_.SetSecFFTSize(kSecSize, 1);
    // SetModeLocked expects commandLock_ to be held, as it is here.
    SetModeLocked(status_.DemIdx);
    stopKeepAlive_ = false;
    keepAlive_ = std::thread([this] {
        constexpr auto kPeriod = std::chrono::seconds(5);
        std::unique_lock<std::mutex> guard(keepAliveLock_);
        // The predicate ends the loop once stopKeepAlive_ is set. Each 5 s timeout otherwise sends
        // one keep-alive under commandLock_.
        while (!keepAliveStop_.wait_for(guard, kPeriod, [this] { return stopKeepAlive_; })) {
            std::lock_guard<std::mutex> hold(commandLock_);
            dsp_.KeepAlive();
        }
    });
    return 1;
}

int RemoteClient::StartConfigurationOnly() {
    std::lock_guard<std::mutex> hold(commandLock_);
    // Not connected yet: the commands these would send go nowhere.
    dsp_.SetMainSpectrumZoom(0);
    dsp_.SetMainFFTSize(kMainSize, 1, kMainPoints);
    dsp_.SetSecFFTSize(kSecSize, 1);
    SetModeLocked(status_.DemIdx);
    // The commands above run before the input starts.
    return input_.Start(address_);
}

void RemoteClient::StopKeepAlive() {
    {
        std::lock_guard<std::mutex> guard(keepAliveLock_);
        // Setting the flag under keepAliveLock_ means the thread cannot miss it between checking
        // the predicate and waiting.
        stopKeepAlive_ = true;
    }
    keepAliveStop_.notify_all();
    if (keepAlive_.joinable()) keepAlive_.join();
}

int RemoteClient::Stop() {
    // The keep-alive thread is joined before the input stops, so none is sent afterwards.
    StopKeepAlive();
    return input_.Stop();
}

void RemoteClient::SendRaw(const std::string& text) {
    std::lock_guard<std::mutex> hold(commandLock_);
    input_.SendCommand(text);
}

void RemoteClient::Tune(int hz) {
    std::lock_guard<std::mutex> hold(commandLock_);
    dsp_.SetFrequency(hz);
    // The frequency goes to the controller first, and the input then applies it.
    input_.ApplyFrequency();
    dsp_.ResetDemodulator();
}

void RemoteClient::SetMode(int mode) {
    std::lock_guard<std::mutex> hold(commandLock_);
    SetModeLocked(mode);
}

void RemoteClient::SetModeLocked(int mode) {
    status_.DemIdx = mode;
    // The demodulator group selects which bandwidth index applies and the row of the FltFc and
    // FltBw tables.
    const int g = controllertables::DemodulatorGroup(mode);
    const auto gi = static_cast<std::size_t>(g);
    const auto bi = static_cast<std::size_t>(status_.DemBwIdx[gi]);
    dsp_.SetBandwidthIndex(status_.DemBwIdx[gi]);
    dsp_.UpdatePassband(status_.FltFc[gi][bi], status_.FltBw[gi][bi]);
    dsp_.SetDemodulator(mode);
    dsp_.SetModeShift(mode);
}

void RemoteClient::SetBandwidth(int index) {
    const int g = controllertables::DemodulatorGroup(status_.DemIdx);
    // Each group keeps its own bandwidth choice, so changing mode restores that group's previous
    // choice.
    status_.DemBwIdx[static_cast<std::size_t>(g)] = index;
    std::lock_guard<std::mutex> hold(commandLock_);
    SetModeLocked(status_.DemIdx);
}

void RemoteClient::OnMainLine(const double* values, std::int32_t n, double scale, void* user) {
    auto* self = static_cast<RemoteClient*>(user);
    std::lock_guard<std::mutex> guard(self->linesLock_);
    // Only the latest line is kept. serial counts lines, so callers can tell how many they missed.
    self->main_.values.assign(values, values + n);
    self->main_.scale = scale;
    self->main_.at = Clock::now();
    ++self->main_.serial;
    self->mainLines_.fetch_add(1);
    self->lineCame_.notify_all();
}

void RemoteClient::OnSecLine(const double* values, std::int32_t n, double scale, void* user) {
    auto* self = static_cast<RemoteClient*>(user);
    std::lock_guard<std::mutex> guard(self->linesLock_);
    self->sec_.values.assign(values, values + n);
    self->sec_.scale = scale;
    self->sec_.at = Clock::now();
    ++self->sec_.serial;
    self->lineCame_.notify_all();
}

SpectrumLine RemoteClient::LineAfter(const SpectrumLine& line, Clock::time_point since,
                                     std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(linesLock_);
    // The predicate reads the stored member through the reference, so it sees each callback's
    // update. A line stamped exactly at since does not count. On timeout the result is a default
    // line with empty values and serial 0.
    if (!lineCame_.wait_for(guard, testsupport::Scaled(wait),
                            [&] { return line.serial > 0 && line.at > since; }))
        return {};
    return line;
}

SpectrumLine RemoteClient::MainLineAfter(Clock::time_point since, std::chrono::milliseconds wait) {
    return LineAfter(main_, since, wait);
}

SpectrumLine RemoteClient::SecLineAfter(Clock::time_point since, std::chrono::milliseconds wait) {
    return LineAfter(sec_, since, wait);
}

double ToneHz(const std::vector<Vsp64fc>& samples) {
    std::vector<double> re(samples.size());
    // Only the real part is measured.
    for (std::size_t k = 0; k < samples.size(); ++k) re[k] = samples[k].re;
    return testsupport::measureTone(re, RemoteClient::kOutputRateHz).frequencyHz;
}

}  // namespace e2e
