/*
 * Averages the kernel's procs_running over calls to Sample and compares that mean with the
 * processors online.
 */
#include "testsupport/machine_load.h"

#include <unistd.h>

#include <cstdio>

namespace testsupport {

void RunQueueMeter::Sample() {
    std::FILE* f = std::fopen("/proc/stat", "r");
    // A missing /proc/stat, or one without a procs_running line, adds no sample, so MeanRunnable
    // stays 0 and Overloaded false.
    if (f == nullptr) return;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        long long running = 0;
        if (std::sscanf(line, "procs_running %lld", &running) == 1) {
            sum_ += running;
            ++samples_;
            break;
        }
    }
    std::fclose(f);
}

double RunQueueMeter::MeanRunnable() const {
    return samples_ == 0 ? 0.0 : static_cast<double>(sum_) / samples_;
}

bool RunQueueMeter::Overloaded() const { return MeanRunnable() > Processors(); }

std::string RunQueueMeter::Describe() const {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f runnable on %d processors (%d samples)",
                  MeanRunnable(), Processors(), samples_);
    return text;
}

int Processors() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed or non-positive answer counts as one processor.
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace testsupport
