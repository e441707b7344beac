/*
 * Out-of-line operations of the fake owner. Each appends one text line to calls, and some also
 * change status or tunedHz or return the result field a test chose.
 */
#include "ui/vcom/tests/fake_vcom_owner.h"

#include <cstdio>

namespace ui::vcom::testing {

int FakeVComOwner::TuneTo(double kHz) {
    LogValue("TuneTo", kHz);
    // The range is inclusive. A refused tune leaves tunedHz unchanged, but the request was already
    // logged above.
    if (kHz < lowestKhz || kHz > highestKhz) return 0;
    // Rounds to the nearest hertz, so 7055.0 kHz gives 7055000.
    tunedHz = static_cast<int>(kHz * 1000.0 + 0.5);
    return 1;
}

void FakeVComOwner::SetAttenuator(int index) {
    status.AttenuatorIdx = index;
    Log("SetAttenuator " + std::to_string(index));
}

void FakeVComOwner::SetPreampAndDither(int preamp, int dither) {
    status.AdcPreamp = preamp;
    status.AdcDither = dither;
    Log("SetPreampAndDither " + std::to_string(preamp) + " " + std::to_string(dither));
}

int FakeVComOwner::StartRecording(const std::string& path) {
    Log("StartRecording " + path);
    // A zero result leaves status.Recording as it was.
    if (recordingResult) status.Recording = 1;
    return recordingResult;
}

void FakeVComOwner::SetPassbandEdges(int bwIndex, int a, int b, int rangeHz) {
    Log("SetPassbandEdges " + std::to_string(bwIndex) + " " + std::to_string(a) + " " +
        std::to_string(b) + " " + std::to_string(rangeHz));
}

void FakeVComOwner::LogValue(const char* name, double v) {
    char text[64];
    // The four decimals give lines such as "TuneTo 7055.0000", which the tests compare as exact
    // text.
    std::snprintf(text, sizeof text, "%s %.4f", name, v);
    Log(text);
}

}  // namespace ui::vcom::testing
