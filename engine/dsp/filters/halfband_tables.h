// Coefficient tables of the half-band decimators and interpolators.
//
// A half-band filter of N = 4K - 1 taps has its centre tap (position 2K - 1) equal to 0.5 and
// zeros at every other odd position, so a table holds only its 2K + 1 non-zero taps in filter
// order: the K taps at positions 0, 2, ..., 2K - 2, the centre 0.5, then the K taps at
// positions 2K, 2K + 2, ..., 4K - 2. Every table is symmetric.
//
// Each design is placed where it runs in a cascade: a stage with S stages after it only has
// to keep the band that survives those stages, so its stopband starts closer to half its
// input rate the earlier it runs (frequencies in cycles per input sample):
//
//   table             taps  passband to  stopband from  stopband attenuation
//   HalfBand7A          7   0.0015625    0.4984375      170 dB
//   HalfBand7B          7   0.003125     0.496875       165 dB
//   HalfBand7C          7   0.00625      0.49375        140 dB
//   HalfBand11         11   0.0125       0.4875         175 dB
//   HalfBand15         15   0.025        0.475          170 dB
//   HalfBand19         19   0.05         0.45           170 dB
//   HalfBand27         27   0.1          0.4            145 dB
//   HalfBand91         91   0.2          0.3            140 dB
//
// The interpolator tables, in cycles per output sample: a tone at f leaves an image at
// f - 0.5 that the stopband removes.
//
//   HalfBandInterp51   51   0.2          0.3             85 dB
//   HalfBandInterp15   15   0.1          0.4             88 dB
//   HalfBandInterp11   11   0.05         0.45           104 dB
//   HalfBandInterp7A    7   0.025        0.475           95 dB
//   HalfBandInterp7B    7   0.0125       0.4875         118 dB
//
// The taps sum to 1 only to the precision of the designs: within 1e-7 for the decimator
// tables, 4e-5 for the interpolator tables.
#pragma once

extern const double HalfBand7A[5];         // 7 taps
extern const double HalfBand7B[5];         // 7 taps
extern const double HalfBand7C[5];         // 7 taps
extern const double HalfBand11[7];         // 11 taps
extern const double HalfBand15[9];         // 15 taps
extern const double HalfBand19[11];        // 19 taps
extern const double HalfBand27[15];        // 27 taps
extern const double HalfBand91[47];        // 91 taps
extern const double HalfBandInterp51[27];  // 51 taps
extern const double HalfBandInterp15[9];   // 15 taps
extern const double HalfBandInterp11[7];   // 11 taps
extern const double HalfBandInterp7A[5];   // 7 taps
extern const double HalfBandInterp7B[5];   // 7 taps
