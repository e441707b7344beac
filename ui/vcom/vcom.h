#pragma once

// The serial control port: outside programs read and set the receiver over a serial line
// with the CI-V frame protocol (frequency, mode, front end, AGC, S-meter, identification and
// a block of our own sub-commands under 0x70).
//
// Frame: FE FE <to> <from> <command> <data...> FD. Every frame except commands 0x00 and 0x01
// is first echoed unchanged, then answered with the addresses swapped; status replies are
// FB (OK) and FA (NG) as the command byte. The port answers whatever address a frame names.
//
// Threads: one reader thread polls the line (20 ms reads) and parses; each complete frame
// is carried out on the GUI thread (runOnGui), so the main window's operations never run on
// the reader; the reader then writes the echo and the reply it got back. Open and Close are
// called on the GUI thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/serial/serial_port.h"
#include "ui/vcom/vcom_codes.h"
#include "ui/vcom/vcom_owner.h"

namespace platform::gui {
class Wnd;
}

namespace ui::vcom {

constexpr std::uint8_t kOk = 0xFB;
constexpr std::uint8_t kNg = 0xFA;
constexpr std::uint8_t kIdentification = 0xE1;
// Command byte and data of one frame.
constexpr std::size_t kMaxFrameBytes = 132;

// Where the pieces of the port meet the rest of the program; tests replace them.
struct VComHooks {
    // Runs fn on the GUI thread and waits; false when it did not run (the port closed first).
    // Default: platform::gui::RunOnGuiUnlessStopped on the port's stop flag.
    std::function<bool(const std::function<void()>& fn)> runOnGui;
    // Shows a write error (text, caption "Vcom"). Default: a message box posted to the GUI.
    std::function<void(const std::string& text)> showError;
    // Writes bytes to the line; the count written, -1 on error. Default: the open port.
    std::function<long(const std::uint8_t* data, std::size_t size)> write;
};

class VCom {
public:
    // A port that cannot open: this, then why (VCom::OpenFailure).
    static constexpr const char* kOpenFailedText = "Virtual COM port off: ";

    explicit VCom(VComOwner& owner, VComHooks hooks = {});
    virtual ~VCom();
    VCom(const VCom&) = delete;
    VCom& operator=(const VCom&) = delete;

    // Opens portName (a path under /dev/ is a serial device; any other path publishes a
    // pseudo-terminal there) and starts the reader thread. A port already open is closed
    // first. True when open.
    bool Open(const std::string& portName);
    // Why the last Open failed, naming the file ("/dev/zero is not a serial line (a character
    // device)"); empty when it opened, when no name was given (no runtime folder, no
    // device), or when another running copy publishes the name: the port is off then as the
    // settings and the copies' rule say.
    const std::string& OpenFailure() const { return openFailure_; }
    // Shows OpenFailure, when there is one, in a box on parent ("Vcom").
    void ShowOpenFailure(platform::gui::Wnd* parent) const;
    // Stops and joins the reader (it leaves within one 20 ms read), then closes the line.
    void Close();
    bool IsOpen() const { return port_.IsOpen(); }

    // Frame parser: feeds bytes as they came from the line; every complete frame is run
    // (through runOnGui) and its output written.
    void OnBytes(const std::uint8_t* data, std::size_t size);

    // Packed BCD, least significant pair first, at most 5 bytes (10 digits); a high nibble
    // 0xD in the last byte makes the number negative. Nothing for no bytes, more than 5,
    // or a nibble above 9 anywhere else.
    static std::optional<std::int64_t> BcdToInt(const std::uint8_t* data, std::size_t size);
    // value >= 0 as packed BCD, least significant pair first, as many bytes as it needs
    // (at least one).
    static std::vector<std::uint8_t> IntToBcd(std::int64_t value);

    // Reader threads started and not yet ended, over every port of the process (tests check that a
    // reopen leaves exactly one).
    static int LiveReaders();

private:
    struct Output {
        std::vector<std::uint8_t> bytes;
        const char* errorText;
    };

    void ReaderThread();
    void RunFrame();
    void ExecuteCommand();
    void ExecuteSubCommand();
    void Reply(std::size_t count, std::uint8_t command, const std::uint8_t* data);
    void ReplyStatus(std::uint8_t status);
    void ReplyFrequency(std::int64_t hz);
    void EchoCmd();
    void WriteOut(const Output& out);
    void SetMode(int code, bool answer);
    int ModeCode() const;
    void SetFilterEdges();
    void StartRecordingFromFrame();

    VComOwner& owner_;
    VComHooks hooks_;
    platform::serial::SerialPort port_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{true};
    std::mutex endedMutex_;
    std::condition_variable endedChanged_;
    std::atomic<bool> errorShown_{false};  // a write failed; no further box until one succeeds
    std::string openFailure_;

    // Parser state (reader thread; handed to the GUI thread only inside runOnGui).
    int state_ = 0;
    std::uint8_t to_ = 0;
    std::uint8_t from_ = 0;
    std::uint8_t frame_[kMaxFrameBytes] = {};
    std::size_t count_ = 0;
    std::vector<Output> pending_;
};

}  // namespace ui::vcom
