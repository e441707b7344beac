#include "platform/error_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/program_name.h"
#include "platform/thread_name.h"

namespace platform {

namespace {

enum class Way {
    kAsItIs,  // a file or a device that does not wait for a reader
    kOwn,     // a pipe, FIFO or terminal, through a non-blocking description of our own
    kPolled,  // the same where none could be opened: written only when poll says it takes data
    kSocket,  // sent with MSG_DONTWAIT
};

// The longest run of a library's bytes without a line end that is held back for the rest of
// its line: longer runs go on as they are.
constexpr std::size_t kLongestHeldLine = 4096;

std::mutex gLock;

// A socket that was standard output or error: the numbers were put on a pipe of ours, whose
// bytes (what the libraries write there) a thread of its own sends on to the socket without
// waiting, whole lines at a time, dropping what the socket cannot take at once. Our own lines
// are sent to the socket directly (WriteErrorLineAsIs), so that their drops are counted; a
// library's line still in the pipe may therefore come after a line of ours written later.
class SocketForward {
public:
    // Takes `socket` and the pipe's ends (all non-blocking and closed on exec).
    SocketForward(int socket, const struct stat& socketStat, const int pipe[2],
                  const struct stat& pipeStat)
        : socket_(socket),
          socketDevice_(socketStat.st_dev),
          socketInode_(socketStat.st_ino),
          pipeRead_(pipe[0]),
          pipeWrite_(pipe[1]),
          pipeDevice_(pipeStat.st_dev),
          pipeInode_(pipeStat.st_ino) {}
    // Only a forward whose thread did not start is ever freed.
    ~SocketForward() {
        for (const int fd : {socket_, pipeRead_, pipeWrite_, wake_[0], wake_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    SocketForward(const SocketForward&) = delete;
    SocketForward& operator=(const SocketForward&) = delete;

    // False when the thread could not be started.
    bool Start() {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        try {
            thread_ = std::thread(&SocketForward::Run, this);
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // Sends on what the pipe holds and joins the thread. The sockets and pipes stay open:
    // lines written later (ours while the process ends) still find them.
    void Stop() {
        if (!thread_.joinable()) return;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
        thread_.join();
    }

    bool IsPipe(const struct stat& st) const {
        return S_ISFIFO(st.st_mode) && st.st_dev == pipeDevice_ && st.st_ino == pipeInode_;
    }
    bool IsSocket(const struct stat& st) const {
        return S_ISSOCK(st.st_mode) && st.st_dev == socketDevice_ && st.st_ino == socketInode_;
    }
    int Socket() const { return socket_; }
    // The writing end that the standard numbers are put on.
    int PipeWrite() const { return pipeWrite_; }
    // The last bytes sent ended inside a line: the next ones begin on a line of their own.
    // Guarded by gLock.
    bool cut = false;

private:
    void Run();
    // Sends the whole lines of `pending` (all of it when `all`) and takes them out.
    void SendLines(std::string& pending, bool all);

    int socket_;
    dev_t socketDevice_;
    ino_t socketInode_;
    int pipeRead_;
    int pipeWrite_;
    dev_t pipeDevice_;
    ino_t pipeInode_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// Every forward made, never freed: a line written while the process ends still finds its
// socket. Guarded by gLock.
std::vector<SocketForward*>& Forwards() {
    static auto* forwards = new std::vector<SocketForward*>;
    return *forwards;
}

// At the process's end the forwarding threads send on what the libraries left in their pipes
// and are joined.
struct JoinForwardsAtEnd {
    ~JoinForwardsAtEnd() {
        std::vector<SocketForward*> forwards;
        {
            const std::lock_guard<std::mutex> hold(gLock);
            forwards = Forwards();
        }
        for (SocketForward* f : forwards) f->Stop();
    }
} gJoinForwardsAtEnd;

// One send that never waits: the bytes sent, or -1.
ssize_t SendOnce(int socket, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = send(socket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

void SocketForward::Run() {
    NameCurrentThread("stderr-forward");
    std::string pending;
    char bytes[4096];
    for (;;) {
        pollfd fds[2] = {{pipeRead_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        const bool stopping = fds[1].revents != 0;
        // The forward holds a writing end itself, so the pipe never reads as ended.
        for (;;) {
            const ssize_t n = read(pipeRead_, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(bytes, static_cast<std::size_t>(n));
            SendLines(pending, false);
        }
        if (stopping) {
            SendLines(pending, true);
            return;
        }
    }
}

void SocketForward::SendLines(std::string& pending, bool all) {
    std::size_t size = all ? pending.size() : pending.rfind('\n') + 1;
    if (size == 0 && pending.size() >= kLongestHeldLine) size = pending.size();
    if (size == 0) return;
    const std::lock_guard<std::mutex> hold(gLock);
    std::string text = cut ? "\n" : "";
    text.append(pending, 0, size);
    pending.erase(0, size);
    const ssize_t n = SendOnce(socket_, text.data(), text.size());
    if (n > 0) cut = text[static_cast<std::size_t>(n) - 1] != '\n';
}

// Puts standard output or error `fd`, the socket `st`, on the pipe of that socket's forward,
// made here unless there is one. Left as it is when no pipe or thread can be had.
void ForwardSocket(int fd, const struct stat& st) {
    const std::lock_guard<std::mutex> hold(gLock);
    for (SocketForward* f : Forwards()) {
        if (f->IsSocket(st)) {
            dup2(f->PipeWrite(), fd);
            return;
        }
    }
    const int socket = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (socket < 0) return;
    int ends[2] = {-1, -1};
    struct stat pipeStat{};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0 || fstat(ends[0], &pipeStat) != 0) {
        for (const int e : ends) {
            if (e >= 0) close(e);
        }
        close(socket);
        return;
    }
    auto forward = std::make_unique<SocketForward>(socket, st, ends, pipeStat);
    if (!forward->Start()) return;
    dup2(forward->PipeWrite(), fd);
    Forwards().push_back(forward.release());
}

// What standard error was at the last line.
struct Target {
    bool open = false;
    dev_t device = 0;
    ino_t inode = 0;
    Way way = Way::kAsItIs;
    int own = -1;
    // kSocket: where it is sent, standard error itself or the socket a forward took over.
    int socket = STDERR_FILENO;
    SocketForward* forward = nullptr;

    bool Names(const struct stat& st) const {
        return open && st.st_dev == device && st.st_ino == inode;
    }
};

// All guarded by gLock.
Target gTarget;
std::uint64_t gDropped = 0;
// The last line went out in part: the next one begins on a line of its own. On a socket a
// forward took over, its `cut` counts instead, which its library lines set too.
bool gCut = false;

bool& Cut() { return gTarget.forward != nullptr ? gTarget.forward->cut : gCut; }

Target Examine(const struct stat& st) {
    Target t;
    t.open = true;
    t.device = st.st_dev;
    t.inode = st.st_ino;
    for (SocketForward* f : Forwards()) {
        if (f->IsPipe(st) || f->IsSocket(st)) {
            t.way = Way::kSocket;
            t.socket = f->Socket();
            t.forward = f;
            return t;
        }
    }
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
            case Way::kSocket: n = SendOnce(gTarget.socket, data, size); break;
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
    // them. What does not fit is lost to them, as ours is. A socket (a log collector's) cannot
    // be opened again, and O_NONBLOCK on the description we were given would reach everyone
    // who shares it (the script or service manager that started us), whose writes would then
    // fail: it is forwarded through a pipe of ours instead (SocketForward).
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat st{};
        if (fstat(fd, &st) != 0) continue;
        if (S_ISSOCK(st.st_mode)) {
            ForwardSocket(fd, st);
            continue;
        }
        if (!S_ISFIFO(st.st_mode) && isatty(fd) != 1) continue;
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
    bool& cut = Cut();
    if (cut) text += '\n';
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
        cut = false;
        return;
    }
    // The note is said once it went out whole; the line itself is dropped, and a part of it
    // left on a terminal is ended by the next line that goes out.
    if (written >= noteBytes) gDropped = 0;
    ++gDropped;
    if (written > 0) cut = text[written - 1] != '\n';
}

}  // namespace platform
