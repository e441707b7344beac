// The whole local chain at 2000 kS/s from the unpaced simulated receiver with every option
// on: class 0, a 512-tap band-pass, SAM with the post AGC, the three noise blankers, AM
// splatter rejection, the manual notch, the automatic notch and the CW peak, the stream
// delay, LMS noise reduction, both sound outputs on null sinks, the recorder writing 16-bit
// files to a temporary folder, the main spectrum at zoom 0 with 8192 points over 4 blocks,
// and the passband spectrum.
//
// The figure is the stream thread's CPU time (its thread clock, read in the stream callback)
// per second of signal over 30 s of signal after a settling second; the project's target is
// 0.05 s/s, 5 % of one core. Beside it, on counters of their own: the spectrum workers' CPU
// per second of signal (their thread clocks, read in the spectrum callbacks) with the frames
// they delivered per second of signal and the main ring's dropped blocks, the recorder
// writer's (the kernel's count of its time on a processor, read at the same two transfers)
// and the whole process's (the simulated receiver and the sound outputs besides).
//
// Then the peer library's chain of the same shape (peer_chain.h) runs on the same samples,
// read back from the recording (the receiver's values rounded to 16 bits), on this thread:
// peer_cpu_s_per_s is its CPU time per second of signal, ratio_to_peer our stream thread's
// figure over it. Our stream thread does far more than that chain (the blankers, notches,
// spectra's feed, the recorder, the output stage), so the ratio bounds our cost from above.
// TOLVANE_WHOLE_CHAIN_SECONDS shortens the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/acceptance/bench/peer_chain.h"
#include "engine/acceptance/tests/acceptance_rig.h"
#include "engine/dsp/demod/demodulator.h"

namespace {

double ThreadCpuS() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// The process's threads by id.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(e.path().filename().string());
    }
    return ids;
}

// Seconds thread `id` of this process has run, from the kernel's scheduler statistics; -1
// when they cannot be read.
double ThreadRunS(const std::string& id) {
    std::ifstream in("/proc/self/task/" + id + "/schedstat");
    unsigned long long ns = 0;
    return in >> ns ? 1e-9 * static_cast<double>(ns) : -1.0;
}

double ProcessCpuS() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The stream callback the board gave the library, wrapped so that the stream thread reads its
// own clock at each transfer.
struct StreamProbe {
    TolvaneStreamCallback inner = nullptr;
    void* context = nullptr;
    int (*start)(int, TolvaneStreamCallback, void*) = nullptr;
    std::atomic<long> transfers{0};
    long first = 0;  // transfers counted from here...
    long last = 0;   // ...to here
    double cpuFirst = 0;
    double cpuLast = 0;
    double processFirst = 0;
    double processLast = 0;
    std::string writer;  // the recorder writer's thread id, empty when it was not found
    double writerFirst = -1;
    double writerLast = -1;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // Spectrum workers' clocks at the window's ends.
    std::atomic<bool> inWindow{false};
    double mainFirst = -1, mainLast = 0, secFirst = -1, secLast = 0;
    long mainFrames = 0, secFrames = 0;  // delivered within the window
} probe;

int ProbeCallback(unsigned char* buffer, void* context) {
    const int result = probe.inner(buffer, context);
    const long n = ++probe.transfers;
    if (n == probe.first) {
        probe.cpuFirst = ThreadCpuS();
        probe.processFirst = ProcessCpuS();
        if (!probe.writer.empty()) probe.writerFirst = ThreadRunS(probe.writer);
        probe.inWindow = true;
    } else if (n == probe.last) {
        probe.cpuLast = ThreadCpuS();
        probe.processLast = ProcessCpuS();
        if (!probe.writer.empty()) probe.writerLast = ThreadRunS(probe.writer);
        probe.inWindow = false;
        {
            std::lock_guard hold(probe.lock);
            probe.finished = true;
        }
        probe.done.notify_all();
    }
    return result;
}

int ProbeStart(int bytes, TolvaneStreamCallback callback, void* context) {
    probe.inner = callback;
    probe.context = context;
    return probe.start(bytes, &ProbeCallback, context);
}

void OnMain(const double*, int32_t, double, void*) {
    if (!probe.inWindow) return;
    const double t = ThreadCpuS();
    if (probe.mainFirst < 0) probe.mainFirst = t;
    probe.mainLast = t;
    ++probe.mainFrames;
}

void OnSec(const double*, int32_t, double, void*) {
    if (!probe.inWindow) return;
    const double t = ThreadCpuS();
    if (probe.secFirst < 0) probe.secFirst = t;
    probe.secLast = t;
    ++probe.secFrames;
}

// The 16-bit stereo sample data of a recording's file, from its "data" chunk; empty when the
// file is not such a WAV file.
std::vector<int16_t> ReadRecording(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return {};
    }
    char chunk[8];
    while (in.read(chunk, 8)) {
        uint32_t bytes = 0;
        std::memcpy(&bytes, chunk + 4, 4);  // little-endian, as this machine
        if (std::memcmp(chunk, "data", 4) == 0) {
            std::vector<int16_t> data(bytes / 2);
            in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(bytes / 4 * 4));
            data.resize(static_cast<size_t>(in.gcount()) / 2);
            return data;
        }
        in.seekg(bytes + (bytes & 1), std::ios::cur);
    }
    return {};
}

struct PeerFigure {
    double cpuS = 0;     // the peer chain's thread CPU time
    double signalS = 0;  // over this much signal
};

// The peer chain over every sample of the recording's files in their order, in blocks of
// one receiver transfer (16 384 samples); only the chain's own work is timed.
PeerFigure RunPeerChain(const std::filesystem::path& folder) {
    constexpr int kBlock = 16384;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    wholechain::PeerChain chain(kBlock, 0.0f);  // tuned to the centre, as our chain is
    std::vector<std::complex<float>> x(kBlock);
    PeerFigure figure;
    long samples = 0;
    for (const auto& file : files) {
        const std::vector<int16_t> data = ReadRecording(file);
        for (size_t at = 0; at + 2 * kBlock <= data.size(); at += 2 * kBlock) {
            for (int i = 0; i < kBlock; ++i) {
                x[i] = {data[at + 2 * i] / 32768.0f, data[at + 2 * i + 1] / 32768.0f};
            }
            const double t0 = ThreadCpuS();
            benchmark::DoNotOptimize(chain.Run(x.data()));
            figure.cpuS += ThreadCpuS() - t0;
            samples += kBlock;
        }
    }
    figure.signalS = samples / 2000000.0;
    return figure;
}

void BM_WholeChainStreamThread(benchmark::State& state) {
    const char* env = std::getenv("TOLVANE_WHOLE_CHAIN_SECONDS");
    const double seconds = env != nullptr ? std::atof(env) : 30.0;
    constexpr double kTransfersPerS = 2000000.0 / (1024.0 * 16);  // 98 304-byte transfers
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tolvane_whole_chain_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    PeerFigure peer;
    double mainDropped = 0;  // main spectrum blocks the full ring dropped, over the whole run
    for (auto _ : state) {
        platform::SimScene scene;
        platform::SimCarrier am;
        am.frequencyHz = 14000000;
        am.levelDbfs = -30;
        am.modulation = platform::SimModulation::kAm;
        scene.carriers.push_back(am);
        scene.noiseDbfsPerHz = -130;
        acceptance::HarnessOptions options;
        options.audio = acceptance::HarnessAudio::kNullSinks;
        options.cableDevice = "Null";  // the second sound output too
        acceptance::AcceptanceRig rig(&scene, options);
        acceptance::HarnessSetup setup;
        setup.rateIndex = 4;
        setup.centerHz = 14000000;
        setup.mode = CDspDemodulator::kSam;
        setup.bandwidthIndex = 0;
        setup.filterTaps = 512;
        setup.passbandWidthHz = 8000;
        setup.mainFftSize = 8192;
        setup.mainFftBlocks = 4;
        setup.mainIntervalS = 0.1;
        // The library's stream start is wrapped once the harness has filled the table.
        probe.first = static_cast<long>(kTransfersPerS);  // after a settling second
        probe.last = probe.first + static_cast<long>(seconds * kTransfersPerS);
        probe.transfers = 0;
        probe.finished = false;
        probe.mainFirst = probe.secFirst = -1;
        probe.mainFrames = probe.secFrames = 0;
        acceptance::CEngineHarness& h = *rig.harness;
        // Start-up without the stream, the options, then the stream through the probe.
        if (h.Start(setup) != 1) {
            state.SkipWithError(("start-up failed at " + h.FailedStep()).c_str());
            break;
        }
        h.Board().Stop();
        probe.start = LibTable().StartAsyncInput;
        LibTable().StartAsyncInput = &ProbeStart;
        CTolvaneDspLocal& d = h.Dsp();
        d.SetAmPostAgc(1);
        for (int b = 0; b < 3; ++b) d.SetNoiseBlanker(b, 1);
        d.SetAmRejectEnable(1);
        d.SetNotchFrequency(0.05);
        d.SetNotchEnable(1);
        d.SetAutoNotch(1);
        d.SetCwPeak(1);
        d.SetStreamDelayEnable(1);
        d.SetSecFFTSize(512, 1);
        d.SetSecSpectrumCallback(&OnSec, nullptr);
        d.SetMainSpectrumCallback(&OnMain, nullptr);
        h.Board().Lock();
        h.Out()->GetNoiseReductionSwitch()->Select(1);  // LMS noise reduction in the path
        h.Board().Unlock();
        d.SetRecordBits(16);
        d.SetRecordFileTime(10);
        const std::set<std::string> before = Threads();
        if (d.StartRecording(folder / "whole_chain.wav") != 1) {
            state.SkipWithError("the recorder did not start");
            break;
        }
        // The recording's start adds one thread, its writer.
        std::vector<std::string> added;
        for (const std::string& id : Threads()) {
            if (before.count(id) == 0) added.push_back(id);
        }
        probe.writer = added.size() == 1 ? added[0] : std::string();
        if (h.Out()->HasCable() == 0) {
            state.SkipWithError("the second sound output did not open");
            break;
        }
        if (d.StartInput("") != 1) {
            state.SkipWithError("the stream did not start");
            break;
        }
        {
            std::unique_lock hold(probe.lock);
            probe.done.wait(hold, [] { return probe.finished; });
        }
        mainDropped = static_cast<double>(d.GetBlocks()->mainQueue->GetDroppedBlocks());
        h.Shutdown();
        LibTable().StartAsyncInput = probe.start;
        peer = RunPeerChain(folder);
    }
    std::filesystem::remove_all(folder);

    const double signalS = (probe.last - probe.first) / kTransfersPerS;
    const double stream = (probe.cpuLast - probe.cpuFirst) / signalS;
    state.counters["stream_cpu_s_per_s"] = stream;
    state.counters["main_spectrum_cpu_s_per_s"] = (probe.mainLast - probe.mainFirst) / signalS;
    state.counters["sec_spectrum_cpu_s_per_s"] = (probe.secLast - probe.secFirst) / signalS;
    // What the spectrum workers' figures are for: frames 0.1 s apart asked of the main
    // queue, and the passband display's interval of the passband one.
    state.counters["main_frames_per_s"] = probe.mainFrames / signalS;
    state.counters["sec_frames_per_s"] = probe.secFrames / signalS;
    state.counters["main_dropped_blocks"] = mainDropped;
    state.counters["recorder_writer_cpu_s_per_s"] =
        probe.writerFirst >= 0 && probe.writerLast >= 0 ? (probe.writerLast - probe.writerFirst) / signalS
                                                         : -1.0;
    state.counters["process_cpu_s_per_s"] = (probe.processLast - probe.processFirst) / signalS;
    if (peer.signalS > 0) {
        const double peerPerS = peer.cpuS / peer.signalS;
        state.counters["peer_cpu_s_per_s"] = peerPerS;
        state.counters["ratio_to_peer"] = stream / peerPerS;
        state.counters["peer_signal_s"] = peer.signalS;
    }
    state.counters["signal_s"] = signalS;
    state.SetLabel(stream <= 0.05 ? "stream thread within 5 % of a core" : "stream thread ABOVE 5 % of a core");
}

BENCHMARK(BM_WholeChainStreamThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
