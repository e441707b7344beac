#pragma once

// The receiver program's side of a session with the server program, in the test process:
// its settings record, the network input, the remote controller and the command table, the
// way the main window wires them, with a recording window and a sink at the remote chain's
// end that keeps the latest audio and the arrival of every block. The last main and passband
// spectrum lines the controller decodes are kept as well. Every wait below grows by the tests'
// time factor (testsupport/time_scale.h).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/control/status.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/cmd_table.h"
#include "engine/net/tests/net_input_rig.h"
#include "engine/net/tolvane_dsp_over_ip.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

// The end of the remote chain: keeps the last kKeptSamples samples and, for every block, when
// it arrived and how many samples it held (UDP receive thread).
class AudioSink : public CDspConsumer {
public:
    static constexpr std::size_t kKeptSamples = 1 << 15;

    AudioSink() : CDspConsumer(kDspType64fc, 0, 64) {}
    void OnSampleRateChanged() override {}
    void Consume() override;
    const char* GetName() const override { return "AudioSink"; }

    // Samples that arrived since the clock read `since`.
    std::int64_t SamplesSince(Clock::time_point since) const;
    std::int64_t TotalSamples() const { return total_.load(); }
    // The latest `n` samples once at least n arrived after `since`; empty when the wait ran
    // out.
    std::vector<Vsp64fc> LatestAfter(Clock::time_point since, std::size_t n,
                                     std::chrono::milliseconds wait = std::chrono::seconds(20));
    // Arrival time and size of each block since `since` (for rates).
    std::vector<std::pair<Clock::time_point, int>> ArrivalsSince(Clock::time_point since) const;
    // The first n (at most kFirstSamples) samples this sink was given, once they have come;
    // empty when the wait ran out.
    static constexpr std::size_t kFirstSamples = 8192;
    std::vector<Vsp64fc> FirstSamples(std::size_t n,
                                      std::chrono::milliseconds wait = std::chrono::seconds(20));
    // The most samples in a row, among the blocks that came since `since`, of blocks whose
    // every sample's parts stay below `quiet` in magnitude.
    std::int64_t LongestQuietSince(Clock::time_point since, double quiet) const;

private:
    struct Arrival {
        Clock::time_point at;
        int samples;
        double peak;  // the largest magnitude of a part
    };
    mutable std::mutex lock_;
    std::condition_variable came_;  // a block came
    std::deque<Vsp64fc> kept_;
    std::vector<Vsp64fc> first_;
    std::vector<Arrival> arrivals_;
    std::atomic<std::int64_t> total_{0};
};

// One decoded spectrum line and when it came.
struct SpectrumLine {
    std::vector<double> values;
    double scale = 0.0;
    Clock::time_point at;
    int serial = 0;  // lines of this kind so far
};

// The client. Tunes by default to the upper-sideband tone of the simulator's scene.
class RemoteClient {
public:
    // The simulated scene (platform/usb/sim_scene.cpp): an AM station at 13.98 MHz with a
    // 1 kHz tone, an upper-sideband tone of 1 kHz on 14.01 MHz, a keyed CW carrier at 14.03 MHz.
    static constexpr int kAmHz = 13980000;
    static constexpr int kUsbHz = 14010000;
    static constexpr int kToneHz = 1000;
    // The remote chain gives audio at 31.25 kS/s in every server mode and bandwidth class.
    static constexpr double kOutputRateHz = 31250.0;
    // Main and passband transforms asked of the server.
    static constexpr int kMainSize = 1024;
    static constexpr int kMainPoints = 820;  // the display's width; 822 values travel
    static constexpr int kSecSize = 256;

    RemoteClient(const std::string& serverAddress, int serverPort, const std::string& password);
    ~RemoteClient();

    RemoteClient(const RemoteClient&) = delete;
    RemoteClient& operator=(const RemoteClient&) = delete;

    // Connects and sets up the displays' spectra and the audio path as the main window does
    // after a session start, and sends a keep-alive every 5 s from then on, as its timer
    // does. The input's result (1 running).
    int Start();
    // Connects and sends only the configuration, as a client that relies on it: no command
    // follows, not even a keep-alive (the server drops the session 15 to 30 s later). The
    // spectrum decoders and the demodulator's controls are set up as Start sets them, before
    // the connection, so that nothing of theirs reaches the server. The input's result.
    int StartConfigurationOnly();
    int Stop();
    bool Running() { return input_.IsRunning() == 1; }

    // The user's controls, as the main window applies them.
    void Tune(int hz);
    void SetMode(int mode);
    void SetBandwidth(int index);
    // Any command text, as the session carries it.
    void SendRaw(const std::string& text);

    CStatus& Status() { return status_; }
    netrig::RecordingWindow& Window() { return window_; }
    AudioSink& Sink() { return sink_; }
    CTolvaneDspOverIp& Dsp() { return dsp_; }

    // The next main or passband line to arrive after `since`; empty values when none came
    // within the wait.
    SpectrumLine MainLineAfter(Clock::time_point since,
                               std::chrono::milliseconds wait = std::chrono::seconds(20));
    SpectrumLine SecLineAfter(Clock::time_point since,
                              std::chrono::milliseconds wait = std::chrono::seconds(20));
    int MainLines() const { return mainLines_.load(); }

private:
    static void OnMainLine(const double* values, std::int32_t n, double scale, void* user);
    static void OnSecLine(const double* values, std::int32_t n, double scale, void* user);
    SpectrumLine LineAfter(const SpectrumLine& line, Clock::time_point since,
                           std::chrono::milliseconds wait);
    void StopKeepAlive();
    void SetModeLocked(int mode);

    std::string address_;
    CStatus status_;
    netrig::RecordingWindow window_;
    AudioSink sink_;  // before the controller, which detaches its chain on the way out
    CAcqBoardOverIp input_;
    CTolvaneDspOverIp dsp_{&status_};
    CCmdTable table_{&input_};
    CCmdForAcqBoard board_{&table_, nullptr};
    CCmdForTolvaneDsp commands_{&table_, nullptr};

    mutable std::mutex linesLock_;
    std::condition_variable lineCame_;
    SpectrumLine main_;
    SpectrumLine sec_;
    std::atomic<int> mainLines_{0};

    // Commands leave one at a time, from the test's thread and the keep-alive thread, as they
    // leave from the main window's one thread.
    std::mutex commandLock_;
    std::mutex keepAliveLock_;
    std::condition_variable keepAliveStop_;
    bool stopKeepAlive_ = false;
    std::thread keepAlive_;
};

// The tone of a record of the chain's audio (its real part), Hz.
double ToneHz(const std::vector<Vsp64fc>& samples);

}  // namespace e2e
