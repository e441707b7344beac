#pragma once

// The server program's record of settings and run-time state. It is the receiver program's
// record (so that the shared engine code reading it works unchanged) with the server's
// defaults and repairs, the server's own values, and its own load and save, which keep the
// values in the server's file under section "v2.0a".
//
// The load reads the receiver values a client may change during a session (tuning, front
// end, demodulator, display); the save writes back only the server's own configuration
// (window position, ADC clock, down-converter, stream delay, filter taps, server values), so
// nothing a client does reaches the stored configuration. For the two of those that a client
// can also change by command, the ADC clock and the stream delay step, the record keeps the
// configured value apart from the session's: the base fields AdcSamplingRate and StrDelayIdx
// are the session's, and the save writes the configured ones.
//
// The server password is never held or stored in the clear: the record keeps its salted hash
// (server/password_hash.h) and answers whether a password matches.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/control/cipher_exponents.h"
#include "engine/control/status.h"
#include "engine/net/session_messages.h"
#include "server/password_hash.h"

namespace server {

class CStatus : public ::CStatus {
public:
    // The server's settings file is named from this title, in the company key's folder.
    static constexpr std::string_view kApplicationTitle = "Tolvanesvr";
    // Section that the save writes and the load reads, and the older one the load reads
    // instead when the file has no section of the first's name.
    static constexpr std::string_view kSection = "v2.0a";
    static constexpr std::string_view kOldSection = "v1.1a";
    // Longest password a client can send; VerifyServerPassword looks at no more.
    static constexpr std::size_t kMaxPasswordBytes = 16;
    // Steps 0..11 of the server's audio stream delay.
    static constexpr int kStreamDelaySteps = 12;
    // Down-converter LO offsets beyond this many Hz either way are brought back to it.
    static constexpr int kMaxConverterHz = 960000000;
    // Down-converter gains beyond this many dB either way are brought back to it: what the
    // settings dialog takes, and what a client accepts in the hello.
    static constexpr int kMaxConverterGainDb = session::kMaxConverterGainMilliDb / 1000;

    // Stored values at the server's defaults (window position 0, 0), run-time state as in the
    // receiver program's record, no password. Passwords set later, and those found in the
    // clear at load, are hashed at the given cost.
    explicit CStatus(PasswordHashLimits hashLimits = InteractiveHashLimits());

    CStatus(const CStatus&) = delete;
    CStatus& operator=(const CStatus&) = delete;

    // The server's window: the size of its skin, which it keeps.
    static constexpr int kWindowWidth = 550;
    static constexpr int kWindowHeight = 515;

    // Fills the record from the server's settings file (section as above; "StrDelayIdx"
    // always from kSection). Missing values take their defaults; the window position
    // defaults to where the receiver program's window would be centred in the screen's work
    // area. Every value is brought into the range the server can use (see status.cpp), and
    // the window's place into the work area, so that its title band and buttons are on
    // screen; the file keeps the values the save does not write as they are. A password
    // found in the clear, in either section, is replaced by its hash in the file at once, so
    // that the clear text leaves the disk now rather than at exit. Result 0, or -1 when such
    // a password could not be hashed (the record then holds no password) or the file not
    // rewritten (the record holds the hash; the next Save stores it); ClearPasswordKept then
    // says so.
    int Load(const ScreenArea& workArea);
    // The same with a work area at the screen's top-left corner.
    int Load(int desktopWidth, int desktopHeight) {
        return Load(ScreenArea{0, 0, desktopWidth, desktopHeight});
    }

    // Writes the server's own configuration to kSection, in a fixed order, and leaves every
    // other value of the file as it was; replaces the file in one step (mode 0600). Result
    // 0, or -1 when the file could not be written (the old file is then unchanged; `why`,
    // when given, says what failed).
    int Save(std::string* why = nullptr) const;

    // ---- Password. Set only while no session runs (the server's dialog stops the server
    // first); verified on a connection's thread. ----
    bool HasServerPassword() const { return !passwordHash_.empty(); }
    // Hashes and keeps a new password; an empty one removes it. False, changing nothing,
    // when it is longer than kMaxPasswordBytes or holds a zero byte (no client could send
    // it) or the hash could not be made.
    bool SetServerPassword(std::string_view password);
    // True when the first n bytes at bytes, up to the first zero and at most
    // kMaxPasswordBytes of them, are the stored password. Nothing verifies while no password
    // is stored, and an empty password never does.
    bool VerifyServerPassword(const char* bytes, std::size_t n) const;
    // The stored form: the hash, or empty.
    const std::string& ServerPasswordHash() const { return passwordHash_; }
    // True when the last Load found a stored hash that costs more to check than this record's
    // own hashes (more passes or memory, or more than one lane; IsHashCostWithin) and so
    // took no password. Save writes that hash back unchanged until SetServerPassword
    // replaces (or removes) it.
    bool RefusedPasswordHash() const { return refusedPasswordHash_; }
    // Set when the last Load left a password in the clear in the file, for the start to say:
    // "The server password is still in the clear in the settings file: its hash could not be
    // written (cannot create a file in ...: Permission denied); the exit tries again", or
    // "... : it could not be hashed, and no password is set". Empty otherwise.
    const std::string& ClearPasswordKept() const { return clearPasswordKept_; }

    // Why the loaded cipher exponents are not a valid pair, naming the value at fault
    // (engine/control/cipher_pair_fault.h); empty when they are one.
    const std::string& CipherPairFault() const { return cipherPairFault_; }
    // The exponent pair of the session cipher, from the texts the load read into the base
    // record's CipherExponentEText and CipherExponentDText (the save writes them back as 12
    // hexadecimal digits); a text that is not 1 to 12 hexadecimal digits reads as 0, which no
    // cipher accepts (the server does not start).
    cipher::ExponentPair CipherExponents() const;

    // ---- Configuration that the server's own dialog sets. ----
    // The down-converter: LO offset in Hz (clamped to +-kMaxConverterHz; negative when the
    // LO is above the signal) and gain in dB (clamped to +-kMaxConverterGainDb); also the
    // converter offset and gain of the base record that the shared blocks read.
    void SetDownConverter(int loHz, double gainDb);
    // The ADC clock in Hz and the stream delay step (0..11), for the session and the store.
    void ConfigureAdcSamplingRate(int hz);
    void ConfigureStrDelayIdx(int step);
    int ConfiguredAdcSamplingRate() const { return configuredAdcSamplingRate_; }
    int ConfiguredStrDelayIdx() const { return configuredStrDelayIdx_; }

    // ---- Stored values of the server only. ----
    int WFMode;  // waterfall mode of the server's display, 0 legacy or 1
    // Down-converter as configured: LO offset in Hz, gain in dB (stored in thousandths).
    // The base record's ConverterOffset and ConverterGain follow them at load and through
    // SetDownConverter; a played recording may replace those, never these.
    int ExtDCFreq;
    double ExtDCGain;
    int ServerMode;  // 0 LAN, 1 ADSL, 2 GPRS
    int ServerPort;  // TCP, 5000..65535
    std::string ServerNickName;
    int ServerBindIpAddr;  // 1: bind to ServerIpAddr, else 0: to every address
    std::string ServerIpAddr;
    std::string ServerWelcomeMsg;
    int ServerListOnDir;  // 1: announce to the directory service, else 0
    std::string ServerCountry, ServerLong, ServerLat;
    int ServerAllowUnaut;  // 1: accept sessions without the password, else 0
    std::string ServerDomainName;
    int ServerTimeoutUnaut;       // minutes, 0..120
    int ServerTimeoutReconAfter;  // minutes, 2..120
    // Host of the directory service that announcements go to; empty: no announcements.
    std::string DirectoryHost;
    // 0: an address whose hand-shakes end unfinished is not refused for a while (read only;
    // an operator whose clients all come through one address may set it).
    int ServerHandshakePenalty;

    // ---- Session state, written by the session layer, read by the engine threads. ----
    std::atomic<std::uint32_t> sessionStamp{0};  // time taken when the client was admitted
    std::atomic<std::uint32_t> clientStamp{0};   // the client's last header stamp
    std::atomic<int> legacyClient{0};            // 1: the client sent the older configuration
    std::atomic<int> unauthenticated{0};         // 1: the session runs without the password

private:
    PasswordHashLimits hashLimits_;
    std::string passwordHash_;
    bool refusedPasswordHash_ = false;
    std::string keptRefusedHash_;  // the refused stored hash, written back by Save
    std::string clearPasswordKept_;
    int configuredAdcSamplingRate_;
    int configuredStrDelayIdx_;
    std::string cipherPairFault_;
};

}  // namespace server
