// The receiver program's input while it is the client of a remote server: a chain head like
// the local receiver, with a network session behind it. Start connects and runs the
// hand-shake; front-end settings travel to the server as board commands; the audio datagrams
// the server streams back are decoded into complex samples and pushed down the short remote
// chain on the UDP receive thread; spectrum datagrams go to the remote controller.
//
// Three threads meet here: the caller (Start, Stop, the setters, TakeByteCount), the TCP
// receive thread (session messages, the close) and the UDP receive thread (datagrams). The
// chain lock is held while audio runs through the chain and while the controller takes a
// spectrum line. Whatever one receive thread writes and another thread reads is atomic.
//
// Datagrams are taken only from the server's address and, once one of them has passed its
// check, only from that datagram's source port, so that another program on the server's host
// or a forger of the address alone cannot feed audio or spectra after the stream began.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/net/adpcm_g727.h"
#include "engine/net/cmd_table.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/session_client.h"
#include "engine/net/tolvane_tcp_client.h"
#include "engine/receiver/dsp_input.h"
#include "platform/net/udp_input.h"
#include "primitives/vsp_types.h"

class CCmdForAcqBoard;
class CNetClientWindow;
class CTolvaneDspOverIp;

class CAcqBoardOverIp : public CDspInput, public ICmdLink, private ISessionReport {
public:
    // Complex doubles in blocks of 512, the audio frames of one datagram.
    static constexpr int kBlockLength = 512;
    // How long Start waits for the hand-shake, and Stop for the close (ms).
    static constexpr int kHandshakeWaitMs = 10000;
    static constexpr int kCloseWaitMs = 20000;
    // The UDP input's poll (us) and largest datagram (bytes).
    static constexpr int kUdpPollUs = 50000;
    static constexpr int kUdpBufferBytes = 8192;
    static constexpr int kNominalAdcClockHz = 80000000;
    static constexpr double kNoLevelDb = -130.0;

    CAcqBoardOverIp();
    // Ends the session and both receive threads.
    ~CAcqBoardOverIp() override;

    // Stores window and settings (both outlive the object); the first call also makes the
    // session on the settings record. 1.
    int Init(CNetClientWindow* window, CStatus* settings);
    // The controller that takes spectrum lines (null: none).
    void SetDsp(CTolvaneDspOverIp* dsp);
    // Where the board commands of the front-end operations go (null: nowhere).
    void SetCommandObject(CCmdForAcqBoard* commands) { boardCommands_ = commands; }
    // The server receiver's ADC clock, from its hello. 0 with nothing changed for a clock
    // that is not positive, which the kHz and ratio answers could not take.
    int SetAdcClockHz(int hz);
    // Sends the characters of one command on the session's connection. 1 (the result of the
    // send is not looked at).
    int SendCommand(std::string_view text) override;
    // Bytes of all datagrams taken from the server since the last call; the count restarts.
    std::int64_t TakeByteCount() { return receivedBytes_.exchange(0); }

    // The demodulator and bandwidth class whose audio is played: audio datagrams made for
    // another pair (while a change is on its way to the server) are dropped. The remote
    // controller sets it with each change; Start takes it from the settings.
    void SetAudioSelection(int mode, int bandwidthIndex);

    // Tests shorten the hand-shake wait; 10 s otherwise.
    void SetHandshakeWait(std::chrono::milliseconds wait) { handshakeWait_ = wait; }

    // ---- What the last accepted audio datagram said ----
    // False until the first audio datagram of a session is accepted, and again from the
    // session's end on: no datagram speaks for the meter then.
    bool HasLevel() const { return hasLevel_.load(); }
    double GetLevel() const { return level_.load(); }
    int GetDemodLock() const { return demodLock_.load(); }
    // The session: 17 for a legacy server, else the hello's version (0 before a hello).
    int GetServerProtocol() const;
    CNetClientWindow* GetWindow() const { return window_; }
    CStatus* GetStatus() const { return settings_; }
    int GetPreselectorBand() const { return preselectorBand_; }
    // The UDP port bound by the last Start.
    int GetUdpPort() const { return input_.LocalPort(); }
    // Why the last Start failed before connecting, when its UDP port was taken; else empty.
    const std::string& GetStartError() const { return startError_; }

    // Any thread: a Start under way, connecting or in the hand-shake, gives up at once (0, its
    // socket closed), and every later Start fails at once. For the program's exit, which must
    // not wait on the network.
    void Abandon();

    // ---- CDspInput ----
    int Start(const std::string& host) override;
    int Stop() override;
    int IsRunning() override { return running_.load(); }
    int GetCenterFrequency() override { return 0; }
    int GetSampleRate() override { return 0; }
    int GetSpan(int& lowHz, int& highHz) override;
    int ReadEeprom(EepromBlock& block) override;
    int ConfigureFpga(int) override { return 0; }
    int ApplyFrequency() override;
    int ClampFrequency(int hz) override;
    int IsFrequencyInRange(int hz) override;
    int SetAdcFlags(int preamplifier, int dither) override;
    int SetAttenuator(int index) override;
    int SetPreselector(int on) override;
    int GetOverload() override { return overload_.load(); }
    int ResetOverload() override;
    int SetInputValue(int) override { return 0; }
    double GetAdcClockKHz() override { return adcClockHz_.load() * 0.001; }
    double GetAdcClockRatio() override { return adcClockHz_.load() * 1.25e-8; }
    int SetAdcClock(double kHz) override;
    int ResetAdcClock() override;
    int SetPlaybackLoop(std::int64_t, std::int64_t) override { return 0; }
    int SeekPlayback(std::int64_t) override { return 0; }
    std::int64_t GetPlaybackLength() override { return 0; }
    std::int64_t GetPlaybackPosition() override { return 0; }
    int OpenPlayback(const std::filesystem::path&, CStatus*) override { return 0; }
    int ClosePlayback() override { return 1; }
    int StartPlayback() override { return 0; }
    int StopPlayback() override { return 1; }
    std::filesystem::path GetPlaybackFileName() override { return {}; }
    int GetPlaybackFileChanged() override { return 0; }
    int SetPlaybackFileChanged(int) override { return 1; }
    int SetRecorder(CDspRecorder*) override { return 0; }
    int SetPlaybackPreBuffer(double) override { return 1; }
    void Lock() override {}
    void Unlock() override {}

    // ---- Block ----
    CCriticalSection* GetLock() const override { return &lock_; }
    int GetOutputType() const override { return kDspType64fc; }
    // The settings' current rate, kHz, as the local input.
    double GetOutputSampleRate() const override;
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CAcqBoardOverIp"; }

    // ---- Callbacks of the sockets (user = this) ----
    static void OnTcpData(void* user, platform::CQmTcpClient* client, const std::uint8_t* bytes,
                          int count);
    static void OnTcpClose(void* user, platform::CQmTcpClient* client);
    static void OnUdpData(void* user, platform::CQmUdpInput* input, const std::uint8_t* bytes,
                          int count, const platform::Ipv4Endpoint& sender);

    // One datagram from `sender` (UDP receive thread; tests call it directly).
    void OnDatagram(const std::uint8_t* bytes, int count, const platform::Ipv4Endpoint& sender);

private:
    // ISessionReport, on the TCP receive thread (ReleaseConnectWait also on the caller's).
    void AddNetMessage(std::string_view text) override;
    void ApplyServerConfig(const session::ServerHello& hello) override;
    void ReleaseConnectWait() override;

    void OnClose();
    // Forgets what the last session's audio said (level, lock, overload).
    void ForgetLevel();
    void OnAudioPacket(const std::uint8_t* bytes, int count, int senderPort);
    void DecodeAdpcmAudio(int frames);
    void DecodePcmAudio(int frames, int channels);
    void OnMainSpectrumPacket(const std::uint8_t* bytes, int count, int senderPort);
    void OnSecSpectrumPacket(const std::uint8_t* bytes, int count, int senderPort);
    // After a datagram passed its check: the first one pins the server's source port.
    void PinPort(int port);
    // Writes samples into the block's buffer, pushing each full block down the chain.
    void PushSamples(const Vsp64fc* samples, int count);

    CNetClientWindow* window_ = nullptr;
    CStatus* settings_ = nullptr;
    std::atomic<CTolvaneDspOverIp*> dsp_{nullptr};
    CCmdForAcqBoard* boardCommands_ = nullptr;
    mutable CCriticalSection lock_;

    CQmAdpcmG727Decoder decoder_;
    CTolvaneTcpClient client_;
    std::unique_ptr<CSessionClient> session_;
    platform::CQmUdpInput input_{kUdpPollUs, kUdpBufferBytes};
    CDataAudioOverIp audioPacket_;
    CDataFFTOverIp mainSpectrumPacket_{SpectrumPacketHeader::kKindMain,
                                       CDataFFTOverIp::kMainCapacity};
    CDataFFTOverIp secSpectrumPacket_{SpectrumPacketHeader::kKindSecondary,
                                      CDataFFTOverIp::kSecondaryCapacity};
    // One block of decoded samples (UDP receive thread only).
    Vsp64fc samples_[CDataAudioOverIp::kFrames] = {};

    // The two events: the hand-shake has ended (well or not), and the connection closed.
    std::mutex eventLock_;
    std::condition_variable eventChanged_;
    bool connectSignalled_ = false;
    bool closeSignalled_ = false;
    std::atomic<bool> abandoned_{false};
    std::chrono::milliseconds handshakeWait_{kHandshakeWaitMs};

    std::atomic<int> running_{0};
    std::atomic<std::uint32_t> serverAddress_{0};  // network order
    std::atomic<int> serverPort_{0};               // 0 until the first datagram passed
    std::atomic<int> audioSelection_{0};           // mode << 4 | bandwidth index
    std::atomic<int> overload_{0};
    std::atomic<int> demodLock_{0};
    std::atomic<double> level_{kNoLevelDb};
    std::atomic<bool> hasLevel_{false};
    std::atomic<std::int64_t> receivedBytes_{0};
    std::atomic<int> adcClockHz_{kNominalAdcClockHz};
    std::string startError_;
    int eepromMark_ = 1;
    int preselectorBand_ = 255;
    bool initialised_ = false;
};
