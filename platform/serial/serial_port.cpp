#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/regular_file.h"

namespace platform::serial {

namespace {

// Raw bytes, 19200 8N1, no flow control of either kind, reads that return what is there.
bool MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Whether a path names a pseudo-terminal's peer ("/dev/pts/3"), as a port's link does.
bool IsPtyPeer(const std::filesystem::path& path) {
    const std::string normal = path.lexically_normal().string();
    constexpr std::string_view kPeers = "/dev/pts/";
    return normal.size() > kPeers.size() && normal.starts_with(kPeers);
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// An exclusive lock on path (created when missing), held through the returned descriptor;
// -1 when another open file holds it or the file cannot be opened. flock locks belong to the
// open file, so a second port of this same process is refused too.
int LockFile(const std::string& path) {
    // O_NOFOLLOW: a link planted under the name never makes us create a file elsewhere.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (!platform::TryExclusiveFlock(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string SystemText(int error) { return std::string("(") + std::strerror(error) + ")"; }

}  // namespace

std::optional<std::string> RuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] != '/') return std::nullopt;
    return std::string(dir);
}

SerialPort::SerialPort() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SerialPort::~SerialPort() {
    Close();
    CloseFd(wakeFd_);
}

bool SerialPort::OpenDevice(const std::string& path) {
    Close();
    const auto fail = [this](std::string why) {
        const int error = errno;
        Close();
        failure_ = std::move(why);
        errno = error;
        return false;
    };
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail(path + " cannot be opened " + SystemText(errno));
    if (!isatty(fd_)) {
        struct stat st {};
        const char* kind = ::fstat(fd_, &st) == 0 ? platform::FileKindText(st.st_mode) : "unknown";
        return fail(path + " is not a serial line (" + kind + ")");
    }
    if (!MakeRaw(fd_)) return fail(path + " cannot be set to 19200 baud, 8N1 " + SystemText(errno));
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd_, TIOCMBIS, &lines);  // a device without modem lines still works
    return true;
}

bool SerialPort::OpenPty(const std::string& linkPath) {
    Close();
    const auto fail = [this](std::string why) {
        Close();
        failure_ = std::move(why);
        return false;
    };
    if (linkPath.empty()) return fail("no name to publish the port under");
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            return fail(linkPath + " is taken by " + platform::FileKindText(st.st_mode) +
                        ", which is left as it is");
        }
        // A port's link leads to a pseudo-terminal's peer, and one whose port is gone is
        // replaced below. A link that leads anywhere else is someone else's, as a file is.
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(linkPath, error);
        if (!error && !IsPtyPeer(target)) {
            return fail(linkPath + " is taken by a link to " + target.string() +
                        ", which is left as it is");
        }
    }
    // Another port owns the link while it holds the lock: its clients keep reaching it.
    const std::string lockPath = linkPath + ".lock";
    lockFd_ = LockFile(lockPath);
    if (lockFd_ < 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            fail(linkPath + " is published by another running copy");
            heldElsewhere_ = true;
            return false;
        }
        return fail(lockPath + " cannot be opened " + SystemText(error));
    }

    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[PATH_MAX];
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 ||
        ptsname_r(fd_, name, sizeof name) != 0) {
        return fail("no pseudo-terminal can be had " + SystemText(errno));
    }
    peerPath_ = name;
    // Holding the peer open keeps the line up between clients: without it a read on our
    // side fails with EIO from the moment the last client closes.
    peerFd_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peerFd_ < 0 || !MakeRaw(peerFd_)) {
        return fail(std::string(name) + " cannot be opened " + SystemText(errno));
    }
    // Publish in one step: a link beside the final name, renamed over it.
    const std::string temp = linkPath + ".new";
    ::unlink(temp.c_str());
    if (::symlink(name, temp.c_str()) != 0) {
        return fail(temp + " cannot be made " + SystemText(errno));
    }
    if (::rename(temp.c_str(), linkPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(linkPath + " cannot be published " + SystemText(error));
    }
    linkPath_ = linkPath;
    return true;
}

void SerialPort::Close() {
    failure_.clear();
    heldElsewhere_ = false;
    if (!linkPath_.empty()) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<size_t>(n)) == peerPath_) {
            ::unlink(linkPath_.c_str());
        }
        linkPath_.clear();
    }
    peerPath_.clear();
    CloseFd(peerFd_);
    CloseFd(fd_);
    CloseFd(lockFd_);  // after the link is gone: the next owner publishes its own
}

void SerialPort::WakeReader() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

int SerialPort::Read(std::uint8_t* data, std::size_t size, int timeoutMs) {
    if (fd_ < 0) return -1;
    pollfd waits[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = ::poll(waits, wakeFd_ >= 0 ? 2 : 1, timeoutMs);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (waits[1].revents != 0) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &wakes, sizeof wakes);
        return 0;
    }
    if (r == 0) return 0;
    pollfd& p = waits[0];
    if ((p.revents & POLLIN) == 0) {
        // Hang-up or error without data: wait out the period so that the caller's loop
        // does not spin, then report it.
        ::poll(nullptr, 0, timeoutMs);
        return -1;
    }
    const ssize_t n = ::read(fd_, data, size);
    if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    return static_cast<int>(n);
}

long SerialPort::Write(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0) return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            return done > 0 ? static_cast<long>(done) : -1;
        }
    }
    return static_cast<long>(done);
}

}  // namespace platform::serial
