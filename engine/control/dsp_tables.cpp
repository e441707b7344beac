#include "engine/control/dsp_tables.h"

#include "engine/control/status.h"

namespace dsptables {

std::optional<double> SMeterCalibrationDb(const CStatus& settings) {
    if (!InRange(settings.AttenuatorIdx, static_cast<int>(kAttenuatorLossDb.size()))) {
        return std::nullopt;
    }
    double db = kAttenuatorLossDb[settings.AttenuatorIdx] + settings.SmeterCalOffset -
                settings.ConverterGain;
    if (settings.Preselector != 0) {
        if (!InRange(settings.PreselectorBand, static_cast<int>(kPreselectorGainDb.size()))) {
            return std::nullopt;
        }
        db += kPreselectorGainDb[settings.PreselectorBand];
    }
    return db;
}

}  // namespace dsptables
