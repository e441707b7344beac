#pragma once

// The receiver program's record of settings and run-time state. The main window owns one;
// every engine object holds a pointer to it and reads and writes its fields directly.
// Fields named like a stored value are kept in the program's settings store under that
// name; the others are run-time state.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/status_checks.h"

// A run-time value that one thread writes while others read it. Copying the record copies
// the value, as it stands at that moment.
template <typename T>
class SharedValue {
public:
    SharedValue(T v = T{}) : value_(v) {}
    SharedValue(const SharedValue& o) : value_(o.load()) {}
    SharedValue& operator=(const SharedValue& o) {
        store(o.load());
        return *this;
    }
    T load() const { return value_.load(std::memory_order_acquire); }
    void store(T v) { value_.store(v, std::memory_order_release); }

private:
    std::atomic<T> value_;
};

namespace platform {
class ProfileStore;
}

class CStatus {
public:
    // Company key under which both programs keep their settings, and the section of the
    // receiver program's values.
    static constexpr std::string_view kCompanyKey = "Quillmarsh s.r.l.";
    static constexpr std::string_view kSection = "v5.0b - V5 alpha version";

    // Demodulator groups: AM and SAM, CW, RTTY, USB and LSB, FM, DRM, USER.
    static constexpr int kDemodulatorGroups = 7;
    static constexpr int kDemodulators = 9;
    // Bandwidth classes 0..6, 50 kHz down to 0.8 kHz.
    static constexpr int kBandwidthIndices = 7;
    static constexpr int kPalettes = 12;
    static constexpr int kDownConverters = 4;
    static constexpr int kSampleRates = 5;

    // The main window: its size at the skin's own scale, the least it may have, and the
    // widest it may be. It has no frame, so its outer rectangle is its client area.
    static constexpr int kWindowBaseWidth = 1024;
    static constexpr int kWindowBaseHeight = 620;
    static constexpr int kWindowMaxWidth = 2560;

    // The part of the screen a window may take, in pixels (right and bottom excluded).
    using ScreenArea = status_checks::ScreenArea;

    // Stored values at their defaults (window position 0, 0), run-time state as below,
    // empty texts.
    CStatus();

    // Fills the record from the settings store of the program called applicationTitle.
    // Missing values take their defaults; the window is centred in the screen's work area
    // by default. Every value is brought into the range the program can use (see
    // status.cpp); the window's size into the base size .. the work area, and its place into
    // the work area, so that its title band and buttons are on screen. Result 0.
    int Load(std::string_view applicationTitle, const ScreenArea& workArea);
    // The same with a work area at the screen's top-left corner.
    int Load(std::string_view applicationTitle, int desktopWidth, int desktopHeight) {
        return Load(applicationTitle, ScreenArea{0, 0, desktopWidth, desktopHeight});
    }

    // Writes every stored value back (all but "NetConnTimeOut", which is only read, and
    // "StrDelayEn", which only this writes) and replaces the store's file in one step.
    // "CenterFreq" is written as StoredCenterFreq below. Result 0, or -1 when the file could
    // not be written (the old file is then unchanged; `why`, when given, says what failed:
    // platform/profile_store.h).
    int Save(std::string_view applicationTitle, std::string* why = nullptr) const;

    // The centre as a load reads it back: the same receiver frequency shown through the
    // stored down-converter (ExtDCOffsetIdx), which is the one a load selects. A server's or
    // a recording's LO (ConverterOffset while their source is on) is not stored, so their
    // centre, 114 MHz behind a 100 MHz LO, is kept as the receiver's 14 MHz; stored as shown,
    // the next start would clamp it to the receiver's 40 MHz.
    int StoredCenterFreq() const;

    // Reads the cipher pair again from the settings file the last Load read, so that a pair
    // edited there holds from the next connect on (a record never loaded keeps its own). It
    // only reads: a file too large to read gives the default pair, as a missing one does,
    // and stays where it is; RefusedSettingsFile keeps what the load found.
    void ReadCipherPair();

    // Sets MainWidthIdx and IfWidthIdx for a main display displayWidth pixels wide.
    void ChooseFFTSizes(int displayWidth);

    // Sets RefusedSettingsFile, RefusedSettingsKeptAs and SettingsLinesNotRead (below) from the
    // store a load reads.
    void NoteRefusedFile(const platform::ProfileStore& store);

    // ---- Stored values, in the store's units (Hz, ms, dB x 1000, indices). ----
    // Window position and size in pixels, and whether it is maximised.
    int X, Y, W, H;
    int WinMaximized;
    int MainFFTPhasesIdx;        // 0..2: block count 1, 2, 4 of the main spectrum
    int SnapIdx;                 // 0..3
    int ClientVideoRate;         // 10..100 %
    int DisplayMainRefreshRate;  // 0..2
    int WFVel;
    int WFAgc;  // 0..2
    int PalUserX1, PalUserY1, PalUserX2, PalUserY2;
    int ShowOptDlg;
    int RecTime0125K, RecTime0250K, RecTime0500K, RecTime1000K, RecTime2000K;  // minutes
    int AMPostAGC;
    int AvgMainEnable, AvgSecEnable;
    int NREnable, NBEnable, AFCEnable;
    int RevWF, ShowdBs, PeakSrc;
    int LevelBarPos;     // 0..2
    int MkrUnits;        // 0..1
    int MkrLogInterval;  // 0..5
    // Down-converters 1..4 at [0..3]: LO offset in Hz, gain in dB x 1000.
    std::array<int, kDownConverters> ExtDCOffset;
    std::array<int, kDownConverters> ExtDCGain;
    int ExtDCOffsetIdx;  // 0 none, 1..4
    int AGCDrakeMode;
    int AGCThreshold;            // millionths
    int AGCRiseTime_ms;          // 5..100
    int AMHighPass;              // Hz, 20..500
    int CWPitch, RTTYPitch;      // Hz, 300..3000
    int VBFilterTaps;            // even, 32..512
    int AudioLatency;            // sound output buffers
    int AdcSamplingRate;         // Hz, 40..160 MHz
    int DdcSamplingRateIdx;      // 0..4: 125, 250, 500, 1000, 2000 kS/s
    int MainFFTIdx;              // 0..8
    int CFStepIdx;               // 0..11
    // Hz, -40 MHz .. 1000 MHz and +-2 MHz; tuned frequency = CenterFreq - FreqOffset.
    int CenterFreq, FreqOffset;
    int RefLevel;       // dB, -150..20
    int RefScaleIdx;    // 0..4
    int AttenuatorIdx;  // 0..3: 0, 10, 20, 30 dB
    int PaletteIDX;     // 0..11, 11 the user palette
    std::array<int, kPalettes> PalBright;
    std::array<int, kPalettes> PalContrast;
    int MemListIdx;  // 0..4
    int Preselector;
    int AdcPreamp;
    int AdcDither;
    // Passband width and centre in Hz by demodulator group and bandwidth index.
    std::array<std::array<int, kBandwidthIndices>, kDemodulatorGroups> FltBw;
    std::array<std::array<int, kBandwidthIndices>, kDemodulatorGroups> FltFc;
    int DemIdx;                                        // 0..8
    std::array<int, kDemodulatorGroups> DemBwIdx;      // 0..6 per group
    std::array<int, kDemodulatorGroups> DemWhStepIdx;  // 0..8 per group
    std::array<int, kDemodulatorGroups> DemAgcIdx;     // 0..3 per group
    int DispFnIdx;                                     // 0..1
    int SecDispFnIdx;                                  // 0..1
    int TuneMode;
    int SmtrMode;  // 0..1
    int MainAvgVal, SecAvgVal;
    int NBVal;
    int NBType;  // 0..2
    int NRVal;
    int VolVal;  // dB x 10
    int VComPort;
    int MouseWheelReverse;
    int StrDelayIdx;  // 0..5
    int FMDeEmphTau;  // microseconds
    int ClientPort;
    int ServerLastPort;
    int NetConnTimeOut;  // seconds
    std::string Userlist1FileName, Userlist2FileName;
    std::string ClientNickname, ClientCountry, ClientLong, ClientLat;
    std::string ServerLastIpAddr;
    std::string ServerLastPassw;
    // The servers' map page: "Show Map" opens this address with the server identifier
    // appended in decimal; empty (the default) disables the button.
    std::string ServerMapPage;
    // "CipherExponentE" and "CipherExponentD", the exponent pair of the session cipher
    // (engine/control/cipher_exponents.h): 48-bit values in hexadecimal, as the settings file
    // writes them. The program has no control for the pair, so the file's text is the pair:
    // kept as written, never repaired; a pair that is not valid is refused where a session
    // starts, with the value at fault and why (engine/control/cipher_pair_fault.h), and a
    // save leaves the file's text as it is.
    std::string CipherExponentEText, CipherExponentDText;

    // ---- Run-time state. ----
    double CurrentRateKsps = 500.0;  // from DdcSamplingRateIdx at load
    double SmeterCalOffset = -4.0;   // dB; -7.5 with the ADC preamplifier on
    int ConverterOffset = 0;         // Hz, of the selected down-converter
    double ConverterGain = 0.0;      // dB, of the selected down-converter
    // Stored together as "RTTYCWRev": bit 0 RTTY, bit 1 CW.
    std::uint8_t CwReverse = 0;
    std::uint8_t RttyReverse = 0;
    std::uint8_t StrDelayEn = 0;  // stream delay; off after every load
    std::uint8_t FMDeEmphEnable = 0;
    // Largest main FFT index and IF span index the display width allows; see ChooseFFTSizes.
    int MainWidthIdx = 8;
    int IfWidthIdx = 5;
    double ModeShift = 0.0;  // Hz
    int PreselectorBand = 0;
    int ManualNotchOn = 0;
    double NotchFreq = 0.0;
    int FilteredIfSpectrum = 0;
    // 8-byte FPGA descrambling key record of each rate index.
    std::array<const std::uint8_t*, kSampleRates> FpgaKeyRecords{};
    int InputSource = -1;  // 0 receiver, 1 WAV file, 2 network
    int FileMode = -1;
    int PlaybackLoaded = 0;
    int PlaybackOpen = 0;
    int Playing = 0;
    int Recording = 0;
    std::int64_t PlaybackStartTime = 0;  // seconds since 1970-01-01 UTC
    // The session with a server, written by the network input's receive thread during the
    // hand-shake and read by the window and the remote controller on theirs.
    SharedValue<std::uint32_t> serverStamp{0};  // the server's stamp from its hello
    SharedValue<std::uint32_t> clientStamp{0};  // ours, taken when the hello arrived
    SharedValue<int> legacyServer{0};           // 1 when the hello's protocol version is not 32
    SharedValue<int> Unauthenticated{0};        // 1 while the session is time-limited
    SharedValue<int> ServerMode{0};             // 0 LAN, 1 ADSL, 2 GPRS
    SharedValue<int> ReceiverSerial{0};         // the server's receiver, 0xFFFF until it read it
    // 1 until a load finds a value of the start-up set (window size, tuning, demodulator,
    // filters, display) away from its default.
    int AllDefault = 1;
    // Set by a load that refused the settings file unread, so that every value took its
    // default: the file's path; why, naming it ("<file> is not a regular file (a FIFO)",
    // "<file> is larger than 1 MiB", "<file> cannot be read (Permission denied)"); and where
    // a file too large is kept now (empty when it could not be moved aside, and for anything
    // but a readable regular file: the saves then leave it as it is). See
    // platform/profile_store.h.
    std::string RefusedSettingsFile;
    std::string RefusedSettingsWhy;
    bool RefusedSettingsTooLarge = false;
    std::string RefusedSettingsKeptAs;
    // The lines of the settings file that the load did not read, each naming the file and its
    // line (platform::ProfileStore::LinesNotRead), which the saves keep as they are.
    std::vector<std::string> SettingsLinesNotRead;

private:
    void ReadCipherPair(const platform::ProfileStore& store);

    // The application title of the store the last Load read; empty before one.
    std::string loadedTitle_;
};
