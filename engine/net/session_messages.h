#pragma once

// The session messages on the client/server TCP connection, with their byte layouts. Every
// field is little-endian except the client address of the hello, which is in network order.
// Each message starts with the 14-byte header; the session cipher (session_cipher.h)
// enciphers whole messages, header included, so these readers and writers work on plain
// bytes.
//
// Text fields are fixed-size byte arrays: a writer copies at most the field size and fills
// the rest with zeros, so a text of exactly the field size is not terminated; a reader takes
// the text up to its first NUL or the field's end, never further.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CStatus;

namespace session {

constexpr int kHeaderBytes = 14;
constexpr int kHelloBytes = 114;
constexpr int kClientConfigBytes = 248;
constexpr int kLegacyClientConfigBytes = 232;  // the same layout cut short
constexpr int kReplyBytes = 14;
constexpr int kLongReplyBytes = 22;  // replies 4 and 6 carry two more fields
constexpr int kLargestMessageBytes = kClientConfigBytes;

// The hello's protocol version of the current server; any other value marks a legacy one.
constexpr int kProtocolVersion = 32;
// The protocol version a legacy server is taken to speak.
constexpr int kLegacyProtocolVersion = 17;

enum Kind : std::uint16_t {
    ReplyRefused = 1,
    ReplyBadClient = 2,
    ReplyPasswordRequired = 3,
    ReplyUnauthenticated = 4,
    ReplyAuthenticated = 5,
    ReplyTimeout = 6,
    ReplyClientAborted = 7,
    ServerHelloKind = 17,
    DirectoryAnnounceKind = 100,
    ClientConfigKind = 206,
};

// Server modes of the hello: they pick the audio coding and the bandwidths the client offers.
enum ServerMode : int { kModeLan = 0, kModeAdsl = 1, kModeGprs = 2 };
constexpr int kServerModes = 3;

// The largest down-converter gain a hello may name, either way, in thousandths of a dB: the
// server's settings dialog takes 80 dB.
constexpr std::int32_t kMaxConverterGainMilliDb = 80000;

// ---- Little-endian fields, byte by byte so that any offset and host order work. ----
std::uint16_t LoadU16(const std::uint8_t* p);
std::uint32_t LoadU32(const std::uint8_t* p);
void StoreU16(std::uint8_t* p, std::uint16_t v);
void StoreU32(std::uint8_t* p, std::uint32_t v);

// Copies at most fieldBytes of text into the field and zero-fills the rest.
void StoreText(std::uint8_t* field, std::size_t fieldBytes, std::string_view text);
// The text of a field: up to its first NUL, or all fieldBytes when it holds none.
std::string LoadText(const std::uint8_t* field, std::size_t fieldBytes);

struct MessageHeader {
    std::uint32_t stamp = 0;      // the sender's session stamp
    std::uint16_t sequence = 0;   // the sender's message counter
    std::uint16_t kind = 0;       // Kind, or a session result code
    std::uint16_t length = 0;     // whole message in bytes, header included
    std::uint32_t peerStamp = 0;  // the stamp last received from the peer, 0 when none

    static MessageHeader Read(const std::uint8_t* bytes);  // kHeaderBytes
    void Write(std::uint8_t* bytes) const;
};

struct ServerHello {
    static constexpr std::size_t kNickNameBytes = 16;
    static constexpr std::size_t kWelcomeBytes = 55;

    MessageHeader header;              // kind 17, length 114, peerStamp 0
    std::uint16_t receiverSerial = 0;  // 0xFFFF until the server has read it
    std::uint32_t clientAddress = 0;   // as the server sees the client; network order
    std::uint16_t serverMode = 0;      // ServerMode
    std::string nickName;
    std::string welcomeMsg;
    std::uint8_t protocolVersion = kProtocolVersion;
    std::uint32_t extDcFreq = 0;        // down-converter LO in Hz, 0 none; as a signed
                                        // value, negative when the LO is above the signal
    std::int32_t extDcGain = 0;         // dB x 1000
    std::uint32_t adcSamplingRate = 0;  // Hz, 80000000 nominal

    static ServerHello Read(const std::uint8_t* bytes);  // kHelloBytes
    void Write(std::uint8_t* bytes) const;               // kHelloBytes, every other byte 0
};

struct ClientConfig {
    static constexpr std::size_t kNickNameBytes = 16;
    static constexpr std::size_t kLocationBytes = 32;
    static constexpr std::size_t kCoordinateBytes = 16;
    static constexpr std::size_t kPasswordBytes = 16;

    MessageHeader header;  // kind 206, length 248 or 232
    std::uint16_t udpPort = 0;
    std::string nickName, location, longitude, latitude, password;
    std::uint16_t tuneMode = 0;
    std::uint16_t adcPreamp = 0, adcDither = 0;
    std::uint16_t amPostAgc = 0, agcDrakeMode = 0, avgMainEnable = 0, nbEnable = 0;
    std::uint16_t notchEnable = 0, preselector = 0, avgSecEnable = 0, spectrumSource = 0;
    std::uint16_t attenuator = 0;
    std::uint32_t agcRiseTime = 0, agcThreshold = 0, amHighPass = 0, centerFreq = 0;
    std::uint16_t rateIndex = 0, demodulator = 0;
    std::uint32_t wfVel = 0, freqOffset = 0, mainAvgVal = 0;
    std::uint16_t nbType = 0;
    std::uint32_t nbVal = 0, secAvgVal = 0;
    std::uint16_t smeterMode = 0, mainFftIndex = 0, bandwidthIndex = 0;
    std::uint32_t filterFc = 0, filterBw = 0;
    std::uint16_t agcIndex = 0;

    // The values of the client's record, as the hand-shake sends them: the bandwidth index,
    // the filter and the AGC index all belong to the group of the current demodulator.
    static ClientConfig FromStatus(const CStatus& status, std::uint16_t udpPort, bool legacyServer);

    // Reads bytes of a message of size kLegacyClientConfigBytes or kClientConfigBytes.
    static ClientConfig Read(const std::uint8_t* bytes);
    // Writes the first size bytes (232 or 248) of the layout; every other byte 0.
    void Write(std::uint8_t* bytes, int size) const;
};

struct SessionReply {
    MessageHeader header;              // kind = the result code
    std::uint32_t secondsLeft = 0;     // reply 4
    std::uint32_t secondsToRetry = 0;  // reply 6

    // 22 bytes for replies 4 and 6, else 14.
    static int SizeOf(int kind);
    // Reads the header and, when size is at least 22, the two fields.
    static SessionReply Read(const std::uint8_t* bytes, int size);
    void Write(std::uint8_t* bytes) const;  // SizeOf(header.kind) bytes
};

}  // namespace session
