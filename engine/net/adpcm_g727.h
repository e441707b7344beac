// Adaptive differential PCM at 4 bits per sample, in floating point: a 2-pole, 6-zero
// predictor, a quantizer on the log2 of the difference with 8 magnitude levels and a sign
// bit, and a scale factor adapted from a weight table. The server's encoder turns 16-bit
// samples into 4-bit codes; the client's decoder turns them back. Both run the same
// adaptation on the same values, so they stay in step as long as no code is lost; a decoder
// that starts against a running encoder converges through the leakage of the coefficients.
// A 4-bit code is a sign (bit 3: the difference is negative) and a magnitude code (bits 0-2).
#pragma once

#include <cstdint>

class CQmAdpcmG727 {
public:
    // Entries of the encoder's index table: L - lMin runs from 0 to 320.
    static constexpr int kIndexTableSize = 512;

    CQmAdpcmG727();
    virtual ~CQmAdpcmG727() = default;

    // Back to the initial state: scale factor 1.0625, predictor coefficients 0, the six
    // stored differences 32, the two stored samples 0, 4-bit tables.
    void Reset();
    // Points the tables at the row for `bits` (4) and builds the encoder's index table with
    // lMin and lMax.
    void BuildIndexTable();
    // Reconstructs the 16-bit sample of a 4-bit code (bits above 3 are ignored).
    int16_t Decode(uint8_t code);

    // State of the current sample, for checks of encoder against decoder.
    int16_t GetReconstruction() const { return sr_; }
    int16_t GetPrediction() const { return se_; }
    double GetScaleFactor() const { return yu_; }
    double GetPole1() const { return a1_; }
    double GetPole2() const { return a2_; }
    int GetIndex(int j) const { return indexTable_[j]; }
    int GetLMin() const { return lMin_; }
    int GetLMax() const { return lMax_; }

protected:
    // se, sez and y of the current sample.
    void Predict();
    // Quantised difference of magnitude code `code` at scale y, negated for sign 8.
    int16_t Dequantize(int code, int sign) const;
    // The common state update after code, dq, sr, sez and y of the current sample are set.
    void Adapt();

    int bits_ = 4;
    double yu_ = 1.0625;  // scale factor, log2 domain
    double b_[6] = {};    // zero predictor, b_[0] weighs the newest difference
    double a1_ = 0.0;     // pole predictor
    double a2_ = 0.0;
    int16_t dqHistory_[6] = {};  // last six quantised differences, [0] the newest
    int16_t srHistory_[2] = {};  // last two reconstructed samples, [0] the newest
    int8_t pk_[2] = {};          // signs of the last two values of dq + sez, [0] the newest
    int16_t se_ = 0;             // pole prediction, the estimate of the current sample
    int16_t sez_ = 0;            // zero-predictor sum, used only by the pole adaptation
    int16_t dq_ = 0;
    int16_t sr_ = 0;
    uint8_t code_ = 0;  // magnitude code 0..7
    double y_ = 0.0;    // scale factor used for the current sample
    // Magnitude code by L - lMin, L in hundredths of log2 of |d| relative to the scale.
    uint8_t indexTable_[kIndexTableSize] = {};
    int16_t lMin_ = -5;
    int16_t lMax_ = 316;
    const double* levels_ = nullptr;   // decision levels, log2
    const double* recon_ = nullptr;    // reconstruction levels, log2
    const double* weights_ = nullptr;  // scale-factor weights
    double logScale_ = 0.0;            // 100 / ln 2: natural log to hundredths of log2
    uint8_t signMask_ = 8;
    uint8_t magnitudeMask_ = 7;
};

class CQmAdpcmG727Decoder : public CQmAdpcmG727 {
public:
    CQmAdpcmG727Decoder();
};

class CQmAdpcmG727Encoder : public CQmAdpcmG727 {
public:
    CQmAdpcmG727Encoder();
    // The 4-bit code of a 16-bit sample.
    uint8_t Encode(int16_t sample);
};
