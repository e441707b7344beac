#pragma once

// Scheduling priority of single threads. Linux keeps a nice value per thread, so lowering
// one thread leaves the rest of the process as it was.

namespace platform {

// Nice value of the lowest priority that still takes its turn on a busy machine. An idle-
// class thread (SCHED_IDLE) can be starved for as long as anything else wants the processor.
constexpr int kLowThreadNice = 19;

// Lowers the calling thread to kLowThreadNice. False when the system refuses.
bool LowerCurrentThreadPriority();

// Nice value of the calling thread.
int CurrentThreadNice();

}  // namespace platform
