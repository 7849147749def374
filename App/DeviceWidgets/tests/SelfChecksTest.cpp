/*
 * Runs the built-in self-checks with their printed output captured, then tests the helper that
 * prints a heading and a result around a check. A self-check returns false when it passes. The
 * recorded shell shows which commands were issued.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DeviceTestSupport.h"
#include "SelfTests.h"

namespace {

// The self-checks are looked at outside the sandbox: they must refuse every
// network change there.
class SelfChecks : public cRecordedShell {
protected:
    // The base is set up first and torn down last, so the sandbox setting changes while the
    // recorded shell is in place.
    void SetUp() override {
        cRecordedShell::SetUp();
        Sim::Shell::SetInSandbox(false);
    }
    void TearDown() override {
        Sim::Shell::SetInSandbox(std::nullopt);
        cRecordedShell::TearDown();
    }
};

TEST_F(SelfChecks, DebouncerSequencesPass) {
    bool Failed = true;
    std::string Printed = CaptureOutput([&] { Failed = TestDebouncer(); });
    EXPECT_FALSE(Failed);
    EXPECT_EQ(Printed,
              " - MinTest passed\n - OneBitTrueTest passed\n - OneBitFalseTest passed\n"
              " - test results: all passed.\n");
}

TEST_F(SelfChecks, NetworkChecksPassAndRefuseToReconfigureOutsideTheSandbox) {
    bool Failed = true;
    std::string Printed = CaptureOutput([&] { Failed = TestNetworkUtils(); });
    EXPECT_FALSE(Failed);
    EXPECT_NE(Printed.find(" - Resultant TCP String: <tcp://169.254.2.3:5591>\n"), std::string::npos);
    for (const char* pGroup : {"Validate IP Tests", "Link local IP tests", "Netmask Validity Tests",
                               "Ip and Mask Tests", "Gateway Tests"}) {
        EXPECT_NE(Printed.find(std::string(" -- ") + pGroup + ": passed\n"), std::string::npos) << pGroup;
    }
    EXPECT_EQ(Printed.find("FAILED"), std::string::npos);
    EXPECT_NE(Printed.find(" - Set IP refused: it changes the network and runs only inside the sandbox.\n"),
              std::string::npos);
    // The empty record confirms that the refusal came before a command reached the shell.
    EXPECT_TRUE(Sim::Shell::Recorded().empty());
}

TEST_F(SelfChecks, SystemCommandChecksWithRealHarmlessCommands) {
    // Real commands are needed because the check expects a misspelt one to fail; the loop at the
    // end makes sure that dhclient was not among them.
    Sim::Shell::AllowRealCommands(true);
    bool Failed = true;
    std::string Printed = CaptureOutput([&] { Failed = SysRunTest(); });
    EXPECT_FALSE(Failed);
    EXPECT_EQ(Printed.rfind("\n\n Running system command tests.", 0), 0u);
    EXPECT_NE(Printed.find(" - DHCP client test refused:"), std::string::npos);
    EXPECT_NE(Printed.find("\n - System command tests passed.\n\n"), std::string::npos);
    for (const std::string& Command : Sim::Shell::Recorded())
        EXPECT_EQ(Command.find("dhclient"), std::string::npos) << Command;
}

TEST_F(SelfChecks, SystemCommandChecksNoticeABrokenShell) {
    // Every command "succeeds": the misspelt one must be caught.
    bool Failed = false;
    // Failed starts as false here because this run must report failure.
    std::string Printed = CaptureOutput([&] { Failed = SysRunTest(); });
    EXPECT_TRUE(Failed);
    EXPECT_NE(Printed.find("\n - System command tests FAILED.\n\n"), std::string::npos);
}

bool ReturnsTrue() { return true; }
bool ReturnsFalse() { return false; }
// Test returns true when the function's result equals the expected one, so Nested returns false
// when the inner check matches, and Outer, which expects false, passes.
bool Nested() { return !::Test(false, ReturnsFalse, "Inner"); }

TEST(SelfCheckReport, HeadingResultAndNesting) {
    bool Matched = false;
    // The leading :: is needed: inside a gtest body plain Test names the base class testing::Test.
    std::string Printed = CaptureOutput([&] { Matched = ::Test(true, ReturnsTrue, "Plain"); });
    EXPECT_TRUE(Matched);
    EXPECT_EQ(Printed, "\n - Plain\n\n\n -- Plain: passed\n\n");

    Printed = CaptureOutput([&] { Matched = ::Test(true, ReturnsFalse, "Wrong"); });
    EXPECT_FALSE(Matched);
    EXPECT_EQ(Printed, "\n - Wrong\n\n\n -- Wrong: FAILED\n\n");

    // The inner report is indented by one tab and finishes before the outer result line.
    Printed = CaptureOutput([&] { Matched = ::Test(false, Nested, "Outer"); });
    EXPECT_TRUE(Matched);
    EXPECT_EQ(Printed, "\n - Outer\n\n\n\t - Inner\n\n\n\t -- Inner: passed\n\n\n -- Outer: passed\n\n");
}

}  // namespace
