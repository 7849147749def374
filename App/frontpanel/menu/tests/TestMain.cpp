/*
 * Runs the tests against the build variant chosen when they are compiled.
 */
#include <gtest/gtest.h>

#include "FpTestBench.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef PANELMENU_B
    FpTest::UseBuild(eFpBuildMenuB);
#else
    FpTest::UseBuild(eFpBuildMenu);
#endif
    return RUN_ALL_TESTS();
}
