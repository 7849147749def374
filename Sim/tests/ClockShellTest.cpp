/*
 * Checks the simulated clock and the simulated command runner through the Platform calls that
 * programs use. The clock tests set a virtual time, sleep or advance it, and read it back in
 * milliseconds. The shell tests pass commands to System, RunArgv and Popen, then look at the
 * recorded list, the returned wait status and a marker file that exists only if a command really
 * ran.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "SimTestSupport.h"

namespace {

using ClockTest = SimTest;

// Truncates to whole milliseconds, so 8003.0 ms reads as 8003 and a time of 1 ns reads as 0.
uint64_t NowMs() {
    struct timespec T;
    EXPECT_EQ(0, Platform::ClockGetMonotonic(&T));
    return static_cast<uint64_t>(T.tv_sec) * 1000u + static_cast<uint64_t>(T.tv_nsec) / 1000000u;
}

TEST_F(ClockTest, SleepsAdvanceVirtualTimeOnly) {
    Sim::Clock::UseVirtual(true);
    Sim::Clock::SetNs(5000000000ull);
    EXPECT_EQ(5000u, NowMs());
    EXPECT_EQ(0, Platform::Usleep(2500));
    struct timespec Req = {3, 500000};
    EXPECT_EQ(0, Platform::Nanosleep(&Req, nullptr));
    EXPECT_EQ(5000u + 3u + 3000u, NowMs());  // 2.5 ms + 3.0005 s
    Sim::Clock::AdvanceMs(10000);
    EXPECT_EQ(18003u, NowMs());
    // One nanosecond count above the largest valid value, 999999999, so the sleep must be refused.
    struct timespec Bad = {0, 1000000000};
    errno = 0;
    EXPECT_EQ(-1, Platform::Nanosleep(&Bad, nullptr));
    EXPECT_EQ(EINVAL, errno);
}

TEST_F(ClockTest, TimeCrossesTheThirtyTwoBitMillisecondWrap) {
    Sim::Clock::UseVirtual(true);
    const uint64_t WrapMs = 0x100000000ull;
    // Starts at 0xFFFFFFFB in 32 bits; ten milliseconds later the value is 5, and 5 - 0xFFFFFFFB
    // is 10 modulo 2^32.
    Sim::Clock::SetNs((WrapMs - 5) * 1000000ull);
    uint32_t Before = static_cast<uint32_t>(NowMs());
    Platform::Usleep(10000);
    uint32_t After = static_cast<uint32_t>(NowMs());
    EXPECT_LT(After, Before);                               // the 32-bit value wrapped
    EXPECT_EQ(10u, static_cast<uint32_t>(After - Before));  // and unsigned difference holds
}

TEST_F(ClockTest, RealClockWhenNotVirtual) {
    Sim::Clock::UseVirtual(true);
    // If the virtual time were still in use after the switch back, NowMs would return 0.
    Sim::Clock::SetNs(1);
    Sim::Clock::UseVirtual(false);
    struct timespec Real;
    ::clock_gettime(CLOCK_MONOTONIC, &Real);
    EXPECT_GE(NowMs(), static_cast<uint64_t>(Real.tv_sec) * 1000u);
}

class ShellTest : public SimTest {
protected:
    // Unsetting the variable and removing the marker keep an inherited environment or an earlier
    // run from deciding the result.
    void SetUp() override {
        SimTest::SetUp();
        ::unsetenv("UNIT_SANDBOX");
        Marker = Board().SimRoot() + "/marker";
        ::unlink(Marker.c_str());
    }
    std::string Marker;
};

TEST_F(ShellTest, NothingRunsOutsideTheSandbox) {
    std::string Cmd = "touch " + Marker;
    EXPECT_EQ(0, Platform::System(Cmd.c_str()));
    EXPECT_EQ(0, Platform::RunArgv({"touch", Marker}));
    FILE* p = Platform::Popen(Cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, Platform::Pclose(p));
    // A nonzero result means the marker does not exist, so none of the three calls ran touch
    // although each reported success.
    EXPECT_NE(0, ::access(Marker.c_str(), F_OK));
    auto Cmds = Sim::Shell::Recorded();
    ASSERT_EQ(3u, Cmds.size());
    EXPECT_EQ(Cmd, Cmds[0]);
    EXPECT_EQ(Cmd, Cmds[1]);
    // commands.log has one line per command.
    std::ifstream Log(Board().SimRoot() + "/commands.log");
    std::string Line;
    int Lines = 0;
    while (std::getline(Log, Line))
        if (Line == Cmd) ++Lines;
    EXPECT_EQ(3, Lines);
}

TEST_F(ShellTest, ResponderDecidesStatusAndOutput) {
    // The position argument 0 makes rfind a prefix test, so both "ip addr" and "ip addr show eth0"
    // get the address line.
    Sim::Shell::SetResponder([](const std::string& Command) {
        Sim::Shell::Result R;
        if (Command.rfind("ip addr", 0) == 0) R.Output = "inet 169.254.2.3/16\n";
        if (Command == "false") R.ExitStatus = 1;
        if (Command == "crash") R.Signal = SIGSEGV;
        if (Command == "nosuch") R.CannotRun = true;
        return R;
    });
    // The status is encoded as waitpid does it, so it must be unpacked with the W macros; a
    // command that cannot run gives -1 and errno instead.
    int Status = Platform::System("false");
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(1, WEXITSTATUS(Status));
    Status = Platform::System("crash");
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(SIGSEGV, WTERMSIG(Status));
    errno = 0;
    EXPECT_EQ(-1, Platform::RunArgv({"nosuch"}));
    EXPECT_EQ(ENOENT, errno);

    FILE* p = Platform::Popen("ip addr show eth0", "r");
    ASSERT_NE(nullptr, p);
    char Buf[64] = {0};
    ASSERT_NE(nullptr, std::fgets(Buf, sizeof(Buf), p));
    EXPECT_STREQ("inet 169.254.2.3/16\n", Buf);
    EXPECT_EQ(0, Platform::Pclose(p));

    std::string Out;
    // The limit of 4 cuts the captured output to its first four bytes.
    EXPECT_EQ(0, Platform::RunArgv({"ip", "addr"}, &Out, 4));
    EXPECT_EQ("inet", Out);
}

TEST_F(ShellTest, ArgumentListsAreRecordedQuoted) {
    Platform::RunArgv({"sshpass", "-p", "pass word", "it's", ""});
    auto Cmds = Sim::Shell::Recorded();
    ASSERT_EQ(1u, Cmds.size());
    // An apostrophe closes the quotes, is escaped and reopens them; the empty argument becomes ''
    // so that it is not lost.
    EXPECT_EQ("sshpass -p 'pass word' 'it'\\''s' ''", Cmds[0]);
}

TEST_F(ShellTest, AllowedOrSandboxedCommandsRunForReal) {
    Sim::Shell::AllowRealCommands(true);
    std::string Out;
    int Status = Platform::RunArgv({"echo", "hello"}, &Out);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ("hello\n", Out);
    // Real commands are switched off again so that the second command can run only because of the
    // environment variable.
    Sim::Shell::AllowRealCommands(false);
    ::setenv("UNIT_SANDBOX", "1", 1);
    std::string Cmd = "touch " + Marker;
    Status = Platform::System(Cmd.c_str());
    ::unsetenv("UNIT_SANDBOX");
    EXPECT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(0, ::access(Marker.c_str(), F_OK));
}

}  // namespace
