/*
 * Sets scheduling for single threads: nice values go through setpriority and getpriority with the
 * thread id, and real-time SCHED_FIFO goes through pthreads. RaiseCurrentThreadToRealTime takes
 * its priority from AllowedRealTimePriority and reports a refusal once per process through a
 * static flag.
 */
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/program_name.h"

namespace platform {

// With a thread id in place of a process id, setpriority and getpriority act on that one
// thread.

bool LowerCurrentThreadPriority() {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowThreadNice) == 0;
}

int CurrentThreadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// The result is the soft limit capped at the SCHED_FIFO maximum. With a maximum of 99, a limit of
// 50 gives 50 and RLIM_INFINITY gives 99. A failed query or a non-positive maximum gives 0.
int AllowedRealTimePriority() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    const int max = sched_get_priority_max(SCHED_FIFO);
    if (max <= 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY) return max;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(max)));
}

bool RaiseCurrentThreadToRealTime() {
    // exchange lets only the first failing caller, on whichever thread, write the line.
    static std::atomic<bool> reported{false};
    const int priority = AllowedRealTimePriority();
    int error = 0;
    if (priority > 0) {
        sched_param param{};
        param.sched_priority = priority;
        error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        // Success returns before the report, so only refusals set the flag.
        if (error == 0) return true;
    }
    if (!reported.exchange(true)) {
        // Here no scheduling call was made and error is still 0, so strerror is used only in the
        // other branch.
        if (priority <= 0) {
            WriteErrorLine(
                "real-time priority is not allowed (RLIMIT_RTPRIO is 0); the sample stream runs "
                "at normal priority");
        } else {
            std::string line = "real-time priority ";
            line.append(std::to_string(priority))
                .append(" was refused (")
                .append(std::strerror(error))
                .append("); the sample stream runs at normal priority");
            WriteErrorLine(line);
        }
    }
    return false;
}

bool CurrentThreadIsRealTime() {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return false;
    // SCHED_RR also counts as real-time, although this code only ever sets SCHED_FIFO.
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

}  // namespace platform
