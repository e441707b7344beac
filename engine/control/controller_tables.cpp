/*
 * Implements the shared controller bookkeeping as free functions over the settings record and
 * small constant tables. StorePassband and PassbandEdges are the two directions of one conversion,
 * from edges as fractions of the IF rate to a stored centre and width in Hz and back, each
 * applying the LSB mirror. The table lookups refuse an index outside their table by returning -1,
 * 0, false or 10, or by adding nothing, rather than reading past it.
 */
#include "engine/control/controller_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/control/status.h"
#include "engine/dsp/filters/kaiser_filter.h"

namespace controllertables {

int DemodulatorGroup(int mode) {
    // Modes 0 and 1 share group 0, and modes 4 and 5 (USB, LSB) share group 3. The array's size
    // ties the table to CStatus::kDemodulators.
    static constexpr std::array<int, CStatus::kDemodulators> kGroupOf = {0, 0, 1, 2, 3, 3, 4, 5, 6};
    if (mode < 0 || mode >= CStatus::kDemodulators) return -1;
    return kGroupOf[mode];
}

double IfRateHz(int bandwidthIndex) {
    if (bandwidthIndex < 0 || bandwidthIndex >= CStatus::kBandwidthIndices) return 0.0;
    // ldexp halves 62500 once per class, so class 3 gives 62500 / 8 = 7812.5 Hz.
    return std::ldexp(62500.0, -bandwidthIndex);
}

bool IsPassband(double low, double high) {
    // NaN fails every comparison, an infinity the band's.
    return low >= -0.5 && high <= 0.5 && low < high;
}

int StorePassband(CStatus& settings, double low, double high, double rateHz) {
    const int g = DemodulatorGroup(settings.DemIdx);
    // NaN is no edge: its comparisons are false.
    const auto isEdge = [rateHz](double e) { return std::fabs(e * rateHz) <= kMaxEdgeHz; };
    // The negated rate test also refuses NaN. g < 0 stops a DemBwIdx read for a mode outside the
    // table.
    if (!(rateHz > 0.0 && rateHz <= kMaxIfRateHz) || g < 0 || !isEdge(low) || !isEdge(high)) {
        return 0;
    }
    const int b = settings.DemBwIdx[g];
    if (b < 0 || b >= CStatus::kBandwidthIndices) return 0;
    // Edges of at most +-kMaxEdgeHz: both products stay far inside the int range.
    int centre = static_cast<int>((low * rateHz + high * rateHz) * 0.5);
    if (settings.DemIdx == kModeLsb) centre = -centre;
    const int width = static_cast<int>(high * rateHz - low * rateHz);
    settings.FltFc[g][b] = centre;
    settings.FltBw[g][b] = width;
    return width;
}

bool PassbandEdges(int centreHz, int widthHz, bool lsb, double rateHz, double& low, double& high) {
    if (rateHz == 0.0) return false;
    // For LSB the band is mirrored about zero. Centre 1500 Hz and width 2400 Hz give edges of
    // -2700 and -300 Hz before they are divided by the rate.
    const double half = widthHz * 0.5;
    if (lsb) {
        low = (-half - centreHz) / rateHz;
        high = (half - centreHz) / rateHz;
    } else {
        low = (centreHz - half) / rateHz;
        high = (centreHz + half) / rateHz;
    }
    // Clamping comes before the test. A band reaching past the rate's half is cut at it, but one
    // lying wholly above 0.5 ends with low >= high = 0.5, and a zero width gives low == high; both
    // take the initial edges.
    low = std::max(low, -0.5);
    high = std::min(high, 0.5);
    if (!IsPassband(low, high)) {
        low = -CDspKaiserBPFFir::kInitialEdge;
        high = CDspKaiserBPFFir::kInitialEdge;
    }
    return true;
}

bool ModeOutputShift(const CStatus& settings, int mode, int& hz, int& realOutput) {
    // realOutput is set before the switch, so it reads 1 even when the mode is refused; hz is left
    // untouched in that case.
    realOutput = 1;
    switch (mode) {
        case 0:
        case 1:
        case 6: hz = 0; return true;
        case 2: hz = settings.CwReverse ? -settings.CWPitch : settings.CWPitch; return true;
        case 3: hz = settings.RttyReverse ? -settings.RTTYPitch : settings.RTTYPitch; return true;
        case kModeUsb: hz = 1500; return true;
        case kModeLsb: hz = -1500; return true;
        case 7: hz = 8000; return true;
        case 8:
            hz = 0;
            realOutput = 0;
            return true;
        default: return false;
    }
}

double CalibratedLevelDbm(const CStatus& settings, double levelDb) {
    static constexpr std::array<double, 4> kAttenuatorLossDb = {0.0, 10.0, 20.0, 30.0};
    static constexpr std::array<double, 11> kPreselectorGainDb = {0.6, 2.5, 2.4, 1.7, 1.1, 1.1,
                                                                  2.8, 1.9, 1.5, 1.1, 0.0};
    // The attenuator and preselector terms are added only for indices inside their tables; any
    // other index adds 0 dB.
    double level = levelDb + settings.SmeterCalOffset - settings.ConverterGain;
    const int a = settings.AttenuatorIdx;
    if (a >= 0 && a < static_cast<int>(kAttenuatorLossDb.size())) level += kAttenuatorLossDb[a];
    const int band = settings.PreselectorBand;
    if (settings.Preselector != 0 && band >= 0 &&
        band < static_cast<int>(kPreselectorGainDb.size())) {
        level += kPreselectorGainDb[band];
    }
    return level;
}

int PreselectorBand(int centerHz, int on) {
    // Scanning the upper edges in rising order returns the first band whose edge lies above
    // centerHz. 7 MHz passes 6 MHz and is below 8.4 MHz, so it gives band 5. A negative frequency
    // gives band 0, and 32 MHz and above give 10.
    if (on == 0) return 10;
    // Upper edges in Hz of bands 0..9; band 10 above the last.
    static constexpr std::array<int, 10> kUpperHz = {1700000,  2100000, 3000000,  4200000,
                                                     6000000,  8400000, 12000000, 17000000,
                                                     24000000, 32000000};
    for (int band = 0; band < static_cast<int>(kUpperHz.size()); ++band) {
        if (centerHz < kUpperHz[band]) return band;
    }
    return 10;
}

}  // namespace controllertables
