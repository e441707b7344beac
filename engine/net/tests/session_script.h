/*
 * Builds what a server sends during the hand-shake as enciphered byte vectors. Hello packs a
 * ServerHello from HelloFields, Message packs a header-only SessionReply, and Join strings several
 * of them into one buffer. Reporter stands in for the client's ISessionReport. It keeps the
 * reported messages, hellos and connect releases behind one mutex, and one condition variable lets
 * a test thread wait for messages or for a release.
 */
#pragma once

// The server's side of the hand-shake for the session client's tests: enciphered hellos and
// replies as a server sends them, and a reporter that records what the client reports.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/session_cipher.h"
#include "engine/net/session_client.h"
#include "engine/net/session_messages.h"

namespace sessiontest {

using Bytes = std::vector<std::uint8_t>;

// Written as the first header field of every hello and message built here.
constexpr std::uint32_t kServerStamp = 0x5F00AA01;

struct HelloFields {
    int protocolVersion = 32;
    int length = session::kHelloBytes;  // length field; also the bytes sent, up to 114
    int kind = session::ServerHelloKind;
    std::uint32_t peerStamp = 0;
    int serverMode = 0;
    std::uint32_t adcHz = 80000000;
    std::int32_t converterLoHz = 100000000;
    std::int32_t converterGainMilliDb = -2500;
};

// The copy is enciphered in place, so the caller's vector stays plain. One static cipher is built
// on first use and serves every call.
inline Bytes Encipher(Bytes b) {
    static const SessionCipher cipher;
    cipher.EncryptMessage(b.data(), b.size());
    return b;
}

inline Bytes Hello(const HelloFields& fields = {}) {
    session::ServerHello h;
    // The header's length field carries fields.length as given. The bytes sent are cut to at most
    // kHelloBytes, so a length above that is only claimed in the header, while a length of 60
    // sends 60 bytes and says 60.
    h.header = {kServerStamp, 0, static_cast<std::uint16_t>(fields.kind),
                static_cast<std::uint16_t>(fields.length), fields.peerStamp};
    h.receiverSerial = 0x1234;
    h.serverMode = static_cast<std::uint16_t>(fields.serverMode);
    h.nickName = "Alpha";
    h.welcomeMsg = "Welcome to Alpha";
    h.protocolVersion = static_cast<std::uint8_t>(fields.protocolVersion);
    h.extDcFreq = static_cast<std::uint32_t>(fields.converterLoHz);
    h.extDcGain = fields.converterGainMilliDb;
    h.adcSamplingRate = fields.adcHz;
    // The buffer is always the full hello size so that Write has room; it is cut down afterwards.
    Bytes b(session::kHelloBytes);
    h.Write(b.data());
    b.resize(static_cast<std::size_t>(std::min(fields.length, session::kHelloBytes)));
    return Encipher(b);
}

// A reply or another header-only message: 22 bytes for kinds 4 and 6, else 14, whatever the
// length field says.
inline Bytes Message(int kind, std::uint32_t peerStamp, int length = session::kReplyBytes,
                     std::uint32_t seconds = 0) {
    session::SessionReply r;
    r.header = {kServerStamp, 1, static_cast<std::uint16_t>(kind),
                static_cast<std::uint16_t>(length), peerStamp};
    // The seconds land only in the field that matches the kind, and the other field stays 0.
    r.secondsLeft = kind == session::ReplyUnauthenticated ? seconds : 0;
    r.secondsToRetry = kind == session::ReplyTimeout ? seconds : 0;
    // The buffer is sized for the long reply so that Write has room for any kind, then cut to
    // SizeOf(kind).
    Bytes b(session::kLongReplyBytes);
    r.Write(b.data());
    b.resize(static_cast<std::size_t>(session::SessionReply::SizeOf(kind)));
    return Encipher(b);
}

inline Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Reporter : public ISessionReport {
public:
    void AddNetMessage(std::string_view text) override {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.emplace_back(text);
        // Both waits share this condition variable, and each predicate rechecks its own count, so
        // a wake meant for the other wait is harmless.
        released_.notify_all();
    }
    // True when at least n messages arrived within the time.
    bool WaitMessages(std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> guard(lock_);
        // wait_for returns the predicate's value, so messages that arrived before the call already
        // count.
        return released_.wait_for(guard, timeout, [&] { return messages_.size() >= n; });
    }
    // Nothing waits on hellos, so there is no notify here.
    void ApplyServerConfig(const session::ServerHello& hello) override {
        std::lock_guard<std::mutex> guard(lock_);
        hellos_.push_back(hello);
    }
    void ReleaseConnectWait() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++releases_;
        released_.notify_all();
    }
    // The connect wait: true when released within the time.
    bool WaitRelease(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> guard(lock_);
        return released_.wait_for(guard, timeout, [this] { return releases_ > 0; });
    }
    // Returns a copy taken under the lock, so a test can read while the client thread keeps
    // adding.
    std::vector<std::string> Messages() const {
        std::lock_guard<std::mutex> guard(lock_);
        return messages_;
    }
    std::vector<session::ServerHello> Hellos() const {
        std::lock_guard<std::mutex> guard(lock_);
        return hellos_;
    }
    int Releases() const {
        std::lock_guard<std::mutex> guard(lock_);
        return releases_;
    }

private:
    // Mutable so that the const getters can lock.
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<std::string> messages_;
    std::vector<session::ServerHello> hellos_;
    int releases_ = 0;
};

}  // namespace sessiontest
