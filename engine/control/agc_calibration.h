// The muted AGC's level calibration as the settings record states it. The server's record
// derives from the receiver program's and keeps these values in the same fields, so both
// programs' controllers fill their AGC blocks with this one rule.
#pragma once

#include "engine/dsp/demod/agc.h"

class CStatus;

// S-meter calibration (dB), attenuator index, converter gain (dB), preselector flag and band
// of `settings`, whose load has brought the indices into their ranges. The caller hands the
// result to CDspAgcCtlMuted::SetCalibration whenever one of them changes.
CDspAgcCalibration AgcCalibrationOf(const CStatus& settings);
