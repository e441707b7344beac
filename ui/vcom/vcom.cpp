/*
 * Runs the CI-V control port. Open picks a serial device or a published pseudo-terminal and starts
 * one reader thread. The reader reads the line and builds frames byte by byte in OnBytes, then
 * hands each complete frame to the GUI thread through the runOnGui hook. The command runs there
 * and queues its echo and reply in pending_ rather than writing them; back on the reader, RunFrame
 * writes them through the write hook. Close sets stop_, wakes the reader and waits for ended_
 * before joining, keeping the GUI queue moving when it is called on the GUI thread.
 */
#include "ui/vcom/vcom.h"

#include <cassert>
#include <chrono>
#include <utility>

#include "platform/gui/boxes.h"
#include "platform/gui/gui_thread.h"
#include "platform/thread_name.h"

namespace ui::vcom {

namespace {

// Close wakes the reader, so the wait is long: the reader looks at its stop flag once a
// second besides, rather than 50 times.
constexpr int kReadTimeoutMs = 1000;

// Incremented in Open before the thread starts and decremented by the reader as it leaves, so
// LiveReaders counts readers of every VCom in the process.
std::atomic<int> gLiveReaders{0};

}  // namespace

VCom::VCom(VComOwner& owner, VComHooks hooks) : owner_(owner), hooks_(std::move(hooks)) {
    // Only the hooks left empty get defaults, so a test may replace any subset of them.
    if (!hooks_.runOnGui) {
        // Every frame is answered, however long the GUI thread is busy; a frame is withdrawn
        // unanswered only when the port closes.
        hooks_.runOnGui = [this](const std::function<void()>& fn) {
            // Given stop_, the call can withdraw a frame still waiting for the GUI thread once
            // Close sets the flag; its false result makes RunFrame write nothing.
            return platform::gui::RunOnGuiUnlessStopped(fn, stop_);
        };
    }
    if (!hooks_.showError) {
        hooks_.showError = [](const std::string& text) {
            // The text is captured by value because the box runs later on the GUI thread, after
            // the caller's string may be gone.
            platform::gui::PostToGui([text] { platform::gui::ShowMessageBox(nullptr, text, "Vcom"); });
        };
    }
    if (!hooks_.write) {
        // The reader is the only caller, and Open opens port_ before it starts the reader.
        hooks_.write = [this](const std::uint8_t* data, std::size_t size) { return port_.Write(data, size); };
    }
}

// Joins the reader before the members go, since the reader's lambda uses this.
VCom::~VCom() { Close(); }

int VCom::LiveReaders() { return gLiveReaders.load(); }

bool VCom::Open(const std::string& portName) {
    // Closing first keeps at most one reader per VCom; opening twice in a row still leaves exactly
    // one.
    Close();
    openFailure_.clear();
    if (portName.empty()) return false;
    // The same prefix rule as VComPortName: a name starting with "/dev/" opens a device, and any
    // other path publishes a pseudo-terminal there.
    const bool opened = portName.rfind("/dev/", 0) == 0 ? port_.OpenDevice(portName) : port_.OpenPty(portName);
    if (!opened) {
        // A name held by another running copy is not reported, so openFailure_ stays empty and
        // ShowOpenFailure shows nothing.
        if (!port_.HeldElsewhere()) openFailure_ = port_.OpenFailure();
        return false;
    }
    // The parser and the stop flags are reset before the thread starts, so a frame half read
    // before an earlier Close is not resumed.
    state_ = 0;
    count_ = 0;
    stop_ = false;
    ended_ = false;
    ++gLiveReaders;  // counted from here, so that the count never misses a started reader
    reader_ = std::thread([this] { ReaderThread(); });
    return true;
}

void VCom::ShowOpenFailure(platform::gui::Wnd* parent) const {
    if (openFailure_.empty()) return;
    platform::gui::ShowMessageBox(parent, std::string(kOpenFailedText) + openFailure_, "Vcom",
                                  platform::gui::BoxButtons::kOk, platform::gui::BoxIcon::kWarning);
}

void VCom::Close() {
    // With no joinable reader, Close only closes the port, so it can be called when nothing is
    // open.
    if (reader_.joinable()) {
        stop_ = true;
        // Ends a pending Read early instead of waiting out kReadTimeoutMs.
        port_.WakeReader();
        // The reader may be waiting for this very thread to run its frame: keep the GUI
        // queue moving (the frame sees the stop flag and does nothing) until it has left.
        const bool onGui = platform::gui::IsGuiThread();
        std::unique_lock<std::mutex> lock(endedMutex_);
        while (!ended_) {
            if (onGui) {
                // The lock is dropped while draining, so the reader, which takes endedMutex_ to
                // set ended_, is not held up by a frame run here.
                lock.unlock();
                platform::gui::DrainGuiQueue();
                lock.lock();
            }
            // The 5 ms timeout lets the GUI-thread loop drain the queue again; elsewhere the
            // reader's notify ends the wait.
            endedChanged_.wait_for(lock, std::chrono::milliseconds(5));
        }
        lock.unlock();
        // By now the reader has set ended_, so join only waits for its notify to return.
        reader_.join();
    }
    port_.Close();
}

void VCom::ReaderThread() {
    platform::NameCurrentThread("vcom");
    std::uint8_t buffer[64];
    while (!stop_) {
        // A result of 0 or less is skipped, and the loop checks stop_ again.
        const int n = port_.Read(buffer, sizeof buffer, kReadTimeoutMs);
        if (n > 0) OnBytes(buffer, static_cast<std::size_t>(n));
    }
    // Counted down before ended_ is set, so LiveReaders already reads 0 when Close returns.
    --gLiveReaders;
    {
        std::lock_guard<std::mutex> lock(endedMutex_);
        ended_ = true;
    }
    endedChanged_.notify_all();
}

void VCom::OnBytes(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        // The state survives between calls, so a frame split over reads is still put together: 0
        // waits for FE, 1 for a second FE, 2 takes to_, 3 takes from_, and 4 collects the command
        // and data until FD. E.g. FE FE 5A E0 03 FD gives to_ 0x5A, from_ 0xE0, frame_ {03} and
        // count_ 1.
        switch (state_) {
            case 0:
                if (b == 0xFE) state_ = 1;
                break;
            case 1:
                // A non-FE byte after the first FE restarts the search; FE FE FE is read as the
                // preamble followed by the address 0xFE.
                state_ = b == 0xFE ? 2 : 0;
                break;
            case 2:
                to_ = b;
                state_ = 3;
                break;
            case 3:
                from_ = b;
                count_ = 0;
                state_ = 4;
                break;
            default:
                if (b == 0xFD) {
                    state_ = 0;
                    if (count_ > 0) RunFrame();  // a frame without a command byte is noise
                } else if (count_ < kMaxFrameBytes) {
                    frame_[count_++] = b;
                } else {
                    // After kMaxFrameBytes stored bytes, any non-FD byte drops the whole frame,
                    // and the bytes that follow are scanned for a new FE FE.
                    state_ = 0;  // overlong: dropped
                }
                break;
        }
    }
}

void VCom::RunFrame() {
    pending_.clear();
    // runOnGui waits for ExecuteCommand, so pending_ is read here only after the GUI thread is
    // done filling it.
    if (!hooks_.runOnGui([this] {
            if (!stop_) ExecuteCommand();
        })) {
        // When runOnGui returns false the frame did not run, so nothing is written; pending_ was
        // already cleared above.
        return;
    }
    // Written in the order queued: the echo first, then the reply.
    for (const Output& out : pending_) WriteOut(out);
    pending_.clear();
}

void VCom::WriteOut(const Output& out) {
    const long n = hooks_.write(out.bytes.data(), out.bytes.size());
    // A short write counts as a failure as much as -1; a full write rearms the box.
    if (n == static_cast<long>(out.bytes.size())) {
        errorShown_ = false;
    } else if (!errorShown_.exchange(true)) {
        hooks_.showError(out.errorText);
    }
}

void VCom::Reply(std::size_t count, std::uint8_t command, const std::uint8_t* data) {
    // The addresses are swapped from the frame: from_ becomes the target. E.g. FE FE 5A E0 03 FD
    // is answered FE FE E0 5A 03 <data> FD.
    Output out{{0xFE, 0xFE, from_, to_, command}, "Vcom write error in Reply Data"};
    out.bytes.insert(out.bytes.end(), data, data + count);
    out.bytes.push_back(0xFD);
    pending_.push_back(std::move(out));
}

void VCom::ReplyStatus(std::uint8_t status) { Reply(0, status, nullptr); }

// Always five BCD bytes: a negative value is sent as 0, and digits beyond ten are cut off. E.g.
// 7055000 Hz gives IntToBcd {00 50 05 07}, padded to 00 50 05 07 00.
void VCom::ReplyFrequency(std::int64_t hz) {
    std::uint8_t bcd[5] = {};
    const std::vector<std::uint8_t> digits = IntToBcd(hz < 0 ? 0 : hz);
    for (std::size_t i = 0; i < digits.size() && i < 5; ++i) bcd[i] = digits[i];
    Reply(5, frame_[0], bcd);
}

void VCom::EchoCmd() {
    // Unlike Reply, the addresses are kept as received, and the stored command and data are copied
    // unchanged.
    Output out{{0xFE, 0xFE, to_, from_}, "Vcom write error in EchoCmd"};
    out.bytes.insert(out.bytes.end(), frame_, frame_ + count_);
    out.bytes.push_back(0xFD);
    pending_.push_back(std::move(out));
}

std::optional<std::int64_t> VCom::BcdToInt(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 5) return std::nullopt;
    std::int64_t value = 0;
    bool negative = false;
    // Goes from the last (most significant) byte down, two digits per byte. E.g. {00 50 05 07 00}
    // builds 0, 7, 705, 70550, 7055000.
    for (std::size_t i = size; i-- > 0;) {
        std::uint8_t hi = data[i] >> 4;
        const std::uint8_t lo = data[i] & 0x0F;
        // The sign nibble counts only in the last byte, where it is read as digit 0.
        if (i == size - 1 && hi == 0xD) {
            negative = true;
            hi = 0;
        }
        if (hi > 9 || lo > 9) return std::nullopt;
        value = value * 100 + hi * 10 + lo;
    }
    return negative ? -value : value;
}

std::vector<std::uint8_t> VCom::IntToBcd(std::int64_t value) {
    assert(value >= 0);
    std::vector<std::uint8_t> out;
    // do/while gives one byte for 0. E.g. 255 gives {0x55, 0x02}.
    do {
        const int pair = static_cast<int>(value % 100);
        out.push_back(static_cast<std::uint8_t>((pair / 10) << 4 | (pair % 10)));
        value /= 100;
    } while (value > 0);
    return out;
}

}  // namespace ui::vcom
