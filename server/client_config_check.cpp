/*
 * Checks a client's configuration against inclusive ranges, taken from the status record's table
 * sizes, the command limits and fixed bounds. It reports the first field out of range with its
 * value, and after the fields it reports a nonzero UDP port below kLowestClientUdpPort.
 */
#include "server/client_config_check.h"

#include <cstdint>

#include "engine/control/status.h"
#include "engine/net/cmd_limits.h"

namespace server {

namespace {

struct Field {
    const char* name;
    std::int64_t value;
    std::int64_t lo, hi;
};

}  // namespace

std::optional<std::string> FindClientConfigFault(const session::ClientConfig& c) {
    // Reads the unsigned offset as a signed 32-bit value. 0xFFFFFC18 becomes -1000 and passes,
    // where read unsigned it would be about four billion and fail.
    const auto asInt = [](std::uint32_t v) {
        return static_cast<std::int64_t>(static_cast<std::int32_t>(v));
    };
    const Field fields[] = {
        {"rate index", c.rateIndex, 0, ::CStatus::kSampleRates - 1},
        {"bandwidth index", c.bandwidthIndex, 0, ::CStatus::kBandwidthIndices - 1},
        {"demodulator", c.demodulator, 0, ::CStatus::kDemodulators - 1},
        {"attenuator", c.attenuator, cmdlimits::kAttenuator.lo, cmdlimits::kAttenuator.hi},
        {"noise blanker type", c.nbType, cmdlimits::kNoiseBlanker.lo, cmdlimits::kNoiseBlanker.hi},
        {"AGC index", c.agcIndex, cmdlimits::kAgcMode.lo, cmdlimits::kAgcMode.hi},
        {"FFT index", c.mainFftIndex, 0, 8},
        {"AGC rise time", c.agcRiseTime, cmdlimits::kAgcRiseTimeMs.lo,
         cmdlimits::kAgcRiseTimeMs.hi},
        {"S-meter mode", c.smeterMode, 0, 1},
        {"frequency offset", asInt(c.freqOffset), -kWidestOffsetHz, kWidestOffsetHz},
    };
    for (const Field& f : fields) {
        if (f.value < f.lo || f.value > f.hi)
            return std::string(f.name) + " " + std::to_string(f.value);
    }
    // Port 0 passes; port 80, say, gives "UDP port 80".
    if (c.udpPort != 0 && c.udpPort < kLowestClientUdpPort)
        return "UDP port " + std::to_string(c.udpPort);
    return std::nullopt;
}

}  // namespace server
