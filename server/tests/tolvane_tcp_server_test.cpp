/*
 * Checks that CTolvaneTcpServer deciphers what a SessionCipher peer enciphered, and ignores
 * fragments too short to hold a block. Also checks that a server or announcer built with a refused
 * exponent pair reports a cipher error and neither starts, sends nor deciphers.
 */
#include "server/tolvane_tcp_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "server/tolvane_udp_output.h"

namespace {

using server::CTolvaneTcpServer;

TEST(CTolvaneTcpServer, DeciphersWhatAPeerWithThePairEnciphered) {
    const CTolvaneTcpServer server;
    const SessionCipher client;
    std::vector<std::uint8_t> plain(248);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::vector<std::uint8_t> message = plain;
    client.EncryptMessage(message.data(), message.size());
    ASSERT_EQ(server.DecipherMessage(message.data(), static_cast<int>(message.size())), 1);
    EXPECT_EQ(message, plain);
    // A received fragment shorter than one block is left alone.
    for (const int n : {-1, 0, 5}) EXPECT_EQ(server.DecipherMessage(message.data(), n), 0) << n;
    EXPECT_EQ(message, plain);
}

TEST(CTolvaneTcpServer, ARefusedPairNeitherStartsNorSends) {
    // Uses the default e as both exponents, a pair the constructors refuse.
    const cipher::ExponentPair bad{cipher::kDefaultExponents.e, cipher::kDefaultExponents.e};
    CTolvaneTcpServer server(bad);
    EXPECT_FALSE(server.CipherError().empty());
    EXPECT_EQ(server.Start(0, "127.0.0.1"), 0);
    EXPECT_FALSE(server.Running());
    std::uint8_t message[20] = {};
    EXPECT_EQ(server.SendMessage(nullptr, message, 20, nullptr), 0);
    EXPECT_EQ(server.DecipherMessage(message, 20), 0);
    // Nothing was sent, so no sequence number was consumed.
    EXPECT_EQ(server.NextSequence(), 0);

    server::CTolvaneUdpOutput announcer(bad);
    EXPECT_FALSE(announcer.CipherError().empty());
    // Init still succeeds with the refused pair. Only the send is refused.
    ASSERT_EQ(announcer.Init("127.0.0.1", 9), 1);
    std::uint8_t announcement[server::CTolvaneUdpOutput::kAnnouncementBytes] = {};
    EXPECT_EQ(announcer.SendAnnouncement(announcement), 0);
    // A server built with the default pair reports an empty cipher error.
    EXPECT_EQ(CTolvaneTcpServer().CipherError(), "");
}

}  // namespace
