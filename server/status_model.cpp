/*
 * Turns receiver values into the status window's label texts and the About box's identity, and
 * keeps them in a model that a view reads. The free formatters are pure and write through fixed
 * buffers with snprintf. The core passes their results to SetLabel and SetIdentity, which replace
 * the stored copy under lock_ and then, outside that lock, call the one listener through Notify
 * under listenerLock_. Views read copies through Labels, Label and Identity, and read log lines
 * from the ring, which the model does not lock.
 */
#include "server/status_model.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace server {

namespace {

constexpr const char* kDemodulatorNames[] = {"AM", "SAM", "CW", "RTTY", "USB", "LSB", "FM", "DRM", "USR"};
constexpr const char* kRateNames[] = {"125 kS/s", "250 kS/s", "500 kS/s", "1 MS/s", "2 MS/s"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm UtcOf(std::time_t seconds) {
    std::tm t{};
    gmtime_r(&seconds, &t);
    return t;
}

}  // namespace

std::string FormatFrequencyLabel(std::int64_t tunedHz) {
    char text[48];
    const std::int64_t magnitude = tunedHz < 0 ? -tunedHz : tunedHz;
    // Only positive values of 1 MHz or more take the MHz form; every negative value takes the kHz
    // form, so -2 000 000 Hz gives "-2000.000 kHz".
    if (tunedHz >= 1000000) {
        std::snprintf(text, sizeof text, "%4lld.%06lld MHz", static_cast<long long>(tunedHz / 1000000),
                      static_cast<long long>(tunedHz % 1000000));
    } else {
        // The sign goes on the whole part: "%7d" of a negative whole part that is 0 would
        // lose it.
        char whole[24];
        std::snprintf(whole, sizeof whole, "%s%lld", tunedHz < 0 ? "-" : "",
                      static_cast<long long>(magnitude / 1000));
        std::snprintf(text, sizeof text, "%7s.%03lld kHz", whole, static_cast<long long>(magnitude % 1000));
    }
    return text;
}

std::string FormatDemodulatorLabel(int demodulator) {
    if (demodulator < 0 || demodulator >= static_cast<int>(std::size(kDemodulatorNames))) return {};
    return kDemodulatorNames[demodulator];
}

std::string FormatSampleRateLabel(int rateIndex) {
    if (rateIndex < 0 || rateIndex >= static_cast<int>(std::size(kRateNames))) return {};
    return kRateNames[rateIndex];
}

std::string FormatDateLabel(std::time_t utcSeconds) {
    const std::tm t = UtcOf(utcSeconds);
    char text[32];
    // The modulo keeps each table index in range; the day, month number and year are printed as
    // gmtime_r left them.
    std::snprintf(text, sizeof text, "%s %02d-%s-%04d", kWeekdays[t.tm_wday % 7], t.tm_mday,
                  kMonths[t.tm_mon % 12], t.tm_year + 1900);
    return text;
}

std::string FormatTimeLabel(std::time_t utcSeconds) {
    const std::tm t = UtcOf(utcSeconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string FormatDataRateLabel(std::int64_t bytesPerSecond) {
    char text[32];
    // 128 bytes in a second give 128 x 8 / 1024 = 1, shown as "1 kbps".
    std::snprintf(text, sizeof text, "%.0f kbps", static_cast<double>(bytesPerSecond) * 8.0 / 1024.0);
    return text;
}

std::string FormatLibraryVersion(unsigned version) {
    char text[16];
    // Each 16-bit word is read as a signed short, so a word of 0x8000 or more prints as a negative
    // number.
    std::snprintf(text, sizeof text, "%hd.%hd", static_cast<short>(version >> 16),
                  static_cast<short>(version & 0xFFFF));
    return text;
}

AboutIdentity MakeAboutIdentity(const CDspInput::EepromBlock& e, bool receiverPresent,
                                bool preProductionUnit, unsigned libraryVersion,
                                bool intelProcessor) {
    AboutIdentity id;
    id.softwareVersion = kServerSoftwareVersion;
    id.libraryVersion = FormatLibraryVersion(libraryVersion);
    id.intelProcessor = intelProcessor;
    // The pre-production case is tested first, so it wins even when receiverPresent is also set.
    if (preProductionUnit) {
        id.hardwareVersion = "Pre-production unit";
    } else if (receiverPresent) {
        char text[48];
        std::snprintf(text, sizeof text, "%d.%d", e[5], e[4]);
        id.hardwareVersion = text;
        // Byte 0 is the low byte. For example, 0x39 and 0x30 give 0x3039, which prints as "12345".
        // A word above 0x7FFF prints negative through the short cast.
        const auto serial = static_cast<short>(e[0] | (e[1] << 8));
        std::snprintf(text, sizeof text, "%05hd-%02hX%02hX-%02hX%02hX-%02hX%02hX", serial,
                      static_cast<unsigned short>(e[11]), static_cast<unsigned short>(e[10]),
                      static_cast<unsigned short>(e[9]), static_cast<unsigned short>(e[8]),
                      static_cast<unsigned short>(e[7]), static_cast<unsigned short>(e[6]));
        id.serialNumber = text;
    }
    return id;
}

CStatusModel::CStatusModel(const CLogRing& ring) : ring_(ring) {
    // The window's placeholders until the first update.
    labels_ = {"Date", "Time", "VCom", "Date", "Time", "VCom"};
    // The About box shows the software version even before the first SetIdentity.
    identity_.softwareVersion = kServerSoftwareVersion;
}

std::array<std::string, kStatusLabelCount> CStatusModel::Labels() const {
    std::lock_guard hold(lock_);
    return labels_;
}

std::string CStatusModel::Label(StatusLabel label) const {
    std::lock_guard hold(lock_);
    return labels_[static_cast<std::size_t>(label)];
}

AboutIdentity CStatusModel::Identity() const {
    std::lock_guard hold(lock_);
    return identity_;
}

void CStatusModel::SetListener(Listener listener) {
    std::lock_guard hold(listenerLock_);
    listener_ = std::move(listener);
}

void CStatusModel::SetLabel(StatusLabel label, std::string text) {
    {
        std::lock_guard hold(lock_);
        std::string& slot = labels_[static_cast<std::size_t>(label)];
        // An unchanged text returns before Notify, so repeated updates with the same value cause
        // no repaint.
        if (slot == text) return;
        slot = std::move(text);
    }
    // Notify runs after lock_ is released, so a listener may call Labels or Identity without
    // blocking on it.
    Notify(kLabelsChanged);
}

void CStatusModel::SetIdentity(AboutIdentity identity) {
    {
        std::lock_guard hold(lock_);
        identity_ = std::move(identity);
    }
    // Unlike SetLabel, this always notifies, even when the record is equal to the old one.
    Notify(kIdentityChanged);
}

void CStatusModel::NotifyLogChanged() { Notify(kLogChanged); }

void CStatusModel::Notify(unsigned changes) {
    std::lock_guard hold(listenerLock_);
    // listenerLock_ stays held while the listener runs, so SetListener waits for a running call to
    // end. A listener must not call SetListener, SetLabel, SetIdentity or NotifyLogChanged,
    // because each of these takes listenerLock_ again on the same thread.
    if (listener_) listener_(changes);
}

}  // namespace server
