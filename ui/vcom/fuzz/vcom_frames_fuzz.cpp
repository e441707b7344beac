// Bytes from the serial line into the control port's parser and commands, against a main
// window in a state taken from the first bytes. Checks beyond "no crash": every write is a
// whole frame FE FE .. FD, a frequency the port accepted reads back unchanged, and a recording
// starts only under a name without control bytes, leaving no file behind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/vcom/tests/fake_vcom_owner.h"
#include "ui/vcom/vcom.h"

namespace {

std::string RecordingsFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-fuzz-rec-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    ui::vcom::testing::FakeVComOwner owner;
    owner.status.DemIdx = data[0] % 9;
    owner.status.CwReverse = data[1] & 1;
    owner.status.RttyReverse = (data[1] >> 1) & 1;
    owner.status.FileMode = (data[1] >> 2) & 1;
    owner.status.Recording = (data[1] >> 3) & 1;
    owner.levelDbm = static_cast<std::int8_t>(data[2]) * 2.0;
    owner.recordings = RecordingsFolder();
    owner.recordingResult = 0;  // the probe runs, no recording starts
    if (data[1] & 0x10) owner.record = std::array<std::uint8_t, 12>{};

    std::vector<std::uint8_t> written;
    ui::vcom::VCom vcom(owner, ui::vcom::VComHooks{
                                   [](const std::function<void()>& fn) { fn(); return true; },
                                   [](const std::string&) {},
                                   [&](const std::uint8_t* d, std::size_t n) -> long {
                                       if (n < 6 || d[0] != 0xFE || d[1] != 0xFE || d[n - 1] != 0xFD) std::abort();
                                       written.insert(written.end(), d, d + n);
                                       return static_cast<long>(n);
                                   }});
    vcom.OnBytes(data + 3, size - 3);

    const int tuned = owner.tunedHz;
    if (tuned < 0 || tuned > 40000000) std::abort();
    const auto bcd = ui::vcom::VCom::IntToBcd(tuned);
    const auto back = ui::vcom::VCom::BcdToInt(bcd.data(), bcd.size());
    if (!back || *back != tuned) std::abort();
    std::error_code ignored;
    if (!std::filesystem::is_empty(owner.recordings, ignored)) std::abort();
    for (const std::string& call : owner.calls) {
        if (call.rfind("StartRecording ", 0) != 0) continue;
        for (const unsigned char c : call) {
            if (c < 0x20 || c == 0x7F || c == 0xFF) std::abort();
        }
    }
    return 0;
}
