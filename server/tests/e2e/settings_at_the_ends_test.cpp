// The server program started on a settings file whose ADC clock, converter gain and server mode
// lie at the ends of their type, against the receiver program's network input on loopback:
// the hello carries the values as the load brought them into range, and the client takes it
// (a clock outside 72..88 MHz or a gain beyond 80 dB would make every client refuse it).
#include <gtest/gtest.h>

#include <string>

#include "server/tests/e2e/remote_client.h"
#include "server/tests/e2e/server_process.h"

namespace e2e {
namespace {

bool Said(RemoteClient& client, const std::string& text) {
    for (const auto& m : client.Window().messages.Get())
        if (m == text) return true;
    return false;
}

TEST(SettingsAtTheEnds, AClockGainAndModeAtTheEndsOfTheirTypeGreetTheClientWithAHelloItTakes) {
    for (const char* end : {"2147483647", "-2147483648"}) {
        SCOPED_TRACE(end);
        const std::string lines = std::string("AdcSamplingRate=") + end + "\nExtDCGain=" + end +
                                  "\nServerMode=" + end + "\n";
        ServerProcess server({.serverMode = 0,
                              .address = "127.0.0.61",
                              .nickName = "Loopback",
                              .password = "",
                              .allowUnauthenticated = 1,
                              .moreSettings = lines});
        ASSERT_TRUE(server.Start()) << server.Failure();
        RemoteClient client(server.Address(), server.Port(), "");
        EXPECT_EQ(client.Start(), 1) << server.LogText();
        EXPECT_TRUE(Said(client, "Connected to remote Tolvane V5 Server"));
        EXPECT_FALSE(Said(client, "Invalid server configuration message"));
        // The mode falls back to its default, ADSL.
        EXPECT_TRUE(Said(client, "Loopback: Server is configured in ADSL mode"));
        client.Stop();
    }
}

}  // namespace
}  // namespace e2e
