#pragma once

// How busy the machine is while a test measures something that needs processors in time (a
// rate at which a real program sends): the mean number of threads that were running or
// waiting for a processor, the kernel's procs_running, sampled while the measurement runs.
// More of them than processors means some waited their turn all along, and the program under
// test with them: a shortfall is then the machine's, not the program's.

#include <string>

namespace testsupport {

class RunQueueMeter {
public:
    // Reads the running threads once; a test calls it every tenth of a second or so while it
    // measures. A system that does not tell leaves the meter without samples.
    void Sample();

    int Samples() const { return samples_; }
    // The mean over the samples; 0 without any.
    double MeanRunnable() const;
    // True when on average more threads wanted a processor than the machine has.
    bool Overloaded() const;
    // "9.4 runnable on 8 processors", for a test's messages.
    std::string Describe() const;

private:
    long long sum_ = 0;
    int samples_ = 0;
};

// The processors online.
int Processors();

}  // namespace testsupport
