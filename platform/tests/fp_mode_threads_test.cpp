#include "platform/fp_mode.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Arithmetic the compiler cannot fold: the operands pass through volatile storage.
double Product(double a, double b) {
    volatile double x = a;
    volatile double y = b;
    return x * y;
}

TEST(FpMode, FlushesSubnormalNumbersOnTheThreadThatAskedOnly) {
    double inThread[2] = {-1.0, -1.0};
    bool setInThread = false;
    std::thread worker([&] {
        platform::SetRealTimeFloatingPointMode();
        setInThread = platform::IsRealTimeFloatingPointMode();
        inThread[0] = Product(1e-310, 1.0);   // a subnormal operand counts as zero
        inThread[1] = Product(1e-200, 1e-120);  // a subnormal result comes out as zero
    });
    worker.join();
    EXPECT_TRUE(setInThread);
    EXPECT_EQ(inThread[0], 0.0);
    EXPECT_EQ(inThread[1], 0.0);

    // This thread never asked: subnormal numbers stay exact here.
    EXPECT_FALSE(platform::IsRealTimeFloatingPointMode());
    EXPECT_EQ(Product(1e-310, 1.0), 1e-310);
    EXPECT_NE(Product(1e-200, 1e-120), 0.0);
}

}  // namespace
