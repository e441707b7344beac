#pragma once

// A raw serial line, either a real device (termios: 19200 baud, 8 data bits, no parity, one
// stop bit, no flow control, DTR and RTS on) or a pseudo-terminal whose peer side is
// published as a symbolic link, so that a program expecting a serial device can open that
// path. Reads wait at most a given time; writes never block.
//
// One thread reads while another may write; Open and Close belong to one owner thread and
// must not overlap a read or a write.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::serial {

constexpr int kBaudRate = 19200;

// $XDG_RUNTIME_DIR when it is set to an absolute path; nothing otherwise (then no link is
// published: a world-writable fallback such as /tmp would let another user plant one).
std::optional<std::string> RuntimeFolder();

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device at path (a path under /dev/) and configures it. False when it cannot
    // be opened or is not a terminal.
    bool OpenDevice(const std::string& path);

    // Creates a pseudo-terminal in raw mode at 19200 baud and publishes its peer side as the
    // symbolic link linkPath. The first port to publish a link keeps it: the port holds an
    // exclusive lock on the file linkPath + ".lock" for as long as it is open, and an open
    // while another port (of this process or another) holds that lock fails and leaves the
    // link alone. A link to a pseudo-terminal's peer left by a port that died (its lock went
    // with it) is replaced; a link to anything else, and any other kind of file there, is left
    // alone and the open fails. The port holds its own
    // descriptor of the peer side, so clients may come and go without the line hanging up.
    bool OpenPty(const std::string& linkPath);

    // Closes the line; removes the published link if it still points at this port's peer,
    // then lets the link's lock go. The lock file stays (its lock goes with its holder).
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    // Why the last open failed, naming the path ("/dev/zero is not a serial line (a character
    // device)", "... is taken by a FIFO, which is left as it is"); empty once open, or closed.
    const std::string& OpenFailure() const { return failure_; }
    // The last open failed only because another port holds the link's lock.
    bool HeldElsewhere() const { return heldElsewhere_; }
    // The peer's device path of a pseudo-terminal (empty for a device).
    const std::string& PeerPath() const { return peerPath_; }

    // Waits up to timeoutMs for bytes and reads at most size of them. Returns the count
    // (0: none in time), or -1 when the line is closed or failed; after a failure it has
    // still waited timeoutMs, so a read loop never spins.
    int Read(std::uint8_t* data, std::size_t size, int timeoutMs);

    // Ends the wait of a Read on another thread at once (that Read returns 0), or of the next
    // Read when none waits. Any thread.
    void WakeReader();

    // Writes what fits now without waiting. Returns the count written (short when the
    // line's buffer is full, e.g. when nobody reads the other end), or -1 on an error.
    long Write(const std::uint8_t* data, std::size_t size);

private:
    int fd_ = -1;
    int peerFd_ = -1;  // our descriptor of a pseudo-terminal's peer side
    int lockFd_ = -1;  // holds the published link's lock
    int wakeFd_ = -1;  // an event counter that WakeReader bumps; lives as long as the port
    std::string linkPath_;
    std::string peerPath_;
    std::string failure_;
    bool heldElsewhere_ = false;
};

}  // namespace platform::serial
