/*
 * Routes each error-hook call to the observer a test installed, if there is one.
 */
#include <atomic>

#include "primitives/vmath/vm_kernels.h"

namespace {

std::atomic<VmErrorObserver> errorObserver{nullptr};

}  // namespace

extern "C" void ownVmErrorHook(VspStatus status, int32_t index, const double* arg1,
                               const double* arg2, double* res1, double* res2,
                               const char* name) noexcept {
    // Loaded once with acquire, matching the release store below, so a concurrent reset cannot
    // null the pointer between the test and the call.
    if (VmErrorObserver observer = errorObserver.load(std::memory_order_acquire)) {
        observer(status, index, arg1, arg2, res1, res2, name);
    }
}

void ownVmSetErrorObserver(VmErrorObserver observer) {
    errorObserver.store(observer, std::memory_order_release);
}
