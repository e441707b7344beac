// main of every test executable but the *_alone_test ones: the programs' start-up call, then
// GoogleTest.
#include <gtest/gtest.h>

#include "primitives/cpu_features.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vspStartUp();
    return RUN_ALL_TESTS();
}
