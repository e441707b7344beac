/*
 * Table-driven tests of two server helpers. LogText escapes bytes that are not printable and
 * bounds the output length. FindClientConfigFault returns an optional fault text for a client
 * configuration. Each configuration case copies an accepted base, changes one field, and compares
 * the fault text or its absence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/control/status.h"
#include "server/client_config_check.h"
#include "server/log_text.h"

namespace {

TEST(LogText, EscapesWhatIsNotPrintableAndBoundsTheLength) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    // Escapes are uppercase hex. A NUL becomes \x00, a backslash is doubled, CR and LF become \x0D
    // and \x0A, and each byte of a multi-byte character is escaped on its own. With a bound of 4,
    // "0123456789" keeps four characters and gets "..." appended; an empty input stays empty.
    const Case cases[] = {
        {"Lat 45.1N", 80, "Lat 45.1N"},
        {std::string("a\0b", 3), 80, "a\\x00b"},
        {"back\\slash\r\n", 80, "back\\\\slash\\x0D\\x0A"},
        {"\xC3\xA9t\xC3\xA9", 80, "\\xC3\\xA9t\\xC3\\xA9"},
        {"0123456789", 4, "0123..."},
        {"", 4, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(server::LogText(c.in, c.max), c.out) << c.out;
}

TEST(FindClientConfigFault, ChecksEveryFieldThatBecomesAnIndexDivisorOrRate) {
    const auto base = session::ClientConfig::FromStatus(::CStatus(), 40000, false);
    // The base must pass, so that any fault a case gets comes from its one change.
    EXPECT_FALSE(server::FindClientConfigFault(base));
    struct Case {
        const char* name;
        std::function<void(session::ClientConfig&)> change;
        const char* fault;  // nullptr: accepted
    };
    // The cases sit on each side of a bound. Rate index 4 passes and 5 fails; rise times 0 and 101
    // fail; UDP port 1023 fails while 0, 1024 and 65535 pass; an offset of −1000000 passes while
    // 1000001 fails.
    const Case cases[] = {
        {"rate 4", [](auto& c) { c.rateIndex = 4; }, nullptr},
        {"rate 5", [](auto& c) { c.rateIndex = 5; }, "rate index 5"},
        {"bandwidth 7", [](auto& c) { c.bandwidthIndex = 7; }, "bandwidth index 7"},
        {"demodulator 9", [](auto& c) { c.demodulator = 9; }, "demodulator 9"},
        {"attenuator 4", [](auto& c) { c.attenuator = 4; }, "attenuator 4"},
        {"blanker 3", [](auto& c) { c.nbType = 3; }, "noise blanker type 3"},
        {"agc 4", [](auto& c) { c.agcIndex = 4; }, "AGC index 4"},
        {"fft 9", [](auto& c) { c.mainFftIndex = 9; }, "FFT index 9"},
        {"rise 0", [](auto& c) { c.agcRiseTime = 0; }, "AGC rise time 0"},
        {"rise 101", [](auto& c) { c.agcRiseTime = 101; }, "AGC rise time 101"},
        {"s-meter 2", [](auto& c) { c.smeterMode = 2; }, "S-meter mode 2"},
        // The centre is never refused, wherever it lies: the server clamps it.
        {"centre 40 MHz", [](auto& c) { c.centerFreq = 40000000; }, nullptr},
        {"centre above", [](auto& c) { c.centerFreq = 40000001; }, nullptr},
        {"centre negative", [](auto& c) { c.centerFreq = 0xFFFFFFFF; }, nullptr},
        {"centre lowest", [](auto& c) { c.centerFreq = 0x80000000; }, nullptr},
        {"offset -1 MHz", [](auto& c) { c.freqOffset = static_cast<std::uint32_t>(-1000000); },
         nullptr},
        {"offset beyond", [](auto& c) { c.freqOffset = 1000001; }, "frequency offset 1000001"},
        {"udp port 0", [](auto& c) { c.udpPort = 0; }, nullptr},
        {"udp port 1023", [](auto& c) { c.udpPort = 1023; }, "UDP port 1023"},
        {"udp port 1024", [](auto& c) { c.udpPort = 1024; }, nullptr},
        {"udp port 65535", [](auto& c) { c.udpPort = 65535; }, nullptr},
    };
    for (const Case& c : cases) {
        auto config = base;
        c.change(config);
        const auto fault = server::FindClientConfigFault(config);
        if (c.fault) {
            // value_or("none") makes a missing fault compare unequal and print readable text.
            EXPECT_EQ(fault.value_or("none"), c.fault) << c.name;
        } else {
            // The streamed message is evaluated only when the expectation fails, and a failure
            // here means fault has a value, so *fault is dereferenced only then.
            EXPECT_FALSE(fault) << c.name << ": " << *fault;
        }
    }
}

}  // namespace
