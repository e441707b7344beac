/*
 * Copies the settings record's S-meter offset, attenuator index, converter gain, preselector flag
 * and band into the calibration block unchanged.
 */
#include "engine/control/agc_calibration.h"

#include "engine/control/status.h"

CDspAgcCalibration AgcCalibrationOf(const CStatus& settings) {
    CDspAgcCalibration c;
    c.smeterCalOffsetDb = settings.SmeterCalOffset;
    c.attenuatorIdx = settings.AttenuatorIdx;
    c.converterGainDb = settings.ConverterGain;
    c.preselector = settings.Preselector;
    c.preselectorBand = settings.PreselectorBand;
    return c;
}
