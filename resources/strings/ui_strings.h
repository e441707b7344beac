#pragma once
// Literal texts of the receiver program's windows: titles, skin captions and button captions.
// Code and tests take them from here, so a text is written once.

namespace ui_text {

inline constexpr const char* kAppTitle = "Tolvane";

// Group captions painted on the main window's skin, over each group of controls.
inline constexpr const char* kCapAttenuator = "ATTENUATOR";
inline constexpr const char* kCapFrontEnd = "FRONT END";
inline constexpr const char* kCapRefLevel = "REF LEVEL";
inline constexpr const char* kCapScale = "SCALE";
inline constexpr const char* kCapSpan = "SPAN";
inline constexpr const char* kCapCfStep = "CF STEP";
inline constexpr const char* kCapWheelStep = "WHEEL STEP";
inline constexpr const char* kCapRate = "RATE kS/s";
inline constexpr const char* kCapSource = "SOURCE";
inline constexpr const char* kCapBandwidth = "BW";
inline constexpr const char* kCapAgc = "AGC";
inline constexpr const char* kCapDetector = "DET";
inline constexpr const char* kCapAveraging = "AVG";
inline constexpr const char* kCapBlanker = "NB";
inline constexpr const char* kCapNoiseReduction = "NR";
inline constexpr const char* kCapVolume = "VOL";
inline constexpr const char* kCapLists = "LISTS";
inline constexpr const char* kCapMarkers = "MARKERS";

// Button captions of the main window.
inline constexpr const char* kAttenuator[4] = {"Off", "10 dB", "20 dB", "30 dB"};
inline constexpr const char* kRates[5] = {"125", "250", "500", "1000", "2000"};
inline constexpr const char* kSources[3] = {"Tolvane", "Wav", "Net"};
inline constexpr const char* kBandwidths[7] = {"50 kHz", "25 kHz", "12 kHz", " 6 kHz",
                                               " 3 kHz", "1.6kHz", "0.8kHz"};
inline constexpr const char* kAgc[4] = {"Fast", "Med", "Slow", "Off"};
inline constexpr const char* kModes[9] = {"AM", "SAM", "CW", "RTTY", "USB",
                                          "LSB", "FM", "DRM", "USER"};
inline constexpr const char* kRttyCaption = "/RTTY";

// The About box.
inline constexpr const char* kAboutTitle = "About Tolvane V5";
inline constexpr const char* kAboutProgramName = "Tolvane ";
inline constexpr const char* kAboutDescription = "Direct Sampling HF Receiver";
inline constexpr const char* kAboutSoftwareSettings = "Software Settings";
inline constexpr const char* kAboutNetworkSettings = "Network Settings";

}  // namespace ui_text
