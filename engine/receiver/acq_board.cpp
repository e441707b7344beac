#include "engine/receiver/acq_board.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "engine/control/status.h"
#include "engine/receiver/dsp_recorder.h"
#include "engine/receiver/lib_functions.h"
#include "engine/receiver/usb_block.h"
#include "primitives/copy.h"

namespace {

constexpr double kNominalAdcHz = 80000000.0;

}  // namespace

void CAcqBoard::NotifierRelay::Notify(const std::string& caption, const std::string& text) {
    if (CNotifier* n = target.load(std::memory_order_acquire)) n->Notify(caption, text);
}

CAcqBoard::CAcqBoard(Delivery delivery)
    : CDspInput(kDspType64fc, 0, kUsbBlockFrames),
      delivery_(delivery),
      streamStatus_([](TolvaneStreamStatus* s) { return ::GetStreamStatus(s); }),
      playback_(notifier_) {
    SetLock(&lock_);
    playback_.SetSink([this](const std::complex<double>* samples, int count, bool overload) {
        OnPlayedBlock(samples, count, overload);
    });
}

CAcqBoard::~CAcqBoard() {
    Stop();
    ClosePlayback();
}

int CAcqBoard::Init(CNotifier& notifier, CStatus* settings) {
    notifier_.target.store(&notifier, std::memory_order_release);
    settings_ = settings;
    if (settings_) SetFpgaKeyRecords(*settings_);
    if (initialised_) return 1;
    initialised_ = true;
    {
        std::lock_guard hold(front_);
        control_.flags = SioControlBlock::kDither;
        SendControlBlock();
        LibSetAttenuator(0);
        LibSetPreselector(kPreselectorBypass);
    }
    ApplyFrequency();
    return 1;
}

// ---- Block ----

int CAcqBoard::GetOutputType() const { return kDspType64fc; }

double CAcqBoard::GetOutputSampleRate() const { return settings_ ? settings_->CurrentRateKsps : 0.0; }

void CAcqBoard::ProcessBlock(void* output, void* input, int count) {
    vspCopy_64fc(static_cast<const Vsp64fc*>(input), static_cast<Vsp64fc*>(output), count);
}

void CAcqBoard::AnnounceRate() {
    CDspLockGuard hold(&lock_);
    OnSampleRateChanged();
}

// ---- Stream ----

int CAcqBoard::Start(const std::string&) {
    if (!initialised_ || streaming_.load()) return 1;
    // The chain is told the rate before startStop_ is taken: that lock is never held while
    // waiting for the chain lock, whose holder may be calling Stop.
    AnnounceRate();
    const int rateIndex = std::clamp(settings_ ? settings_->DdcSamplingRateIdx : 0, 0, kAcqRateCount - 1);
    if (CDspRecorder* recorder = recorder_.load()) {
        CDspLockGuard hold(&lock_);
        recorder->SetSampleRate(std::trunc(kAcqRatesKsps[static_cast<std::size_t>(rateIndex)]));
    }
    std::lock_guard serial(startStop_);
    if (streaming_.load()) return 1;
    negateQ_.store(settings_ && settings_->ConverterOffset < 0);
    // A stream the board lost track of is ended first, outside the chain lock: its callback
    // may be waiting for that lock.
    LibStopAsyncInput();
    transferBytes_ = AcqTransferBytes(rateIndex);
    if (delivery_ == Delivery::kThroughRing) {
        if (!streamRing_.Allocate(kRingBlocks, kAcqBlockBytes)) return 0;
        overruns_.store(0, std::memory_order_relaxed);
        streamConsumer_.Start("stream-dsp", [this] { DrainStreamRing(); });
    }
    streaming_.store(true, std::memory_order_release);
    if (LibStartAsyncInput(transferBytes_, &CAcqBoard::OnUsbBlock, this) != 1) {
        streaming_.store(false, std::memory_order_release);
        streamConsumer_.Stop();
        streamRing_.Free();
        return 0;
    }
    std::lock_guard hold(front_);
    control_.Set(SioControlBlock::kStreaming, true);
    SendControlBlock();
    return 1;
}

int CAcqBoard::Stop() {
    std::lock_guard serial(startStop_);
    // The flag first: a callback polling for the chain lock gives up, so the stop below,
    // which waits for the callback, cannot wait on a caller that holds the lock.
    if (initialised_ && streaming_.exchange(false, std::memory_order_acq_rel)) {
        LibStopAsyncInput();
        // No callback runs now; the consumer gives up on the chain lock as the callback does.
        streamConsumer_.Stop();
        streamRing_.Free();
        std::lock_guard hold(front_);
        control_.Set(SioControlBlock::kStreaming, false);
        SendControlBlock();
    }
    std::lock_guard hold(front_);
    lastBand_ = kPreselectorNone;
    return 1;
}

int CAcqBoard::OnUsbBlock(unsigned char* data, void* context) {
    static_cast<CAcqBoard*>(context)->OnTransfer(data);
    return 1;
}

void CAcqBoard::OnTransfer(const std::uint8_t* data) {
    if (delivery_ == Delivery::kThroughRing) {
        CopyTransferToRing(data);
        return;
    }
    bool held = false;
    const bool taken = AcquireForDelivery([&] {
        held = held_.load(std::memory_order_acquire) != 0;
        return held || !streaming_.load(std::memory_order_acquire);
    });
    if (!taken) {
        if (held) heldDrops_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    for (int offset = 0; offset + kAcqBlockBytes <= transferBytes_; offset += kAcqBlockBytes) ConvertBlock(data + offset);
    lock_.unlock();
}

// The stream thread's whole share through a ring: copy, signal once, take no lock.
void CAcqBoard::CopyTransferToRing(const std::uint8_t* data) {
    if (held_.load(std::memory_order_acquire) != 0) {
        heldDrops_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!streaming_.load(std::memory_order_acquire)) return;
    bool completed = false;
    for (int offset = 0; offset + kAcqBlockBytes <= transferBytes_; offset += kAcqBlockBytes) {
        std::uint8_t* slot = streamRing_.WriteSlot();
        if (!slot) {
            overruns_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        std::memcpy(slot, data + offset, kAcqBlockBytes);
        streamRing_.Publish();
        completed = true;
    }
    if (completed) streamConsumer_.Signal();
}

// At most eight 2000 kS/s transfers' worth of blocks (65 ms of signal, a few milliseconds of
// work) per hold of the chain lock, then a pause of one poll while the ring still holds more:
// a consumer that has fallen behind a stream that keeps coming would otherwise keep the lock
// for good, and a setter waiting for it (it takes the lock without holding the board) would
// never get in. The burst is long so that the pauses cannot keep a consumer that was starved
// on a busy machine from catching up: a pause can last several milliseconds there, while the
// stream brings two blocks a millisecond.
void CAcqBoard::DrainStreamRing() {
    constexpr int kBurstBlocks = 128;
    for (;;) {
        if (!AcquireForDelivery([&] { return streamConsumer_.Stopping(); })) return;
        int taken = 0;
        while (taken < kBurstBlocks) {
            const std::uint8_t* block = streamRing_.ReadSlot();
            if (!block) break;
            ConvertBlock(block);
            streamRing_.Release();
            ++taken;
        }
        lock_.unlock();
        if (taken < kBurstBlocks) return;
        std::this_thread::sleep_for(kLockPoll);
    }
}

void CAcqBoard::PushSamples(const std::complex<double>* samples, int count) {
    CDspDataBuffer& in = InputBuffer();
    while (count > 0) {
        const int k = in.GetFreeCount(count);
        if (k <= 0) {
            if (!in.IsFull()) return;  // a buffer without room: nothing can be written
            Consume();
            continue;
        }
        vspCopy_64fc(reinterpret_cast<const Vsp64fc*>(samples), static_cast<Vsp64fc*>(in.AdvanceWrite(k)), k);
        samples += k;
        count -= k;
        if (in.IsFull()) Consume();
    }
}

void CAcqBoard::ConvertBlock(const std::uint8_t* block) {
    if (CDspRecorder* recorder = recorder_.load(std::memory_order_acquire)) recorder->PutUsbBlock(block);
    if (UsbBlockOverloaded(block, false)) overload_.store(true, std::memory_order_relaxed);
    const bool negateQ = negateQ_.load(std::memory_order_relaxed);
    // Straight into the input buffer; in pieces only when its block is not 1024 long.
    CDspDataBuffer& in = InputBuffer();
    int done = 0;
    while (done < kUsbBlockFrames) {
        const int k = in.GetFreeCount(kUsbBlockFrames - done);
        if (k <= 0) {
            if (!in.IsFull()) return;  // a buffer without room: nothing can be written
            Consume();
            continue;
        }
        ConvertUsbFrames(block + 6 * done, k, static_cast<std::complex<double>*>(in.AdvanceWrite(k)), negateQ);
        done += k;
        if (in.IsFull()) Consume();
    }
}

// ---- Front end ----

bool CAcqBoard::FileModeOn() const { return settings_ && settings_->FileMode > 0; }

std::int64_t CAcqBoard::ReceiverHz(std::int64_t shownHz) const {
    return ToTunerFrequency(shownHz, settings_ ? settings_->ConverterOffset : 0);
}

void CAcqBoard::SendControlBlock() {
    const auto bytes = control_.Bytes();
    LibSio(bytes);
}

void CAcqBoard::UpdatePreselector() {
    if (!settings_) return;
    const int band = PreselectorBand(ReceiverHz(settings_->CenterFreq), settings_->Preselector != 0);
    if (band == lastBand_) return;
    lastBand_ = band;
    settings_->PreselectorBand = band;
    if (!FileModeOn()) LibSetPreselector(band);
}

int CAcqBoard::ApplyFrequency() {
    if (!settings_) return 1;
    std::lock_guard hold(front_);
    negateQ_.store(settings_->ConverterOffset < 0, std::memory_order_relaxed);
    control_.tuningWord = TuningWord(ReceiverHz(settings_->CenterFreq), settings_->AdcSamplingRate);
    SendControlBlock();
    UpdatePreselector();
    return 1;
}

int CAcqBoard::ClampFrequency(int hz) {
    if (!settings_) return hz;
    const std::int64_t offset = settings_->ConverterOffset;
    const std::int64_t r = std::clamp<std::int64_t>(ToTunerFrequency(hz, offset), 0, kAcqMaxReceiverHz);
    settings_->CenterFreq = ClampHzToInt(ToDisplayFrequency(r, offset));
    return settings_->CenterFreq;
}

int CAcqBoard::SetAdcFlags(int preamplifier, int dither) {
    std::lock_guard hold(front_);
    control_.Set(SioControlBlock::kDither, dither == 1);
    control_.Set(SioControlBlock::kPreamplifier, preamplifier == 1);
    SendControlBlock();
    return 1;
}

int CAcqBoard::SetAttenuator(int index) {
    if (settings_) settings_->AttenuatorIdx = index;
    SendAttenuator(index);
    return 1;
}

void CAcqBoard::SendAttenuator(int index) {
    if (FileModeOn()) return;
    std::lock_guard hold(front_);
    const int code = attenuatorInverted_ ? index ^ 3 : index;
    if (code >= 0 && code <= 3) LibSetAttenuator(code);
}

int CAcqBoard::SetPreselector(int on) {
    if (!settings_) return 1;
    settings_->Preselector = on;
    std::lock_guard hold(front_);
    UpdatePreselector();
    return 1;
}

int CAcqBoard::ReadEeprom(EepromBlock& block) {
    const int result = LibEepromRead(block);
    std::lock_guard hold(front_);
    attenuatorInverted_ = result == 1 && block[4] == 0xFF && block[5] == 0xFF;
    return result == 1 ? 1 : 0;
}

int CAcqBoard::ConfigureFpga(int rateIndex) {
    Stop();
    std::lock_guard serial(startStop_);
    bitstreamFileError_.clear();
    if (FileModeOn()) return 0;
    // No bitstream exists for another index: as a missing file.
    if (rateIndex < 0 || rateIndex >= kAcqRateCount) return 1;
    const auto i = static_cast<std::size_t>(rateIndex);
    const std::uint8_t* key = settings_ && settings_->FpgaKeyRecords[i] ? settings_->FpgaKeyRecords[i] : kAcqKeyRecords[i].data();
    const int result = LibFpgaConfig(AcqBitstreamName(rateIndex).data(), key);
    if (result == 1) bitstreamFileError_ = LibFileError();
    return result;
}

std::string CAcqBoard::BitstreamFileError() {
    std::lock_guard serial(startStop_);
    return bitstreamFileError_;
}

int CAcqBoard::ResetOverload() {
    overload_.store(false, std::memory_order_relaxed);
    return 1;
}

int CAcqBoard::SetInputValue(int value) {
    inputValue_.store(value, std::memory_order_relaxed);
    return 1;
}

double CAcqBoard::GetAdcClockKHz() { return settings_ ? settings_->AdcSamplingRate * 0.001 : kNominalAdcHz * 0.001; }

double CAcqBoard::GetAdcClockRatio() { return settings_ ? settings_->AdcSamplingRate * 1.25e-8 : 1.0; }

int CAcqBoard::SetAdcClock(double kHz) {
    if (settings_) {
        const double hz = kHz * 1000.0;
        // Truncated; a value outside the int range is held at its edge instead of wrapping.
        settings_->AdcSamplingRate = std::isfinite(hz) ? static_cast<int>(std::clamp(hz, 0.0, 2147483647.0)) : 0;
    }
    return 1;
}

int CAcqBoard::ResetAdcClock() {
    if (settings_) settings_->AdcSamplingRate = static_cast<int>(kNominalAdcHz);
    return 1;
}

// ---- Recorder, hold, status ----

int CAcqBoard::SetRecorder(CDspRecorder* recorder) {
    recorder_.store(recorder, std::memory_order_release);
    return 1;
}

void CAcqBoard::Lock() {
    held_.fetch_add(1, std::memory_order_acq_rel);
    lock_.lock();
}

void CAcqBoard::Unlock() {
    lock_.unlock();
    held_.fetch_sub(1, std::memory_order_acq_rel);
}

TolvaneStreamStatus CAcqBoard::GetStreamStatus() const {
    TolvaneStreamStatus status{};
    std::lock_guard hold(statusLock_);
    if (streamStatus_) streamStatus_(&status);
    return status;
}

void CAcqBoard::SetStreamStatusSource(StreamStatusSource source) {
    std::lock_guard hold(statusLock_);
    streamStatus_ = std::move(source);
}

bool CAcqBoard::AttenuatorInverted() const {
    std::lock_guard hold(front_);
    return attenuatorInverted_;
}

SioControlBlock CAcqBoard::GetControlBlock() const {
    std::lock_guard hold(front_);
    return control_;
}

int CAcqBoard::GetLastPreselectorBand() const {
    std::lock_guard hold(front_);
    return lastBand_;
}
