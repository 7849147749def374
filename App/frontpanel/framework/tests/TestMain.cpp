// Test program of the front-panel framework: one off-screen QApplication for
// all tests, and the menu program's tables as the program-supplied contents.
#include <gtest/gtest.h>

#include "ButtonStyle.h"
#include "FpTestBench.h"
#include "LabelStyle.h"
#include "MenuStyleTables.h"
#include "SysColor.h"

void cSysColor::AddColors() { FpMenuTables::AddColors(); }
void cButtonStyle::AddStyles() { FpMenuTables::AddButtonStyles(); }
void cLabelStyle::AddStyles() { FpMenuTables::AddLabelStyles(); }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    FpTest::EnsureApplication();
    return RUN_ALL_TESTS();
}
