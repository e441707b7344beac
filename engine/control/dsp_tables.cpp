/*
 * Tests the attenuator index against its step count, and the band index only while the preselector
 * is on.
 */
#include "engine/control/dsp_tables.h"

#include "engine/control/status.h"

namespace dsptables {

bool FrontEndIndicesValid(const CStatus& settings) {
    return InRange(settings.AttenuatorIdx, kAttenuatorSteps) &&
           (settings.Preselector == 0 || InRange(settings.PreselectorBand, kPreselectorBands));
}

}  // namespace dsptables
