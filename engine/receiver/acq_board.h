// The receiver as the head of the local DSP chain. CAcqBoard drives the front end through
// the receiver library (tuning word, attenuator, preselector, preamplifier and dither, the
// FPGA per sample rate), turns each transfer of the library's stream into blocks of 1024
// complex doubles pushed into the chain, hands the raw blocks to the I/Q recorder, and plays
// recordings back into the same chain in place of the receiver (CWavPlayback).
//
// Threads:
// - The library's stream thread calls OnUsbBlock with each transfer of 6144 x 2^rate index
//   bytes. Delivered on the stream thread (the receiver program), the board cuts it into
//   6144-byte blocks and converts and pushes them all under one hold of the chain lock.
//   Delivered through a ring (the server), the stream thread only copies the blocks into a
//   ring of 512 and a consumer thread, the same body that serves playback, converts and
//   pushes them; a block the full ring cannot take is dropped and counted as an overrun.
//   While the board is held (Lock), or once a stop has begun, a transfer is dropped whole:
//   the stream thread never waits for a hold, so a Stop made while holding the chain lock
//   cannot wait for a callback that waits for that lock.
// - During playback the player's consumer thread pushes each played block under the lock.
// - Front-end operations come from the user-interface thread (and the serial-control
//   reader); they serialise on a lock of their own and never take the chain lock. Start,
//   Stop and ConfigureFpga serialise on another and never hold the chain lock while the
//   stream starts or stops.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/receiver/acq_board_tables.h"
#include "engine/receiver/block_consumer.h"
#include "engine/receiver/block_ring.h"
#include "engine/receiver/dsp_input.h"
#include "engine/receiver/notifier.h"
#include "engine/receiver/usblib/tolvaneusb.h"
#include "engine/receiver/wav_playback.h"

class CAcqBoard : public CDspInput {
public:
    // Where the library's stream status comes from (GetStreamStatus of the library the
    // program's entry table was filled from).
    using StreamStatusSource = std::function<int(TolvaneStreamStatus*)>;

    // Where the stream's transfers are converted and pushed into the chain.
    enum class Delivery {
        kOnStreamThread,  // by the library's stream thread itself
        kThroughRing,     // by a consumer thread, from a ring the stream thread fills
    };
    static constexpr int kRingBlocks = 512;

    // Block length 1024, a lock of its own, no band sent yet, everything else off.
    explicit CAcqBoard(Delivery delivery = Delivery::kOnStreamThread);
    ~CAcqBoard() override;  // stops the stream and playback

    // Stores the notifier (playback's open errors go there) and the settings record, which
    // must outlive the board, and points the settings' key records at the table. The first
    // call sets the front end: control flags 2 (dither on), attenuator code 0, preselector
    // band 10, then tunes. 1.
    int Init(CNotifier& notifier, CStatus* settings);

    // The library's stream callback: `context` is the board. Always 1.
    static int OnUsbBlock(unsigned char* data, void* context);

    // One raw block (6144 bytes) into the chain; the caller holds the chain lock. The recorder
    // gets the block first, then the overload test on its first I, then the 1024 samples go
    // into the input buffer (Q negated behind a mirroring down-converter) and down the chain.
    void ConvertBlock(const std::uint8_t* block);

    // ---- Block ----
    CCriticalSection* GetLock() const override { return &lock_; }
    int GetOutputType() const override;
    double GetOutputSampleRate() const override;  // the settings' current rate, kHz
    void ProcessBlock(void* output, void* input, int count) override;
    const char* GetName() const override { return "CAcqBoard"; }

    // ---- CDspInput ----
    int Start(const std::string& argument) override;
    int Stop() override;
    int IsRunning() override { return streaming_.load(std::memory_order_acquire) ? 1 : 0; }
    int GetCenterFrequency() override;
    int GetSampleRate() override;
    int GetSpan(int& lowHz, int& highHz) override;
    int ReadEeprom(EepromBlock& block) override;
    int ConfigureFpga(int rateIndex) override;
    std::string BitstreamFileError() override;
    int ApplyFrequency() override;
    int ClampFrequency(int hz) override;
    int IsFrequencyInRange(int hz) override;
    int SetAdcFlags(int preamplifier, int dither) override;
    int SetAttenuator(int index) override;
    int SetPreselector(int on) override;
    int GetOverload() override { return overload_.load(std::memory_order_relaxed) ? 1 : 0; }
    int ResetOverload() override;
    int SetInputValue(int value) override;
    double GetAdcClockKHz() override;
    double GetAdcClockRatio() override;
    int SetAdcClock(double kHz) override;
    int ResetAdcClock() override;
    int SetPlaybackLoop(std::int64_t startBytes, std::int64_t endBytes) override;
    int SeekPlayback(std::int64_t positionBytes) override;
    std::int64_t GetPlaybackLength() override { return playback_.GetLength(); }
    std::int64_t GetPlaybackPosition() override { return playback_.GetPosition(); }
    int OpenPlayback(const std::filesystem::path& path, CStatus* settings) override;
    int ClosePlayback() override;
    int StartPlayback() override;
    int StopPlayback() override;
    std::filesystem::path GetPlaybackFileName() override { return playback_.GetFileName(); }
    // 1 once playback moved on to the next file of a series; the new file's receiver state
    // (centre, rate index, start time, front end) is then copied into the settings record
    // here, on the caller's thread, where the window reads it.
    int GetPlaybackFileChanged() override;
    int SetPlaybackFileChanged(int changed) override;
    int GetPlaybackEnded() override { return playback_.HasEnded() ? 1 : 0; }
    int SetRecorder(CDspRecorder* recorder) override;
    int SetPlaybackPreBuffer(double seconds) override;
    void Lock() override;
    void Unlock() override;

    // ---- What the board and the library count ----
    // Transfers dropped because the board was held (since construction).
    std::uint64_t GetHeldDrops() const { return heldDrops_.load(std::memory_order_relaxed); }
    // Through a ring: blocks the full ring could not take since the stream's start.
    std::uint64_t GetOverruns() const { return overruns_.load(std::memory_order_relaxed); }
    Delivery GetDelivery() const { return delivery_; }
    // The library's stream counters and fault (TOLVANE_STREAM_...) since its last start.
    TolvaneStreamStatus GetStreamStatus() const;
    void SetStreamStatusSource(StreamStatusSource source);
    // Whether the attenuator codes are inverted (from the EEPROM block).
    bool AttenuatorInverted() const;
    // The control block as last sent, and the preselector band last sent (kPreselectorNone
    // after Stop).
    SioControlBlock GetControlBlock() const;
    int GetLastPreselectorBand() const;
    int GetInputValue() const { return inputValue_.load(std::memory_order_relaxed); }
    CWavPlayback& Playback() { return playback_; }

protected:
    // Sends attenuator index 0..3 (its inverted code on receivers that need it) unless a file
    // holds the front end; other indices send nothing.
    void SendAttenuator(int index);
    CStatus* Settings() const { return settings_; }

private:
    // Passes messages to the notifier Init gives (none before).
    class NotifierRelay final : public CNotifier {
    public:
        void Notify(const std::string& caption, const std::string& text) override;
        std::atomic<CNotifier*> target{nullptr};
    };

    void OnTransfer(const std::uint8_t* data);
    void CopyTransferToRing(const std::uint8_t* data);
    void DrainStreamRing();  // on the ring's consumer thread
    // How often a delivering thread looks at the chain lock again while another thread holds
    // it briefly (a setter): short against the 8 ms of a 2000 kS/s transfer, and a sleep, so
    // a real-time stream thread never spins the holder off its processor.
    static constexpr std::chrono::microseconds kLockPoll{100};
    // Takes the chain lock for a delivering thread, polling instead of waiting: false (lock
    // not taken) as soon as `giveUp` says the block should be dropped.
    template <typename GiveUp>
    bool AcquireForDelivery(GiveUp giveUp);
    // Writes `count` samples into the input buffer, running the chain at each full block;
    // the caller holds the chain lock.
    void PushSamples(const std::complex<double>* samples, int count);
    void OnPlayedBlock(const std::complex<double>* samples, int count, bool overload);
    void AnnounceRate();  // OnSampleRateChanged under the chain lock

    // Front end; the caller holds front_.
    void SendControlBlock();
    void UpdatePreselector();
    std::int64_t ReceiverHz(std::int64_t shownHz) const;
    bool FileModeOn() const;
    bool FileSourceActive() const;

    mutable CCriticalSection lock_;
    CStatus* settings_ = nullptr;
    NotifierRelay notifier_;
    bool initialised_ = false;

    mutable std::mutex front_;  // control block, preselector band, inversion
    SioControlBlock control_;
    int lastBand_ = kPreselectorNone;
    bool attenuatorInverted_ = false;

    const Delivery delivery_;
    std::mutex startStop_;  // Start, Stop, ConfigureFpga
    std::string bitstreamFileError_;  // under startStop_
    int transferBytes_ = kAcqBlockBytes;
    std::atomic<bool> streaming_{false};
    std::atomic<int> held_{0};  // holds taken by Lock and not yet released
    std::atomic<bool> negateQ_{false};  // a mirroring down-converter: the settings' offset < 0
    std::atomic<bool> overload_{false};
    std::atomic<CDspRecorder*> recorder_{nullptr};
    std::atomic<int> inputValue_{0};
    std::atomic<std::uint64_t> heldDrops_{0};
    // Through a ring: the stream thread writes it, the consumer reads it; allocated by
    // Start, freed by Stop once both have ended.
    CBlockRing streamRing_;
    CBlockConsumer streamConsumer_;
    std::atomic<std::uint64_t> overruns_{0};

    mutable std::mutex statusLock_;
    StreamStatusSource streamStatus_;

    std::atomic<bool> playbackStopping_{false};
    CWavPlayback playback_;  // last: its consumer pushes into the members above
};

template <typename GiveUp>
bool CAcqBoard::AcquireForDelivery(GiveUp giveUp) {
    for (;;) {
        if (giveUp()) return false;
        if (lock_.try_lock()) {
            // A hold or a stop that began while this thread waited still wins.
            if (!giveUp()) return true;
            lock_.unlock();
            return false;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}
