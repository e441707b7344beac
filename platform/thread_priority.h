#pragma once

// Scheduling priority of single threads. Linux keeps a nice value per thread, so lowering
// one thread leaves the rest of the process as it was.

namespace platform {

// Nice value of the lowest priority that still takes its turn on a busy machine: about a
// tenth of a normal thread's share while both want the processor. The user interface waits
// for such a thread when it takes a lock the thread holds (a spectrum worker holds its
// queue's lock and its plot's for a whole frame), so the thread must not starve: at nice 19
// (a seventieth of the share) a machine busy with other builds stretched one frame to seconds,
// and the window stopped answering. An idle-class thread (SCHED_IDLE) can be starved for as
// long as anything else wants the processor.
constexpr int kLowThreadNice = 10;

// Lowers the calling thread to kLowThreadNice. False when the system refuses.
bool LowerCurrentThreadPriority();

// Nice value of the calling thread.
int CurrentThreadNice();

// Raises the calling thread to real-time scheduling (SCHED_FIFO) at the highest priority
// that RLIMIT_RTPRIO grants an unprivileged user, capped at the system's maximum. True when
// it now runs real-time. When the limit is 0 (the usual default) or the system refuses, the
// thread stays at normal priority and one line on standard error says so, once per process:
// the stream works, only with less margin against a busy machine. Never asks for root.
bool RaiseCurrentThreadToRealTime();

// Real-time priority that RLIMIT_RTPRIO allows this process (0: none), capped at the
// maximum of SCHED_FIFO.
int AllowedRealTimePriority();

// True when the calling thread runs under SCHED_FIFO or SCHED_RR.
bool CurrentThreadIsRealTime();

}  // namespace platform
