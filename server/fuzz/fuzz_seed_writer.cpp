// Writes the seed corpora of the session's fuzz targets (the client's datagram, spectrum,
// audio and session-message parsers, the server's hand-shake and commands) from the
// messages the peers' own writers make: the packet headers, the wavelet and ADPCM encoders,
// the session message layouts and the command senders.
//   fuzz_seed_writer <source root>          writes every seed file
//   fuzz_seed_writer --check <source root>  fails when a committed seed differs or is missing
// The check runs as a test, so the committed seeds always match their writer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/control/status.h"
#include "engine/net/adpcm_g727.h"
#include "engine/net/cmd_for_acq_board.h"
#include "engine/net/cmd_for_tolvane_dsp.h"
#include "engine/net/cmd_table.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/session_messages.h"
#include "engine/net/wavelet_codec.h"
#include "primitives/cpu_features.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The client's stamp the session_client harness sets once the hello is answered.
constexpr std::uint32_t kFixedClientStamp = 0x7E570001;
// The tone generator's phase step, so one cycle spans eight samples.
constexpr double kPi = 3.14159265358979323846;

// One seed to write or check: its path relative to the source root given on the command line, and
// the exact bytes the file must hold.
struct Seed {
    fs::path file;
    Bytes bytes;
};

// ---- Datagrams ----

// A spectrum line in dB: a noise floor with two carriers.
std::vector<double> Line(int points) {
    // x runs from 0 up to just below 1 across the line, so the carriers sit at 0.3 and 0.7 of the
    // width whatever the point count. For example, where x is 0.3 the value is about -110 + 60 =
    // -50 dB, give or take the 3 dB ripple.
    std::vector<double> v(static_cast<std::size_t>(points));
    for (int k = 0; k < points; ++k) {
        const double x = static_cast<double>(k) / points;
        v[static_cast<std::size_t>(k)] = -110.0 + 3.0 * std::sin(37.0 * x) +
                                         60.0 * std::exp(-std::pow((x - 0.3) * 80.0, 2)) +
                                         40.0 * std::exp(-std::pow((x - 0.7) * 60.0, 2));
    }
    return v;
}

// Encodes the synthetic line with the wavelet codec and puts a spectrum header in front; kind,
// point count and scale are the only inputs, so the same call gives the same bytes.
Bytes SpectrumDatagram(int kind, int points, float scale) {
    CQmWaveletCodec codec(points);
    // Resetting the gain makes each encode start from the same codec state.
    codec.ResetGain(CQmWaveletCodec::kServerGain);
    const std::vector<double> line = Line(points);
    int length = 0;
    const std::uint8_t* record = codec.Encode(line.data(), length);
    SpectrumPacketHeader h;
    h.packetKind = static_cast<std::uint8_t>(kind);
    // Only the low 8 bits of twice the point count fit here. For 822 points that is 1644 mod 256 =
    // 108; for 206 it is 156; for 1024 it is 0.
    h.lengthLow = static_cast<std::uint8_t>(2 * points);
    // The length counts the header as well as the encoded record.
    h.length = static_cast<std::uint16_t>(SpectrumPacketHeader::kBytes + length);
    h.scale = scale;
    Bytes b(SpectrumPacketHeader::kBytes + static_cast<std::size_t>(length));
    h.Write(b.data());
    std::copy(record, record + length, b.begin() + SpectrumPacketHeader::kBytes);
    return b;
}

// A 1 kHz tone at 8 kHz, as 16-bit wire samples.
std::vector<std::int16_t> Tone(int n, double amplitude) {
    // At 8 kHz, an eight-sample cycle is the 1 kHz the comment above names. For example, at
    // amplitude 0.5 sample 2 is at the peak, 0.5.
    std::vector<std::int16_t> v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        v[static_cast<std::size_t>(k)] = AudioSampleToWire(amplitude * std::sin(2.0 * kPi * k / 8.0));
    }
    return v;
}

// Builds one audio datagram: a header, then the tone as either 16-bit PCM or 4-bit ADPCM codes.
Bytes AudioDatagram(int coding, int channels, int frames, int level, int flags) {
    AudioPacketHeader h;
    h.coding = static_cast<std::uint8_t>(coding);
    h.channels = static_cast<std::uint8_t>(channels);
    h.bitsPerSample = coding == AudioPacketHeader::kCodingAdpcm ? 4 : 16;
    h.modeBandwidth = 0;  // the demodulator and bandwidth the harness's client plays
    h.flags = static_cast<std::uint8_t>(flags);
    h.level = static_cast<std::uint8_t>(level);
    Bytes payload;
    // frames * channels samples are made, so a two-channel packet carries twice the samples of a
    // mono one.
    const std::vector<std::int16_t> tone = Tone(frames * channels, 0.5);
    if (coding == AudioPacketHeader::kCodingAdpcm) {
        CQmAdpcmG727Encoder encoder;
        // ADPCM takes the samples in pairs and packs two codes per byte, the earlier sample in the
        // low nibble. For 512 frames that gives 256 payload bytes.
        for (int k = 0; k < frames; k += 2) {
            const std::uint8_t low = encoder.Encode(tone[static_cast<std::size_t>(k)]);
            const std::uint8_t high = encoder.Encode(tone[static_cast<std::size_t>(k + 1)]);
            payload.push_back(static_cast<std::uint8_t>((low & 0x0F) | (high & 0x0F) << 4));
        }
    } else {
        // PCM goes out low byte first. For 512 mono frames that is 1024 bytes, and 2048 for two
        // channels.
        for (const std::int16_t v : tone) {
            payload.push_back(static_cast<std::uint8_t>(v & 0xFF));
            payload.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    }
    Bytes b(AudioPacketHeader::kBytes + payload.size());
    // The length is set only after the payload size is known, and it covers the header too.
    h.length = static_cast<std::uint16_t>(b.size());
    h.Write(b.data());
    std::copy(payload.begin(), payload.end(), b.begin() + AudioPacketHeader::kBytes);
    return b;
}

// ---- Session messages, in plain ----

Bytes Hello(int protocolVersion, int serverMode) {
    // A server hello of fixed size kHelloBytes, with the given protocol version and server mode
    // and fixed values for the rest.
    session::ServerHello h;
    h.header = {0x5F00AA01, 0, session::ServerHelloKind, session::kHelloBytes, 0};
    h.receiverSerial = 0x1234;
    h.serverMode = static_cast<std::uint16_t>(serverMode);
    h.nickName = "Alpha";
    h.welcomeMsg = "Welcome to Alpha";
    h.protocolVersion = static_cast<std::uint8_t>(protocolVersion);
    h.extDcFreq = 100000000;
    h.extDcGain = -2500;
    h.adcSamplingRate = 80000000;
    Bytes b(session::kHelloBytes);
    h.Write(b.data());
    return b;
}

Bytes Reply(int kind, std::uint32_t peerStamp, std::uint32_t seconds = 0) {
    session::SessionReply r;
    // The reply's size depends on its kind, and the buffer and header take that size.
    const int size = session::SessionReply::SizeOf(kind);
    r.header = {0x5F00AA01, 1, static_cast<std::uint16_t>(kind), static_cast<std::uint16_t>(size),
                peerStamp};
    // Only an unauthenticated reply carries seconds left and only a timeout carries seconds to
    // retry; every other kind writes zeros there.
    r.secondsLeft = kind == session::ReplyUnauthenticated ? seconds : 0;
    r.secondsToRetry = kind == session::ReplyTimeout ? seconds : 0;
    Bytes b(static_cast<std::size_t>(size));
    r.Write(b.data());
    return b;
}

// Concatenates the messages in the order given, as one byte stream.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A client's configuration; the harness echoes the session's stamp into it.
Bytes Config(int size, std::string_view password, std::uint16_t udpPort) {
    // The last flag selects the legacy layout exactly when the requested size is
    // kLegacyClientConfigBytes. Write is given the same size, so the layout and buffer agree.
    auto config = session::ClientConfig::FromStatus(::CStatus(), udpPort,
                                                    size == session::kLegacyClientConfigBytes);
    config.nickName = "tester";
    config.location = "Loopback";
    config.latitude = "45N";
    config.longitude = "9E";
    config.password = std::string(password);
    // A fixed stamp. Per the comment above, the harness echoes the session's own stamp in.
    config.header.stamp = 0x5EED;
    Bytes b(static_cast<std::size_t>(size));
    config.Write(b.data(), size);
    return b;
}

// ---- Commands, as the client's senders write them ----

class TextLink : public ICmdLink {
public:
    // Appends every command a sender writes to one string, so the senders' calls come out
    // concatenated in call order. Each send returns 1.
    int SendCommand(std::string_view text) override {
        stream.append(text);
        return 1;
    }
    std::string stream;
};

// One leading control byte, then the text. For the commands corpus, the byte plus 1 is the receive
// size: 255 gives 256-byte receives and 6 gives 7-byte receives.
Bytes Text(std::uint8_t first, std::string_view text) {
    Bytes b{first};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Builds every seed in a fixed order. main either writes them under the root or compares them with
// the committed files.
std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    const auto add = [&](const char* folder, const char* name, Bytes bytes) {
        // Paths are kept relative, so main can join them to whichever root it is given.
        seeds.push_back({fs::path(folder) / name, std::move(bytes)});
    };
    const fs::path net = "engine/net/fuzz";
    const fs::path srv = "server/fuzz";
    const std::string spectrum = (net / "spectrum_record_corpus").string();
    const std::string audio = (net / "audio_packet_corpus").string();
    const std::string dispatch = (net / "datagram_dispatch_corpus").string();
    const std::string client = (net / "session_client_corpus").string();
    const std::string handshake = (srv / "session_handshake_corpus").string();
    const std::string commands = (srv / "session_commands_corpus").string();

    // The main line (822 points), the passband line (206) and a main line of another count.
    const Bytes mainLine = SpectrumDatagram(SpectrumPacketHeader::kKindMain, 822, 125.0f);
    const Bytes secLine = SpectrumDatagram(SpectrumPacketHeader::kKindSecondary, 206, 12.0f);
    add(spectrum.c_str(), "main_822", mainLine);
    add(spectrum.c_str(), "sec_206", secLine);
    add(spectrum.c_str(), "main_1024", SpectrumDatagram(SpectrumPacketHeader::kKindMain, 1024, 62.5f));
    // The dispatch corpus reuses the same datagrams, so both corpora start from identical packets.
    add(dispatch.c_str(), "main_822", mainLine);
    add(dispatch.c_str(), "sec_206", secLine);

    const Bytes pcmMono = AudioDatagram(AudioPacketHeader::kCodingPcm, 1, 512, 40, 0);
    const Bytes pcmIq = AudioDatagram(AudioPacketHeader::kCodingPcm, 2, 512, 73,
                                      AudioPacketHeader::kFlagLock);
    const Bytes adpcm = AudioDatagram(AudioPacketHeader::kCodingAdpcm, 1, 512, 130,
                                      AudioPacketHeader::kFlagOverload);
    add(audio.c_str(), "pcm_mono", pcmMono);
    add(audio.c_str(), "pcm_iq", pcmIq);
    add(audio.c_str(), "adpcm", adpcm);
    add(audio.c_str(), "pcm_mono_short", AudioDatagram(AudioPacketHeader::kCodingPcm, 1, 64, 90, 0));
    add(dispatch.c_str(), "pcm_mono", pcmMono);
    add(dispatch.c_str(), "pcm_iq", pcmIq);
    add(dispatch.c_str(), "adpcm", adpcm);

    // Byte 0: one receive per message (0), or all in one (1), or each cut at 7 (14).
    const auto stream = [](std::uint8_t mode, std::initializer_list<Bytes> parts) {
        Bytes b{mode};
        const Bytes all = Join(parts);
        b.insert(b.end(), all.begin(), all.end());
        return b;
    };
    add(client.c_str(), "authenticated",
        stream(0, {Hello(32, 0), Reply(session::ReplyAuthenticated, kFixedClientStamp)}));
    add(client.c_str(), "unauthenticated_gprs",
        stream(14, {Hello(32, 2), Reply(session::ReplyUnauthenticated, kFixedClientStamp, 600)}));
    add(client.c_str(), "legacy_then_timeout",
        stream(0, {Hello(17, 1), Reply(session::ReplyTimeout, kFixedClientStamp, 300)}));
    add(client.c_str(), "password_required_aborted",
        stream(0, {Hello(32, 0), Reply(session::ReplyPasswordRequired, kFixedClientStamp),
                   Reply(session::ReplyClientAborted, kFixedClientStamp)}));
    // A refusal with no hello in front and a zero stamp.
    add(client.c_str(), "refused", stream(0, {Reply(session::ReplyRefused, 0)}));
    add(client.c_str(), "one_receive", stream(1, {Hello(32, 0)}));

    // Byte 0: bit 0 echoes the session's stamp; bits 1-7 cut the receive (here after the
    // header).
    const auto config = [](std::uint8_t mode, Bytes b) {
        b.insert(b.begin(), mode);
        return b;
    };
    add(handshake.c_str(), "authenticated", config(1, Config(248, "s3cret", 40000)));
    add(handshake.c_str(), "legacy", config(1, Config(232, "s3cret", 40000)));
    // 1 | 14 << 1 is 29: bit 0 asks for the stamp to be echoed, and bits 1 to 7 hold 14, the cut
    // point.
    add(handshake.c_str(), "unauthenticated_cut", config(1 | 14 << 1, Config(248, "", 40000)));
    add(handshake.c_str(), "wrong_password", config(1, Config(248, "guess", 40000)));
    add(handshake.c_str(), "aborted", config(1, Config(248, "s3cret", 0)));

    // Byte 0: receive size less 1.
    TextLink link;
    // The real command table writes into the TextLink, so the stream holds exactly what the
    // client's senders produce.
    CCmdTable table(&link);
    CCmdForAcqBoard board(&table, nullptr);
    CCmdForTolvaneDsp dsp(&table, nullptr);
    dsp.SetDemodulator(3);
    dsp.SetBandwidthIndex(2);
    dsp.SetFrequency(7100000);
    dsp.SetNoiseBlankerLevel(-120);
    dsp.SetPassband(-2700.0, -300.0);
    dsp.KeepAlive();
    // 255 means 256-byte receives, so this short stream arrives in one receive.
    add(commands.c_str(), "tuning", Text(255, link.stream));
    // The stream is cleared between seeds so that each seed holds only its own commands.
    link.stream.clear();
    dsp.SetMainFFTSize(4096, 2, 820);
    dsp.SetMainSpectrumInterval(0.25);
    dsp.SetSecFFTSize(1024, 1);
    dsp.SetMainSpectrumZoom(2);
    dsp.SetSampleRate(1);
    add(commands.c_str(), "spectra_heavy", Text(255, link.stream));
    link.stream.clear();
    board.SetAttenuator(1);
    board.SetPreselector(1);
    board.SetAdcOptions(1, 0);
    board.ApplyFrequency();
    dsp.SetAgcThreshold(-95.5);
    dsp.SetSquelch(1, -100);
    dsp.SetNotchFrequency(1234.5);
    // With 7-byte receives, most commands are split across receives.
    add(commands.c_str(), "board_and_agc_in_small_receives", Text(6, link.stream));
    add(commands.c_str(), "refused_and_too_long",
        Text(255, "zzz=1$0$99=" + std::string(70, 'c') + "=" + std::string("1$0\0$3=", 7) +
                      "1$21$-120="));
    return seeds;
}

// An unopenable file reads as empty. main tests that the file exists first, so a missing seed is
// always reported.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before any codec is built by Seeds.
    vspStartUp();
    // Check mode needs exactly three arguments; write mode needs exactly two. The root is the last
    // argument in both.
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: fuzz_seed_writer [--check] <source root>\n");
        // Exit code 2 is kept for misuse, apart from the 1 for seed failures.
        return 2;
    }
    const fs::path root = argv[argc - 1];
    int failures = 0;
    for (const Seed& s : Seeds()) {
        const fs::path path = root / s.file;
        if (check) {
            // In check mode nothing is written. Each missing or differing seed is counted and the
            // rest are still checked.
            if (!fs::exists(path) || ReadFile(path) != s.bytes) {
                std::fprintf(stderr, "seed %s differs from its writer's\n", s.file.c_str());
                ++failures;
            }
            continue;
        }
        // Truncating makes a shorter new seed replace an older, longer file completely.
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s.bytes.data()),
                  static_cast<std::streamsize>(s.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    // Any failed check or write gives exit code 1.
    return failures == 0 ? 0 : 1;
}
