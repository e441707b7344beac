/*
 * Encodes and decodes the session messages byte by byte: little-endian integer and fixed-width
 * text helpers, then a Read and Write for each message type built on them. Every message starts by
 * reading or writing its 14-byte header with MessageHeader. ServerHello uses named offsets checked
 * against its size at compile time. ClientConfig walks three tables of member pointers, so Read
 * and Write share one layout. FromStatus fills a config from the client's record, and Write then
 * builds the full 248-byte image and copies the requested prefix.
 */
#include "engine/net/session_messages.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/control/status.h"

namespace session {

std::uint16_t LoadU16(const std::uint8_t* p) {
    // p[1] is promoted to int before the shift, so nothing is lost; bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t LoadU32(const std::uint8_t* p) {
    // Each byte is widened to uint32 before shifting, so a top byte of 0x80 lands in bit 31 of an
    // unsigned value: bytes 00 00 00 80 give 0x80000000.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void StoreU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void StoreU32(std::uint8_t* p, std::uint32_t v) {
    // Shifts of 0, 8, 16 and 24 store the lowest byte first, the mirror of LoadU32.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void StoreText(std::uint8_t* field, std::size_t fieldBytes, std::string_view text) {
    // A text longer than the field is cut at fieldBytes; a text of exactly that size leaves no
    // NUL, and the memset below then fills nothing.
    const std::size_t n = std::min(fieldBytes, text.size());
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, fieldBytes - n);
}

std::string LoadText(const std::uint8_t* field, std::size_t fieldBytes) {
    // memchr is bounded by the field, so an unterminated field yields all fieldBytes and reading
    // never runs into the next field.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, fieldBytes));
    const std::size_t n = end ? static_cast<std::size_t>(end - field) : fieldBytes;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// ---- MessageHeader ----

MessageHeader MessageHeader::Read(const std::uint8_t* b) {
    MessageHeader h;
    h.stamp = LoadU32(b + 0);
    h.sequence = LoadU16(b + 4);
    h.kind = LoadU16(b + 6);
    h.length = LoadU16(b + 8);
    h.peerStamp = LoadU32(b + 10);
    return h;
}

void MessageHeader::Write(std::uint8_t* b) const {
    StoreU32(b + 0, stamp);
    StoreU16(b + 4, sequence);
    StoreU16(b + 6, kind);
    StoreU16(b + 8, length);
    StoreU32(b + 10, peerStamp);
}

// ---- ServerHello ----

namespace hello {
// Offsets count from the message start; bytes 0..13 belong to the header.
constexpr int kReceiverSerial = 14, kClientAddress = 16, kServerMode = 20, kNickName = 22,
              kWelcome = 38, kProtocolVersion = 93, kExtDcFreq = 102, kExtDcGain = 106,
              kAdcSamplingRate = 110;
// The 55-byte welcome at 38 must end exactly where the one-byte protocol version sits at 93.
static_assert(kWelcome + ServerHello::kWelcomeBytes == kProtocolVersion);
// The ADC rate is the last field: 110 + 4 = 114 bytes.
static_assert(kAdcSamplingRate + 4 == kHelloBytes);
}  // namespace hello

ServerHello ServerHello::Read(const std::uint8_t* b) {
    ServerHello m;
    m.header = MessageHeader::Read(b);
    m.receiverSerial = LoadU16(b + hello::kReceiverSerial);
    // Kept as the bytes stand: the address travels in network order.
    std::memcpy(&m.clientAddress, b + hello::kClientAddress, 4);
    m.serverMode = LoadU16(b + hello::kServerMode);
    m.nickName = LoadText(b + hello::kNickName, kNickNameBytes);
    m.welcomeMsg = LoadText(b + hello::kWelcome, kWelcomeBytes);
    // A single byte, so the version read is always 0..255.
    m.protocolVersion = b[hello::kProtocolVersion];
    m.extDcFreq = LoadU32(b + hello::kExtDcFreq);
    // The bits are reinterpreted as two's complement: 0xFFFEC780 reads as -80000, that is -80 dB.
    m.extDcGain = static_cast<std::int32_t>(LoadU32(b + hello::kExtDcGain));
    m.adcSamplingRate = LoadU32(b + hello::kAdcSamplingRate);
    return m;
}

void ServerHello::Write(std::uint8_t* b) const {
    // Zeroing first leaves the gap bytes 94..101, which no field covers, at 0.
    std::memset(b, 0, kHelloBytes);
    header.Write(b);
    StoreU16(b + hello::kReceiverSerial, receiverSerial);
    std::memcpy(b + hello::kClientAddress, &clientAddress, 4);
    StoreU16(b + hello::kServerMode, serverMode);
    StoreText(b + hello::kNickName, kNickNameBytes, nickName);
    StoreText(b + hello::kWelcome, kWelcomeBytes, welcomeMsg);
    b[hello::kProtocolVersion] = protocolVersion;
    StoreU32(b + hello::kExtDcFreq, extDcFreq);
    StoreU32(b + hello::kExtDcGain, static_cast<std::uint32_t>(extDcGain));
    StoreU32(b + hello::kAdcSamplingRate, adcSamplingRate);
}

// ---- ClientConfig ----

namespace config {
// One row per field: where it lies and how wide it is, so that Read and Write walk the same
// table. Reserved bytes are not listed and stay 0.
struct U16Field {
    int offset;
    std::uint16_t ClientConfig::*field;
};
struct U32Field {
    int offset;
    std::uint32_t ClientConfig::*field;
};
struct TextField {
    int offset;
    std::size_t bytes;
    std::string ClientConfig::*field;
};

// Offsets into the 248-byte image; each entry spans 2 bytes. The highest, agcIndex at 230, ends at
// 232, the legacy size.
constexpr U16Field kU16[] = {
    {14, &ClientConfig::udpPort},         {112, &ClientConfig::tuneMode},
    {118, &ClientConfig::adcPreamp},      {120, &ClientConfig::adcDither},
    {126, &ClientConfig::amPostAgc},      {128, &ClientConfig::agcDrakeMode},
    {130, &ClientConfig::avgMainEnable},  {132, &ClientConfig::nbEnable},
    {134, &ClientConfig::notchEnable},    {136, &ClientConfig::preselector},
    {138, &ClientConfig::avgSecEnable},   {140, &ClientConfig::spectrumSource},
    {162, &ClientConfig::attenuator},     {184, &ClientConfig::rateIndex},
    {186, &ClientConfig::demodulator},    {200, &ClientConfig::nbType},
    {216, &ClientConfig::smeterMode},     {218, &ClientConfig::mainFftIndex},
    {220, &ClientConfig::bandwidthIndex}, {230, &ClientConfig::agcIndex},
};
// Each entry spans 4 bytes; filterBw at 226 ends at 230.
constexpr U32Field kU32[] = {
    {164, &ClientConfig::agcRiseTime}, {168, &ClientConfig::agcThreshold},
    {172, &ClientConfig::amHighPass},  {176, &ClientConfig::centerFreq},
    {188, &ClientConfig::wfVel},       {192, &ClientConfig::freqOffset},
    {196, &ClientConfig::mainAvgVal},  {202, &ClientConfig::nbVal},
    {212, &ClientConfig::secAvgVal},   {222, &ClientConfig::filterFc},
    {226, &ClientConfig::filterBw},
};
// Each text is cut or zero-filled to its width by StoreText and read up to its first NUL by
// LoadText.
const TextField kText[] = {
    {16, ClientConfig::kNickNameBytes, &ClientConfig::nickName},
    {32, ClientConfig::kLocationBytes, &ClientConfig::location},
    {64, ClientConfig::kCoordinateBytes, &ClientConfig::longitude},
    {80, ClientConfig::kCoordinateBytes, &ClientConfig::latitude},
    {96, ClientConfig::kPasswordBytes, &ClientConfig::password},
};
}  // namespace config

ClientConfig ClientConfig::FromStatus(const CStatus& s, std::uint16_t port, bool legacyServer) {
    // Demodulator group of each DemIdx 0..8 (AM and SAM share one, USB and LSB another).
    static constexpr int kGroupOf[CStatus::kDemodulators] = {0, 0, 1, 2, 3, 3, 4, 5, 6};
    // The record keeps DemIdx and the per-group indices in range (CStatus::Load).
    assert(s.DemIdx >= 0 && s.DemIdx < CStatus::kDemodulators);
    // Demodulators sharing a group share their settings: DemIdx 4 and 5 both map to group 3, so
    // both send DemBwIdx[3], FltFc[3][b], FltBw[3][b] and DemAgcIdx[3].
    const int g = kGroupOf[s.DemIdx];
    const int b = s.DemBwIdx[g];
    assert(b >= 0 && b < CStatus::kBandwidthIndices);

    ClientConfig c;
    c.header.kind = ClientConfigKind;
    // The header's length chooses how many bytes Write emits and the caller sends: 232 to a legacy
    // server, otherwise 248.
    c.header.length =
        static_cast<std::uint16_t>(legacyServer ? kLegacyClientConfigBytes : kClientConfigBytes);
    // These casts keep only the low bits of an int: -1 becomes 0xFFFF or 0xFFFFFFFF.
    auto u16 = [](int v) { return static_cast<std::uint16_t>(v); };
    auto u32 = [](int v) { return static_cast<std::uint32_t>(v); };
    c.udpPort = port;
    c.nickName = s.ClientNickname;
    c.location = s.ClientCountry;
    c.longitude = s.ClientLong;
    c.latitude = s.ClientLat;
    c.password = s.ServerLastPassw;
    c.tuneMode = u16(s.TuneMode);
    c.adcPreamp = u16(s.AdcPreamp);
    c.adcDither = u16(s.AdcDither);
    c.amPostAgc = u16(s.AMPostAGC);
    c.agcDrakeMode = u16(s.AGCDrakeMode);
    c.avgMainEnable = u16(s.AvgMainEnable);
    c.nbEnable = u16(s.NBEnable);
    c.notchEnable = u16(s.ManualNotchOn);
    c.preselector = u16(s.Preselector);
    c.avgSecEnable = u16(s.AvgSecEnable);
    c.spectrumSource = u16(s.FilteredIfSpectrum);
    c.attenuator = u16(s.AttenuatorIdx);
    c.agcRiseTime = u32(s.AGCRiseTime_ms);
    c.agcThreshold = u32(s.AGCThreshold);
    c.amHighPass = u32(s.AMHighPass);
    c.centerFreq = u32(s.CenterFreq);
    c.rateIndex = u16(s.DdcSamplingRateIdx);
    c.demodulator = u16(s.DemIdx);
    c.wfVel = u32(s.WFVel);
    c.freqOffset = u32(s.FreqOffset);
    c.mainAvgVal = u32(s.MainAvgVal);
    c.nbType = u16(s.NBType);
    c.nbVal = u32(s.NBVal);
    c.secAvgVal = u32(s.SecAvgVal);
    c.smeterMode = u16(s.SmtrMode);
    c.mainFftIndex = u16(s.MainFFTIdx);
    c.bandwidthIndex = u16(b);
    c.filterFc = u32(s.FltFc[g][b]);
    c.filterBw = u32(s.FltBw[g][b]);
    c.agcIndex = u16(s.DemAgcIdx[g]);
    return c;
}

// No size is passed; every listed field ends by byte 232, so the buffer must hold at least the
// legacy 232 bytes.
ClientConfig ClientConfig::Read(const std::uint8_t* b) {
    ClientConfig c;
    c.header = MessageHeader::Read(b);
    for (const auto& f : config::kU16) c.*f.field = LoadU16(b + f.offset);
    for (const auto& f : config::kU32) c.*f.field = LoadU32(b + f.offset);
    for (const auto& f : config::kText) c.*f.field = LoadText(b + f.offset, f.bytes);
    return c;
}

void ClientConfig::Write(std::uint8_t* b, int size) const {
    // Any other size would copy a prefix that cuts through fields or reads past the 248-byte
    // image.
    assert(size == kClientConfigBytes || size == kLegacyClientConfigBytes);
    // Every field lies below 232, so the legacy cut loses only the reserved tail.
    std::uint8_t full[kClientConfigBytes] = {};
    header.Write(full);
    for (const auto& f : config::kU16) StoreU16(full + f.offset, this->*f.field);
    for (const auto& f : config::kU32) StoreU32(full + f.offset, this->*f.field);
    for (const auto& f : config::kText) StoreText(full + f.offset, f.bytes, this->*f.field);
    // Only size bytes reach the caller's buffer, so a 232-byte buffer is enough for the legacy
    // form.
    std::memcpy(b, full, static_cast<std::size_t>(size));
}

// ---- SessionReply ----

int SessionReply::SizeOf(int kind) {
    // Kinds 4 and 6 take 22 bytes; every other kind, unknown ones included, takes 14.
    return kind == ReplyUnauthenticated || kind == ReplyTimeout ? kLongReplyBytes : kReplyBytes;
}

SessionReply SessionReply::Read(const std::uint8_t* b, int size) {
    SessionReply r;
    r.header = MessageHeader::Read(b);
    // With fewer than 22 bytes the two counters keep their default 0.
    if (size >= kLongReplyBytes) {
        r.secondsLeft = LoadU32(b + 14);
        r.secondsToRetry = LoadU32(b + 18);
    }
    return r;
}

void SessionReply::Write(std::uint8_t* b) const {
    header.Write(b);
    // The extra fields are written only for kinds 4 and 6, so a 14-byte buffer suffices for every
    // other kind.
    if (SizeOf(header.kind) == kLongReplyBytes) {
        StoreU32(b + 14, secondsLeft);
        StoreU32(b + 18, secondsToRetry);
    }
}

}  // namespace session
