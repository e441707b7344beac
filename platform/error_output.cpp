#include "platform/error_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/program_name.h"

namespace platform {

namespace {

enum class Way {
    kAsItIs,  // a file or a device that does not wait for a reader
    kOwn,     // a pipe, FIFO or terminal, through a non-blocking description of our own
    kPolled,  // the same where none could be opened: written only when poll says it takes data
    kSocket,  // sent with MSG_DONTWAIT
};

// What standard error was at the last line.
struct Target {
    bool open = false;
    dev_t device = 0;
    ino_t inode = 0;
    Way way = Way::kAsItIs;
    int own = -1;

    bool Names(const struct stat& st) const {
        return open && st.st_dev == device && st.st_ino == inode;
    }
};

std::mutex gLock;
// All guarded by gLock.
Target gTarget;
std::uint64_t gDropped = 0;
// The last line went out in part: the next one begins on a line of its own.
bool gCut = false;

Target Examine(const struct stat& st) {
    Target t;
    t.open = true;
    t.device = st.st_dev;
    t.inode = st.st_ino;
    if (S_ISSOCK(st.st_mode)) {
        t.way = Way::kSocket;
    } else if (S_ISFIFO(st.st_mode) || isatty(STDERR_FILENO) == 1) {
        // A new description of the same pipe or terminal: O_NONBLOCK set on it changes nothing
        // for the shell or the other programs that share the one we were given. A FIFO whose
        // reader has gone refuses the open (ENXIO), a terminal we may not open again EACCES.
        t.own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        t.way = t.own >= 0 ? Way::kOwn : Way::kPolled;
    }
    return t;
}

// Standard error as it is now; gLock held.
void Follow() {
    struct stat st{};
    if (fstat(STDERR_FILENO, &st) != 0) {
        if (gTarget.own >= 0) close(gTarget.own);
        gTarget = Target{};
        return;
    }
    if (gTarget.Names(st)) return;
    if (gTarget.own >= 0) close(gTarget.own);
    gTarget = Examine(st);
}

// One write that never waits for a reader: the bytes written, or -1.
ssize_t WriteOnce(const char* data, std::size_t size) {
    for (;;) {
        ssize_t n = -1;
        switch (gTarget.way) {
            case Way::kAsItIs: n = write(STDERR_FILENO, data, size); break;
            case Way::kOwn: n = write(gTarget.own, data, size); break;
            case Way::kSocket:
                n = send(STDERR_FILENO, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
                break;
            case Way::kPolled: {
                // A pipe's POLLOUT means a free buffer, which a line of up to PIPE_BUF bytes
                // fits in whole; a reader that has gone shows as POLLERR, and the write then
                // fails at once.
                pollfd p{STDERR_FILENO, POLLOUT, 0};
                if (poll(&p, 1, 0) != 1) return -1;
                n = write(STDERR_FILENO, data, size);
                break;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// The bytes of text written.
std::size_t WriteText(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = WriteOnce(text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        // A file may take a line in parts; anything that can wait for a reader has taken what
        // it had room for.
        if (gTarget.way != Way::kAsItIs) break;
    }
    return done;
}

}  // namespace

void PrepareStandardStreams() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // In order, so that the lowest free number is the one being filled.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    // The libraries the programs use (sound, toolkit) write to standard error on their own, the
    // sound library's at start-up dozens of lines on a machine without a card: on a pipe, FIFO
    // or terminal they get a non-blocking description of their own too, so that a terminal
    // paused before the start, or a pipe nobody reads, cannot hold the window thread inside
    // them. What does not fit is lost to them, as ours is.
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat st{};
        if (fstat(fd, &st) != 0 || (!S_ISFIFO(st.st_mode) && isatty(fd) != 1)) continue;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int own = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
        if (own >= 0 && own != fd) {
            dup2(own, fd);
            close(own);
        }
    }
}

void WriteErrorLineAsIs(std::string_view line) {
    const std::lock_guard<std::mutex> hold(gLock);
    Follow();
    std::string text;
    if (gCut) text += '\n';
    const std::uint64_t dropped = gDropped;
    if (dropped > 0) {
        text += ProgramName() + ": " + std::to_string(dropped) +
                (dropped == 1 ? " line" : " lines") +
                " dropped before this one: standard error took no more\n";
    }
    const std::size_t noteBytes = text.size();
    text += line;
    text += '\n';
    const std::size_t written = WriteText(text);
    if (written == text.size()) {
        gDropped = 0;
        gCut = false;
        return;
    }
    // The note is said once it went out whole; the line itself is dropped, and a part of it
    // left on a terminal is ended by the next line that goes out.
    if (written >= noteBytes) gDropped = 0;
    ++gDropped;
    if (written > 0) gCut = text[written - 1] != '\n';
}

}  // namespace platform
