// Fuzz target: the settings file as the INI profile store reads it and CStatus::Load turns it
// into the settings record. Beyond "no crash", each input must give
//   - every value that later code uses as an index or within limits, inside its range;
//   - a record that survives Save and a second Load unchanged (the saved file is loaded and
//     saved again, and both saved files must be the same text).
// The store's files live in a private folder on /dev/shm (the temporary folder without
// it), so that each run's fsync costs nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/control/status.h"
#include "platform/profile_store.h"

namespace {

// The two copies are titles of their own, so each Save writes a separate file that can be compared
// as text with the other.
constexpr const char* kTitle = "Tolvane V5";
constexpr const char* kFirstCopy = "Tolvane V5 saved";
constexpr const char* kSecondCopy = "Tolvane V5 saved again";
// Every Load gets this desktop size. CheckRanges writes the same 1920 x 1080 into its window
// bounds, so the two must change together.
constexpr int kDesktopW = 1920;
constexpr int kDesktopH = 1080;

// Set once in LLVMFuzzerInitialize and removed by RemoveHome when the process exits.
std::filesystem::path gHome;

// Aborts so that libFuzzer treats the current input as a crash and keeps it.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "status_load: %s\n", what.c_str());
    std::abort();
}

// Inclusive at both ends. The message names the value, what it held and the range it missed.
void InRange(const char* name, int value, int lo, int hi) {
    if (value < lo || value > hi) {
        Fail(std::string(name) + " = " + std::to_string(value) + " outside " +
             std::to_string(lo) + ".." + std::to_string(hi));
    }
}

// The ranges that status.h gives for its stored values.
void CheckRanges(const CStatus& s) {
    InRange("MainFFTPhasesIdx", s.MainFFTPhasesIdx, 0, 2);
    InRange("SnapIdx", s.SnapIdx, 0, 3);
    InRange("ClientVideoRate", s.ClientVideoRate, 10, 100);
    InRange("DisplayMainRefreshRate", s.DisplayMainRefreshRate, 0, 2);
    InRange("WFAgc", s.WFAgc, 0, 2);
    InRange("LevelBarPos", s.LevelBarPos, 0, 2);
    InRange("MkrUnits", s.MkrUnits, 0, 1);
    InRange("MkrLogInterval", s.MkrLogInterval, 0, 5);
    InRange("ExtDCOffsetIdx", s.ExtDCOffsetIdx, 0, CStatus::kDownConverters);
    InRange("AGCRiseTime_ms", s.AGCRiseTime_ms, 5, 100);
    InRange("AMHighPass", s.AMHighPass, 20, 500);
    InRange("CWPitch", s.CWPitch, 300, 3000);
    InRange("RTTYPitch", s.RTTYPitch, 300, 3000);
    InRange("VBFilterTaps", s.VBFilterTaps, 32, 512);
    // Reuses the range test for parity: the remainder must be exactly 0, so any odd tap count
    // fails.
    InRange("VBFilterTaps is even", s.VBFilterTaps % 2, 0, 0);
    InRange("DdcSamplingRateIdx", s.DdcSamplingRateIdx, 0, CStatus::kSampleRates - 1);
    InRange("MainFFTIdx", s.MainFFTIdx, 0, 8);
    InRange("CFStepIdx", s.CFStepIdx, 0, 11);
    InRange("RefScaleIdx", s.RefScaleIdx, 0, 4);
    InRange("AttenuatorIdx", s.AttenuatorIdx, 0, 3);
    InRange("PaletteIDX", s.PaletteIDX, 0, CStatus::kPalettes - 1);
    InRange("MemListIdx", s.MemListIdx, 0, 4);
    InRange("DemIdx", s.DemIdx, 0, CStatus::kDemodulators - 1);
    for (int g = 0; g < CStatus::kDemodulatorGroups; ++g) {
        InRange("DemBwIdx", s.DemBwIdx[g], 0, CStatus::kBandwidthIndices - 1);
        InRange("DemWhStepIdx", s.DemWhStepIdx[g], 0, 8);
        InRange("DemAgcIdx", s.DemAgcIdx[g], 0, 3);
    }
    InRange("DispFnIdx", s.DispFnIdx, 0, 1);
    InRange("SecDispFnIdx", s.SecDispFnIdx, 0, 1);
    InRange("SmtrMode", s.SmtrMode, 0, 1);
    InRange("NBType", s.NBType, 0, 2);
    InRange("StrDelayIdx", s.StrDelayIdx, 0, 5);
    InRange("RttyReverse", s.RttyReverse, 0, 1);
    InRange("CwReverse", s.CwReverse, 0, 1);
    InRange("FMDeEmphEnable", s.FMDeEmphEnable, 0, 1);
    // The window inside the 1920 x 1080 desktop, at least at the base size.
    InRange("W", s.W, 1024, 1920);
    InRange("H", s.H, 620, 1080);
    // The X and Y bounds depend on W and H, which are checked first. For example, W = 1024 allows
    // X from 0 to 896.
    InRange("X", s.X, 0, 1920 - s.W);
    InRange("Y", s.Y, 0, 1080 - s.H);
    // The ranges the program computes with.
    InRange("CenterFreq", s.CenterFreq, -40000000, 1000000000);
    InRange("FreqOffset", s.FreqOffset, -2000000, 2000000);
    InRange("RefLevel", s.RefLevel, -150, 20);
    for (int n = 0; n < CStatus::kDownConverters; ++n) {
        InRange("ExtDCOffset", s.ExtDCOffset[n], -960000000, 960000000);
    }
    InRange("ConverterOffset", s.ConverterOffset, -960000000, 960000000);
    for (int g = 0; g < CStatus::kDemodulatorGroups; ++g) {
        for (int i = 0; i < CStatus::kBandwidthIndices; ++i) {
            // Bounds on the stored passband records that StorePassband writes and PassbandEdges
            // reads back.
            InRange("FltBw", s.FltBw[g][i], 0, 62500);
            InRange("FltFc", s.FltFc[g][i], -31250, 31250);
        }
    }
    for (int i = 0; i < CStatus::kPalettes; ++i) {
        InRange("PalBright", s.PalBright[i], 0, 255);
        InRange("PalContrast", s.PalContrast[i], 0, 255);
    }
    for (const int point : {s.PalUserX1, s.PalUserY1, s.PalUserX2, s.PalUserY2}) {
        InRange("PalUser", point, -(1 << 20), 1 << 20);
    }
    InRange("WFVel", s.WFVel, 0, 255);
    InRange("AGCThreshold", s.AGCThreshold, 0, 1000);
    InRange("AudioLatency", s.AudioLatency, 4, 20);
    InRange("AdcSamplingRate", s.AdcSamplingRate, 40000000, 160000000);
    InRange("RecTime0125K", s.RecTime0125K, 1, 80);
    InRange("RecTime0250K", s.RecTime0250K, 1, 40);
    InRange("RecTime0500K", s.RecTime0500K, 1, 20);
    InRange("RecTime1000K", s.RecTime1000K, 1, 10);
    InRange("RecTime2000K", s.RecTime2000K, 1, 8);
    InRange("FMDeEmphTau", s.FMDeEmphTau, 50, 300);
    InRange("MainAvgVal", s.MainAvgVal, 50, 800);
    InRange("SecAvgVal", s.SecAvgVal, 50, 800);
    InRange("NBVal", s.NBVal, -200, -50);
    InRange("NRVal", s.NRVal, 100, 200);
    InRange("VolVal", s.VolVal, -500, 0);
    InRange("VComPort", s.VComPort, 1, 256);
    InRange("ClientPort", s.ClientPort, 5000, 65535);
    InRange("ServerLastPort", s.ServerLastPort, 5000, 65535);
    InRange("NetConnTimeOut", s.NetConnTimeOut, 1, 60);
    // Each on/off value must be exactly 0 or 1. All of them share the name "switch", so a failure
    // does not say which one it was.
    for (const int on : {s.WinMaximized, s.AMPostAGC, s.AvgMainEnable, s.AvgSecEnable, s.NREnable,
                         s.NBEnable, s.AFCEnable, s.RevWF, s.ShowdBs, s.PeakSrc, s.AGCDrakeMode,
                         s.Preselector, s.AdcPreamp, s.AdcDither, s.TuneMode, s.MouseWheelReverse}) {
        InRange("switch", on, 0, 1);
    }
}

// Resolves the profile store's path for a title under CStatus::kCompanyKey. The target writes and
// reads these files itself, with plain streams.
std::filesystem::path FileOf(const char* title) {
    const auto path = platform::ProfilePath(CStatus::kCompanyKey, title);
    if (!path) Fail("no settings path");
    return *path;
}

// Reads the whole file as bytes, so the comparison of saved texts is exact.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Registered with atexit. Errors are ignored so that the cleanup cannot stop the exit.
void RemoveHome() {
    std::error_code ignored;
    std::filesystem::remove_all(gHome, ignored);
}

}  // namespace

// Runs once before any input. It makes a private folder, choosing /dev/shm when that exists, and
// sets XDG_CONFIG_HOME to it; this has to happen before any FileOf call resolves a path.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tolvane-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX of the pattern in place, so pattern then holds the folder's
    // actual name.
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
    gHome = pattern;
    setenv("XDG_CONFIG_HOME", gHome.c_str(), 1);
    std::atexit(RemoveHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = FileOf(kTitle), first = FileOf(kFirstCopy), second = FileOf(kSecondCopy);
    std::filesystem::create_directories(input.parent_path());
    // Copies from the previous input are removed first, so the comparison reads only files that
    // this input's two Saves wrote.
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    // The raw bytes become the settings file as they are. The temporary stream closes at the end
    // of the statement, before Load opens the file.
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    CStatus loaded;
    loaded.Load(kTitle, kDesktopW, kDesktopH);
    // Ranges are checked on the first load, the one that read arbitrary bytes; the reload reads
    // only a file that Save wrote.
    CheckRanges(loaded);
    if (loaded.Save(kFirstCopy) != 0) Fail("Save failed");

    CStatus reloaded;
    reloaded.Load(kFirstCopy, kDesktopW, kDesktopH);
    if (reloaded.Save(kSecondCopy) != 0) Fail("second Save failed");
    // Compares the two saved texts rather than the records. A value that the second Load changes
    // shows up as a difference in what Save writes.
    if (ReadText(first) != ReadText(second)) Fail("load, save, load changed the values");
    // Values Save does not write but Load derives from the ones it does.
    if (reloaded.SmeterCalOffset != loaded.SmeterCalOffset ||
        reloaded.ConverterGain != loaded.ConverterGain ||
        reloaded.ConverterOffset != loaded.ConverterOffset ||
        reloaded.CurrentRateKsps != loaded.CurrentRateKsps ||
        reloaded.AllDefault != loaded.AllDefault) {
        // These values are compared field by field, since the saved texts cannot show them.
        Fail("derived values changed across save and load");
    }
    return 0;
}
