#include "ui/main/span_label.h"

namespace ui::mainwnd {

namespace {
// Close to the rate divided by the FFT size, as the labels have always shown it.
constexpr int kBinWidth[5][9] = {
    {477, 954, 1907, 3815, 7629, 15259, 30517, 61035, 122070},
    {954, 1907, 3815, 7629, 15259, 30517, 61035, 122070, 244141},
    {1907, 3815, 7629, 15259, 30517, 61035, 122070, 244141, 488281},
    {3815, 7629, 15259, 30517, 61035, 122070, 244141, 488281, 976562},
    {7629, 15259, 30517, 61035, 122070, 244141, 488281, 976562, 1953124},
};
}  // namespace

int BinWidthMilliHz(int rateIdx, int fftIdx) {
    if (rateIdx < 0 || rateIdx > 4 || fftIdx < 0 || fftIdx > 8) return 0;
    return kBinWidth[rateIdx][fftIdx];
}

}  // namespace ui::mainwnd
