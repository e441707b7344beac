/*
 * Opens or creates a POSIX shared memory object, or an unnamed memfd for private use, maps it
 * read-write and shared, and wraps the descriptor and mapping in a SharedMemory. Open holds an
 * exclusive flock on the object from the owner and size checks through sizing, mapping and the
 * first initialise call, then releases it. The same descriptor's flock, paired with a mutex for
 * this process's threads, backs Lock and Unlock afterwards. The destructor unmaps the block and
 * closes the descriptor.
 */
#include "platform/shared_memory.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Retries when a signal interrupts flock, so a blocking lock is not abandoned on EINTR.
int LockFile(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Maps an open object of the expected size; closes `fd` on failure.
unsigned char* Map(int fd, std::size_t bytes, std::string& error) {
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        error = SystemError("mmap");
        close(fd);
        return nullptr;
    }
    return static_cast<unsigned char*>(data);
}

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, std::size_t bytes,
                                                 const std::function<void(unsigned char*)>& initialise,
                                                 std::string& error) {
    bool empty = false;
    // For example "/vcom" passes, while "vcom", "/" and "/a/b" are refused before anything is
    // created.
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos) {
        error = "shared memory name must be one path component after '/': " + name;
        return nullptr;
    }
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = SystemError("shm_open " + name);
        return nullptr;
    }
    // Creation and first fill happen under the lock, so whoever finds the object empty
    // while holding it is the one that fills it.
    if (LockFile(fd, LOCK_EX) != 0) {
        error = SystemError("flock " + name);
        close(fd);
        return nullptr;
    }
    auto fail = [&](std::string why) -> std::unique_ptr<SharedMemory> {
        error = std::move(why);
        LockFile(fd, LOCK_UN);
        close(fd);
        return nullptr;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(SystemError("fstat " + name));
    // The owner and mode checks read the opened descriptor, so they judge the object actually
    // mapped, not whatever the name pointed to earlier.
    if (st.st_uid != geteuid()) return fail(name + " belongs to another user");
    if ((st.st_mode & 077) != 0) return fail(name + " is open to other users");
    // Size zero means the object was just created and not yet sized; sizing it here, under the
    // lock, and marking it empty makes exactly one opener run initialise.
    if (st.st_size == 0) {
        if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) return fail(SystemError("ftruncate " + name));
        empty = true;
    } else if (static_cast<std::size_t>(st.st_size) != bytes) {
        return fail(name + " has an unexpected size");
    }
    unsigned char* data = Map(fd, bytes, error);
    if (data == nullptr) return nullptr;  // Map closed fd, which released the lock
    if (empty) initialise(data);
    // The lock is dropped only after initialise; the descriptor stays open for later Lock calls.
    LockFile(fd, LOCK_UN);
    return std::unique_ptr<SharedMemory>(new SharedMemory(fd, data, bytes));
}

std::unique_ptr<SharedMemory> SharedMemory::OpenPrivate(std::size_t bytes,
                                                        const std::function<void(unsigned char*)>& initialise,
                                                        std::string& error) {
    // A memfd has no name others can reach, so the owner, mode and size checks and the creation
    // lock are skipped, and initialise always runs.
    const int fd = memfd_create("tolvane-private", MFD_CLOEXEC);
    if (fd < 0) {
        error = SystemError("memfd_create");
        return nullptr;
    }
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        error = SystemError("ftruncate");
        close(fd);
        return nullptr;
    }
    unsigned char* data = Map(fd, bytes, error);
    if (data == nullptr) return nullptr;
    initialise(data);
    return std::unique_ptr<SharedMemory>(new SharedMemory(fd, data, bytes));
}

SharedMemory::~SharedMemory() {
    munmap(data_, bytes_);
    close(fd_);
}

// The mutex is taken first because a flock on the same open descriptor from another thread of this
// process would not block; Unlock releases in reverse order.
void SharedMemory::Lock() {
    threads_.lock();
    LockFile(fd_, LOCK_EX);
}

void SharedMemory::Unlock() {
    LockFile(fd_, LOCK_UN);
    threads_.unlock();
}

bool RemoveSharedMemory(const std::string& name) { return shm_unlink(name.c_str()) == 0; }

}  // namespace platform
