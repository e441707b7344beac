// Writes the simulated receiver's FPGA bitstream files into the folder given as the only
// argument: for each sample rate, the bytes the simulator accepts, turned into the form the
// library loads (bit order reversed, then scrambled with that rate's key stream), so that
// loading them exercises the whole descrambling path.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/receiver/usblib/fpga_keys.h"
#include "engine/receiver/usblib/keygen48.h"
#include "platform/usb/sim_bitstreams.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string part = std::to_string(std::random_device{}());
    for (int rate = 0; rate < tolvaneusb::kFpgaRateCount; ++rate) {
        const auto wanted = platform::SimBitstream(rate);
        tolvaneusb::CKeygen48 keys(tolvaneusb::CKeygen48::SeedOf(tolvaneusb::kFpgaKeyRecords[rate]));
        std::vector<char> bytes(wanted.size());
        // The loader sends ReverseBits(file ^ key); reversing is its own inverse.
        for (std::size_t i = 0; i < wanted.size(); ++i)
            bytes[i] = static_cast<char>(tolvaneusb::ReverseBits(wanted[i]) ^ keys.NextByte());
        const auto path = folder / (std::string(tolvaneusb::kFpgaBitstreamNames[rate]) + ".sbs");
        // Two programs built into one folder write the same files at once (a test and its
        // threads variant, linked side by side): each writes under a name of its own, and
        // the renames then replace the files whole, whichever comes last.
        const auto temp = path.string() + "." + part + ".part";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "cannot write %s\n", temp.c_str());
                return 1;
            }
        }
        std::error_code error;
        std::filesystem::rename(temp, path, error);
        if (error) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.string().c_str(), error.message().c_str());
            return 1;
        }
    }
    return 0;
}
