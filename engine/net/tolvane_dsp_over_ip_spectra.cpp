// The remote controller's spectra: the display callbacks and buffers, the size, zoom and
// interval operations, and the lines the server sends, decoded on the UDP receive thread.
#include "engine/net/tolvane_dsp_over_ip.h"

#include <algorithm>
#include <cmath>

#include "engine/control/status.h"
#include "engine/control/ui_views.h"
#include "engine/net/acq_board_over_ip.h"
#include "engine/net/data_over_ip.h"
#include "engine/net/net_client_window.h"

namespace {

// Largest zoom exponent SetMainSpectrumZoom accepts, so zoom_ runs from 1 to 256.
constexpr int kMaxZoom = 8;

// Holds a spectrum queue's lock for a scope.
class QueueGuard {
public:
    // Unlocks in the destructor, so every early return in a record handler still releases the
    // queue. Copying is deleted so a single lock is never unlocked twice.
    explicit QueueGuard(CDspFFTQueue& queue) : queue_(queue) { queue_.Lock(); }
    ~QueueGuard() { queue_.Unlock(); }
    QueueGuard(const QueueGuard&) = delete;
    QueueGuard& operator=(const QueueGuard&) = delete;

private:
    CDspFFTQueue& queue_;
};

// Rejects NaN, infinities, zero and negatives.
bool UsableScale(double scale) { return std::isfinite(scale) && scale > 0.0; }

}  // namespace

// ---- Spectra ----

int CTolvaneDspOverIp::SetMainSpectrumCallback(SpectrumCallback callback, void* user) {
    // The pointer and its user value change together under the queue lock, so the receive thread
    // never calls a mismatched pair.
    QueueGuard hold(mainQueue_);
    mainCallback_ = callback;
    mainUser_ = user;
    return 1;
}

int CTolvaneDspOverIp::SetSecSpectrumCallback(SpectrumCallback callback, void* user) {
    QueueGuard hold(secQueue_);
    secCallback_ = callback;
    secUser_ = user;
    return 1;
}

// The caller must pair each Lock with its Unlock. While the lock is held, record handlers block,
// so buffers and callbacks stay fixed.
int CTolvaneDspOverIp::LockMainSpectrum() {
    mainQueue_.Lock();
    return 1;
}
int CTolvaneDspOverIp::UnlockMainSpectrum() {
    mainQueue_.Unlock();
    return 1;
}
int CTolvaneDspOverIp::LockSecSpectrum() {
    secQueue_.Lock();
    return 1;
}
int CTolvaneDspOverIp::UnlockSecSpectrum() {
    secQueue_.Unlock();
    return 1;
}

double CTolvaneDspOverIp::GetMainSpectrumRate() {
    // zoom_ is at least 1, so this never divides by zero. Example: 2000 at zoom 4 gives 500.
    return GetSettings()->CurrentRateKsps / zoom_.load();
}

// Gives 0 when the current demodulator is unknown.
double CTolvaneDspOverIp::GetSecSpectrumRate() { return IfRateHz() * 0.001; }

int CTolvaneDspOverIp::SetMainFFTSize(int size, int blocks, int points) {
    if (size < 1 || size > CQmWaveletCodec::kMaxPoints * 4) return 0;
    {
        QueueGuard hold(mainQueue_);
        // The whole buffer is refilled, so values from lines of the old size do not linger.
        mainBuffer_.assign(static_cast<std::size_t>(size), kMainFill);
        // A count the codec refuses leaves the zoom decoder as it was; lines of the new count
        // then match no decoder and are dropped.
        zoomDecoder_.SetCount(points + 2);
    }
    if (commands_ != nullptr) {
        if (Legacy()) {
            // A legacy server gets the zoomed size and no point count. Example: size 822 at zoom 2
            // sends 1644. Other servers get size and points + 2, the same count as the zoom
            // decoder.
            commands_->SetMainFFTSize(size * zoom_.load(), blocks, 0);
        } else {
            commands_->SetMainFFTSize(size, blocks, points + 2);
        }
    }
    return 1;
}

int CTolvaneDspOverIp::SetMainSpectrumZoom(int z) {
    // 2^z is a divisor of the rate and a factor of the scale: z below 0 would make it 0.
    if (z < 0 || z > kMaxZoom) return 0;
    // Legacy servers get no zoom command, and zoom then acts only locally as rate divisor and
    // scale factor. Example: z = 3 stores and returns 8.
    if (!Legacy() && commands_ != nullptr) commands_->SetMainSpectrumZoom(z);
    zoom_.store(1 << z);
    return zoom_.load();
}

int CTolvaneDspOverIp::SetSecFFTSize(int size, int blocks) {
    if (size < 1 || size > CQmWaveletCodec::kMaxPoints * 4) return 0;
    {
        QueueGuard hold(secQueue_);
        // As with the main buffer, refilled with the passband fill.
        secBuffer_.assign(static_cast<std::size_t>(size), kSecFill);
    }
    if (commands_ != nullptr) commands_->SetSecFFTSize(size, blocks);
    return 1;
}

int CTolvaneDspOverIp::SetMainSpectrumInterval(double seconds) {
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) return 0;  // no duration
    // Kept even with no command object, because GetMainSpectrumInterval rounds it to whole frames.
    mainIntervalS_ = seconds;
    if (commands_ != nullptr) commands_->SetMainSpectrumInterval(seconds);
    return 1;
}

double CTolvaneDspOverIp::GetMainSpectrumInterval() {
    double a = GetMainSpectrumRate() * 1000.0;
    if (GetSettings()->FilteredIfSpectrum != 0) a /= zoom_.load();
    if (!(a > 1.0)) return 1.0;
    std::size_t length = 0;
    {
        QueueGuard hold(mainQueue_);
        length = mainBuffer_.size();
    }
    // Example: a = 100000 and a length of 1000 give a frame of 0.01. An asked interval of 0.034
    // gives n = trunc(3.4 + 0.5) = 3, so 0.03 is returned. An empty buffer, or a ≤ 1 or NaN,
    // returns 1.0.
    const double frame = static_cast<double>(length) / a;
    if (frame <= 0.0) return 1.0;
    const double n = std::max(1.0, std::trunc(mainIntervalS_ / frame + 0.5));
    return n * frame;
}

// ---- Spectrum lines (UDP receive thread, chain lock held) ----

void CTolvaneDspOverIp::OnMainSpectrumRecord(CDataFFTOverIp& packet) {
    const std::uint8_t* record = packet.GetPayload();
    const int bytes = packet.GetLength() - SpectrumPacketHeader::kBytes;
    QueueGuard hold(mainQueue_);
    // With no callback, the line is dropped before any decoding.
    if (mainCallback_ == nullptr) return;
    CQmWaveletCodec* decoder = &zoomDecoder_;
    // The zoom decoder is tried first, then the main one. A line whose header matches neither is
    // dropped.
    int n = decoder->CheckHeader(record, bytes);
    if (n < 0) {
        decoder = &mainDecoder_;
        n = decoder->CheckHeader(record, bytes);
    }
    if (n < 0) return;
    const int len = static_cast<int>(mainBuffer_.size());
    if (n > len) return;
    // Example: legacy with len 822 gives start 0. Non-legacy with len 1000 and n 822 gives start
    // 89 and end 911, inside the buffer.
    const int start = Legacy() ? len / 2 - kLegacyMainHalf : len / 2 - n / 2;
    if (start < 0 || start + n > len) return;
    // A scale that is not a positive number would rebuild the display on every line.
    const double scale = packet.GetSpectrumHeader().scale * static_cast<double>(zoom_.load());
    if (!UsableScale(scale)) return;
    const double* values = decoder->Decode(record, bytes);
    if (values == nullptr) return;
    // Reconfiguration and the span label update run only when the scale changes, not on every
    // line.
    if (scale != mainScale_) {
        mainScale_ = scale;
        if (GetMainDisplay() != nullptr) GetMainDisplay()->Reconfigure();
        if (input_ != nullptr && input_->GetWindow() != nullptr)
            input_->GetWindow()->UpdateSpanLabel();
    }
    // Only [start, start + n) is overwritten. Values outside keep the fill or earlier lines.
    std::copy(values, values + n, mainBuffer_.begin() + start);
    // The callback runs with both the chain lock and the queue lock held.
    mainCallback_(mainBuffer_.data(), len, scale, mainUser_);
}

void CTolvaneDspOverIp::OnSecSpectrumRecord(CDataFFTOverIp& packet) {
    const std::uint8_t* record = packet.GetPayload();
    const int bytes = packet.GetLength() - SpectrumPacketHeader::kBytes;
    QueueGuard hold(secQueue_);
    if (secCallback_ == nullptr) return;
    const int n = secDecoder_.CheckHeader(record, bytes);
    if (n < 0) return;
    const int len = static_cast<int>(secBuffer_.size());
    if (n > len) return;
    // Passband lines use a fixed offset from the middle whatever the legacy flag. Example: len 206
    // gives start 0.
    const int start = len / 2 - kSecHalf;
    if (start < 0 || start + n > len) return;
    const double scale = packet.GetSpectrumHeader().scale;
    if (!UsableScale(scale)) return;
    const double* values = secDecoder_.Decode(record, bytes);
    if (values == nullptr) return;
    if (scale != secScale_) {
        secScale_ = scale;
        if (GetSecDisplay() != nullptr) GetSecDisplay()->Reconfigure();
    }
    std::copy(values, values + n, secBuffer_.begin() + start);
    secCallback_(secBuffer_.data(), len, scale, secUser_);
}
