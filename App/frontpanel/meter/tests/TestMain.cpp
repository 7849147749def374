#include <gtest/gtest.h>

#include <cstdlib>

#include "FpTestBench.h"
#include "SingletonGlobal.h"

int main(int argc, char** argv) {
    // One 4.3-inch board showing all 16 meters, unless a test says otherwise.
    setenv("DENSITRON_4_PT_3", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef PANELMETER_B
    FpTest::UseBuild(eFpBuildMeterB);
#else
    FpTest::UseBuild(eFpBuildMeter);
#endif
    cSingletonGlobal::GetInstance("169.254.2.3");
    return RUN_ALL_TESTS();
}
