/*
 * Checks the text that reaches the shell, the result the caller gets, where true means failed, and
 * the exact wording of the failure report. Most tests install a responder that supplies the
 * outcome while the command is only recorded, so result, printed text and command can be compared
 * together. A smaller group allows real commands and runs harmless ones, to cover exit status,
 * death by signal and piped output from end to end. The fixture resets the responder, the
 * permission and the record around each test, so a test has to set up what it needs itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "SystemCommand.h"

namespace {

Sim::Shell::Result Exit(int Status) {
    Sim::Shell::Result R;
    R.ExitStatus = Status;
    return R;
}
Sim::Shell::Result Killed(int Signal) {
    Sim::Shell::Result R;
    R.Signal = Signal;
    return R;
}
// Neither an exit status nor a signal: the command could not be started at all. SysRunAll then
// prints "failed" without a number, and SysRunGetOutput reports that the pipe could not be opened.
Sim::Shell::Result NoShell() {
    Sim::Shell::Result R;
    R.CannotRun = true;
    return R;
}

struct RunCase {
    const char* pName;
    SysRunType_e Type;
    Sim::Shell::Result Outcome;
    bool Failed;
    const char* pPrinted;
    const char* pRun;  // the command as handed to the shell
};

class SysRunAllTable : public cRecordedShell, public testing::WithParamInterface<RunCase> {};

TEST_P(SysRunAllTable, ResultAndReport) {
    const RunCase& C = GetParam();
    Sim::Shell::SetResponder([&](const std::string&) { return C.Outcome; });
    // Starts as the opposite of the expected result, so a call that never assigned it would not
    // pass.
    bool Failed = !C.Failed;
    std::string Printed = CaptureOutput([&] { Failed = SysRunAll("probe -x", C.Type); });
    EXPECT_EQ(Failed, C.Failed);
    EXPECT_EQ(Printed, C.pPrinted);
    EXPECT_EQ(Sim::Shell::Recorded(), std::vector<std::string>{C.pRun});
}

// The order matters: standard output goes to /dev/null first and standard error is then joined to
// it. The failure reports quote the command in this rewritten form.
const char kQuiet[] = "probe -x >/dev/null 2>&1";

// SRT_ALL hands the command over unchanged. SRT_NO_OP silences it but still checks the outcome.
// SRT_NO_OP_NO_CHECKS returns false and prints nothing for exit 2, signal 9 and a missing shell
// alike, so its caller cannot learn of a failure.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SysRunAllTable,
    testing::Values(
        RunCase{"AllSuccess", SRT_ALL, Exit(0), false, "", "probe -x"},
        RunCase{"AllExitTwo", SRT_ALL, Exit(2), true, "SysCallErr: Cmd probe -x returned 2.\n", "probe -x"},
        RunCase{"AllSignal", SRT_ALL, Killed(9), true, "SysCallErr: Cmd probe -x ended by signal 9.\n",
                "probe -x"},
        RunCase{"AllNoShell", SRT_ALL, NoShell(), true, "SysCallErr: Cmd probe -x failed.\n", "probe -x"},
        RunCase{"NoOpSuccess", SRT_NO_OP, Exit(0), false, "", kQuiet},
        RunCase{"NoOpExitTwo", SRT_NO_OP, Exit(2), true,
                "SysCallErr: Cmd probe -x >/dev/null 2>&1 returned 2.\n", kQuiet},
        RunCase{"NoOpSignal", SRT_NO_OP, Killed(15), true,
                "SysCallErr: Cmd probe -x >/dev/null 2>&1 ended by signal 15.\n", kQuiet},
        RunCase{"NoChecksExitTwo", SRT_NO_OP_NO_CHECKS, Exit(2), false, "", kQuiet},
        RunCase{"NoChecksSignal", SRT_NO_OP_NO_CHECKS, Killed(9), false, "", kQuiet},
        RunCase{"NoChecksNoShell", SRT_NO_OP_NO_CHECKS, NoShell(), false, "", kQuiet}),
    [](const testing::TestParamInfo<RunCase>& Info) { return Info.param.pName; });

using SysRunWrappers = cRecordedShell;

TEST_F(SysRunWrappers, EachPicksItsRunType) {
    // The same exit status answers all three calls, so the differences come from the wrappers
    // alone.
    Sim::Shell::SetResponder([](const std::string&) { return Exit(2); });
    std::string Printed = CaptureOutput([] {
        EXPECT_TRUE(SysRun("a"));
        EXPECT_TRUE(SysRunNoOp("b"));
        EXPECT_FALSE(SysRunNoChecks("c"));
    });
    EXPECT_EQ(Printed, "SysCallErr: Cmd a returned 2.\nSysCallErr: Cmd b >/dev/null 2>&1 returned 2.\n");
    EXPECT_EQ(Sim::Shell::Recorded(),
              (std::vector<std::string>{"a", "b >/dev/null 2>&1", "c >/dev/null 2>&1"}));
}

TEST_F(SysRunWrappers, LongestCommandThatFitsTheRewrite) {
    // 143 characters and the 16 of the redirection make 159, or 160 with the ending zero. One more
    // character ends the process, as the death test shows.
    std::string Command(143, 'e');
    EXPECT_FALSE(SysRunNoOp(Command.c_str()));
    EXPECT_EQ(Sim::Shell::Recorded(), std::vector<std::string>{Command + " >/dev/null 2>&1"});
}

// Real, harmless commands through /bin/sh.
using SysRunReal = cRecordedShell;

TEST_F(SysRunReal, ExitStatusAndSignalDeathAreFailures) {
    // The fixture switches this off, so a test that wants a real shell has to ask for it.
    Sim::Shell::AllowRealCommands(true);
    struct Case {
        const char* pCmd;
        bool Failed;
        const char* pPrinted;
    };
    // In the last row $$ is the shell's own process number, so the shell itself dies from signal
    // 15 instead of returning a status.
    const Case Cases[] = {
        {"true", false, ""},
        {"exit 2", true, "SysCallErr: Cmd exit 2 returned 2.\n"},
        {"kill -TERM $$", true, "SysCallErr: Cmd kill -TERM $$ ended by signal 15.\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pCmd);
        bool Failed = !C.Failed;
        std::string Printed = CaptureOutput([&] { Failed = SysRun(C.pCmd); });
        EXPECT_EQ(Failed, C.Failed);
        EXPECT_EQ(Printed, C.pPrinted);
        EXPECT_FALSE(SysRunNoChecks(C.pCmd));
    }
}

TEST_F(SysRunReal, CapturesOutputUpToTheBuffer) {
    Sim::Shell::AllowRealCommands(true);
    char Buffer[8];
    // Eight bytes hold seven characters and the ending zero. Cutting the output short is not a
    // failure.
    EXPECT_FALSE(SysRunGetOutput("printf 'abcdefghijkl'", Buffer, sizeof(Buffer)));
    EXPECT_STREQ(Buffer, "abcdefg");
    EXPECT_TRUE(SysRunGetOutput("printf 'xy'; exit 3", Buffer, sizeof(Buffer)));
    // The output is kept even though exit status 3 makes the call fail.
    EXPECT_STREQ(Buffer, "xy");
    // A command with much more output than the buffer still finishes.
    EXPECT_FALSE(SysRunGetOutput("head -c 200000 /dev/zero | tr '\\0' z", Buffer, sizeof(Buffer)));
    EXPECT_STREQ(Buffer, "zzzzzzz");
}

using SysRunGetOutputTest = cRecordedShell;

TEST_F(SysRunGetOutputTest, StatusAndPipeFailure) {
    Sim::Shell::Result Output = Exit(0);
    Output.Output = "hello world\n";
    // Output is captured by reference, so setting its ExitStatus below changes the next answer
    // without a new responder.
    Sim::Shell::SetResponder([&](const std::string&) { return Output; });
    char Buffer[6];
    EXPECT_FALSE(SysRunGetOutput("greet", Buffer, sizeof(Buffer)));
    EXPECT_STREQ(Buffer, "hello");

    Output.ExitStatus = 1;
    char Big[64];
    EXPECT_TRUE(SysRunGetOutput("greet", Big, sizeof(Big)));
    EXPECT_STREQ(Big, "hello world\n");

    Sim::Shell::SetResponder([](const std::string&) { return NoShell(); });
    // Filled with a visible character to prove that all 64 bytes are zeroed, not just the first,
    // when the pipe cannot be opened.
    memset(Big, 'x', sizeof(Big));
    bool Failed = false;
    std::string Printed = CaptureOutput([&] { Failed = SysRunGetOutput("greet", Big, sizeof(Big)); });
    EXPECT_TRUE(Failed);
    EXPECT_EQ(Printed, "SysCallErr: Error opening pipe.\n");
    EXPECT_EQ(std::string(Big, sizeof(Big)), std::string(sizeof(Big), '\0'));
}

TEST(SystemCommandDeathTest, OversizedRewriteAndNullsEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One character more than the longest command that still fits the rewrite.
    std::string Command(144, 'e');
    EXPECT_DEATH(SysRunNoOp(Command.c_str()), "SystemCommand:[0-9]+ ModifyCommand\\(\\)");
    EXPECT_DEATH(SysRunNoChecks(Command.c_str()), "SystemCommand:[0-9]+ ModifyCommand\\(\\)");
    char Buffer[4];
    EXPECT_DEATH(SysRunGetOutput(nullptr, Buffer, sizeof(Buffer)),
                 "SystemCommand:[0-9]+ SysRunGetOutput\\(\\): pCmd != nullptr");
    EXPECT_DEATH(SysRunGetOutput("true", nullptr, 4),
                 "SystemCommand:[0-9]+ SysRunGetOutput\\(\\): pRet != nullptr");
}

}  // namespace
