// Bookkeeping that every DSP controller does the same way, whatever its chain: demodulator
// groups, the IF rate of a bandwidth class, the passband records of the settings, the output
// shift of each demodulator, the S-meter calibration and the preselector band shown. The
// controllers call these instead of keeping copies of their own.
#pragma once

class CStatus;

namespace controllertables {

constexpr int kModeUsb = 4;
constexpr int kModeLsb = 5;

// Group 0..6 of demodulator 0..8 (AM and SAM share one, USB and LSB another); -1 outside.
int DemodulatorGroup(int mode);

// IF sample rate of bandwidth class 0..6 in Hz: 62500 / 2^class (62500 .. 976.5625); 0
// outside the range.
double IfRateHz(int bandwidthIndex);

// The IF rate is at most kMaxIfRateHz. A passband's edges lie within +-kMaxEdgeHz: the
// settings hold its width to 62.5 kHz and its centre within 31.25 kHz either way, which a
// narrow IF does not narrow further.
constexpr double kMaxIfRateHz = 62500.0;
constexpr double kMaxEdgeHz = 62500.0;

// Passband edges (fractions of the IF rate, cycles per sample) that a controller applies:
// finite, within the IF band and the low below the high, -0.5 <= low < high <= 0.5. The
// band-pass takes them, and the settings record holds their width (at most the IF rate,
// 62.5 kHz) and centre (within half of it either way) as its load keeps them. Others are
// refused whole: edges beyond half the rate only alias onto the band.
bool IsPassband(double low, double high);

// Stores filter edges low < high (fractions of rateHz, cycles per sample) as the centre and
// width in Hz of the current demodulator's group and bandwidth class:
// FltFc = trunc(0.5 (low + high) rateHz), negated for LSB, FltBw = trunc((high - low) rateHz).
// Returns the width in Hz; nothing is stored (and 0 returned) for a rate that is not within
// 0 < rate <= kMaxIfRateHz or an edge beyond +-kMaxEdgeHz (or not a number).
int StorePassband(CStatus& settings, double low, double high, double rateHz);

// The edges of a stored passband of centreHz and widthHz as fractions of rateHz, mirrored for
// LSB, brought into the band IsPassband takes, so that what the controller then applies (and
// stores) is what the settings hold: an edge beyond half the rate is moved to it (a 10 kHz
// passband at a 3.9 kHz IF becomes the whole IF), and a passband with nothing inside the band,
// or no width, becomes the band-pass's initial one, +-CDspKaiserBPFFir::kInitialEdge. The
// settings hold widths and centres for the widest IF, and a bank record brings any. False for
// a rate of 0.
bool PassbandEdges(int centreHz, int widthHz, bool lsb, double rateHz, double& low, double& high);

// The output shift of demodulator 0..8: AM, SAM, FM (0, 1); CW (CWPitch, 1) and RTTY
// (RTTYPitch, 1), each negated when its reverse flag is set; USB (1500, 1); LSB (-1500, 1);
// DRM (8000, 1); USER (0, 0). False for another mode.
bool ModeOutputShift(const CStatus& settings, int mode, int& hz, int& realOutput);

// The S-meter's level in dBm for a level in dB before calibration: + the attenuator's loss
// (0, 10, 20, 30 dB), + the S-meter calibration, - the down-converter's gain, + with the
// preselector on its gain in the band shown.
double CalibratedLevelDbm(const CStatus& settings, double levelDb);

// The preselector band 0..10 that the display shows for CenterFreq in Hz: 10 when the
// preselector is off.
int PreselectorBand(int centerHz, int on);

}  // namespace controllertables
