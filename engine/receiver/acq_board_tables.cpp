#include "engine/receiver/acq_board_tables.h"

#include <cmath>
#include <cstring>

#include "engine/control/status.h"

namespace {

std::array<BitstreamName, kAcqRateCount> MakeNames() {
    std::array<BitstreamName, kAcqRateCount> rows{};
    for (int i = 0; i < kAcqRateCount; ++i) {
        const char* name = tolvaneusb::kFpgaBitstreamNames[static_cast<std::size_t>(i)];
        std::memcpy(rows[static_cast<std::size_t>(i)].data(), name, std::strlen(name) + 1);
    }
    return rows;
}

// Upper edges (Hz, exclusive) of bands 0..9; above the last, band 10.
constexpr std::array<std::int64_t, 10> kBandEdgesHz = {1700000,  2100000,  3000000,  4200000,  6000000,
                                                       8400000, 12000000, 17000000, 24000000, 32000000};

}  // namespace

const BitstreamName& AcqBitstreamName(int rateIndex) {
    static const std::array<BitstreamName, kAcqRateCount> names = MakeNames();
    return names[static_cast<std::size_t>(rateIndex)];
}

void SetFpgaKeyRecords(CStatus& settings) {
    for (int i = 0; i < kAcqRateCount; ++i)
        settings.FpgaKeyRecords[static_cast<std::size_t>(i)] = kAcqKeyRecords[static_cast<std::size_t>(i)].data();
}

int PreselectorBand(std::int64_t receiverHz, bool on) {
    if (!on) return kPreselectorBypass;
    int band = 0;
    while (band < static_cast<int>(kBandEdgesHz.size()) && receiverHz >= kBandEdgesHz[static_cast<std::size_t>(band)])
        ++band;
    return band;
}

std::uint32_t TuningWord(std::int64_t receiverHz, double adcClockHz) {
    if (!(adcClockHz > 0.0)) return 0;
    const double word = static_cast<double>(receiverHz) * 4294967296.0 / adcClockHz;
    // The low 32 bits of the truncated word, taken with fmod (exact) so that a word past
    // 64 bits (a clock set absurdly low) is still defined: the same as the 64-bit cast below.
    double low = std::fmod(std::trunc(word), 4294967296.0);
    if (low < 0.0) low += 4294967296.0;
    return static_cast<std::uint32_t>(low);
}
