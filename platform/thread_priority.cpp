#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

// With a thread id in place of a process id, setpriority and getpriority act on that one
// thread.

bool LowerCurrentThreadPriority() {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowThreadNice) == 0;
}

int CurrentThreadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

}  // namespace platform
