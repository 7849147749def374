// A fresh process loads <UNIT_SIM_ROOT>/board.json on its first device access
// and follows later changes of the file. The parent test starts this test
// binary again as that process.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SimTestSupport.h"

extern char** environ;

namespace {

bool InChild() {
    const char* p = std::getenv("UNIT_SIM_CHILD");
    return p != nullptr && std::string(p) == "1";
}

void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path + ".new");
    Out << Text;
    Out.close();
    std::rename((Path + ".new").c_str(), Path.c_str());
}

// Runs in the child only (disabled in ordinary runs).
TEST(FreshProcess, DISABLED_LoadsAndFollowsBoardJsonOfTheRoot) {
    ASSERT_TRUE(InChild());
    std::string Root = std::getenv("UNIT_SIM_ROOT");
    EXPECT_EQ(Root, Sim::Board::Instance().SimRoot());
    int Fd = Platform::Open("/dev/i2c-1", O_RDWR);
    ASSERT_GE(Fd, 0);
    uint8_t Reg = 0x02;
    uint8_t Value = 0;
    ASSERT_EQ(0, Platform::Ioctl(Fd, I2C_SLAVE, reinterpret_cast<void*>(0x40)));
    ASSERT_EQ(1, Platform::Write(Fd, &Reg, 1));
    ASSERT_EQ(1, Platform::Read(Fd, &Value, 1));
    EXPECT_EQ(0x42, Value);
    // The default board is underneath: the FPGA is there.
    EXPECT_NE(nullptr, Sim::Board::Instance().GetSpiChip(2, 0));

    WriteFile(Root + "/board.json", R"({"i2c": {"1": {"0x40": null}}})");
    // Seen by a later access once the file has been looked at again.
    int Errno = 0;
    EXPECT_TRUE(WaitFor([&] {
        errno = 0;
        bool Gone = Platform::Write(Fd, &Reg, 1) == -1;
        Errno = errno;
        return Gone;
    }));
    EXPECT_EQ(ENXIO, Errno);
    Platform::Close(Fd);
    // Leaves its mark in the shared command log.
    EXPECT_EQ(0, Platform::System("child-ran"));
}

TEST(FreshProcessParent, ChildSeesTheBoardOfItsRoot) {
    char Template[] = "/tmp/unitsimtest.XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(Template));
    std::string Root = Template;
    WriteFile(Root + "/board.json",
              R"({"i2c": {"1": {"0x40": {"model": "regfile", "registers": {"2": "0x42"}}}}})");

    std::string Self = "/proc/self/exe";
    std::vector<std::string> Args = {
        Self, "--gtest_also_run_disabled_tests",
        "--gtest_filter=FreshProcess.DISABLED_LoadsAndFollowsBoardJsonOfTheRoot"};
    std::vector<char*> Argv;
    for (auto& A : Args) Argv.push_back(&A[0]);
    Argv.push_back(nullptr);
    std::vector<std::string> Env = {"UNIT_SIM_CHILD=1", "UNIT_SIM_ROOT=" + Root};
    for (char** p = environ; *p != nullptr; ++p) {
        std::string Var = *p;
        if (Var.rfind("UNIT_SIM_", 0) != 0 && Var.rfind("GTEST_", 0) != 0) Env.push_back(Var);
    }
    std::vector<char*> Envp;
    for (auto& E : Env) Envp.push_back(&E[0]);
    Envp.push_back(nullptr);
    pid_t Pid = -1;
    ASSERT_EQ(0, ::posix_spawn(&Pid, Self.c_str(), nullptr, nullptr, Argv.data(), Envp.data()));
    int Status = 0;
    ASSERT_EQ(Pid, ::waitpid(Pid, &Status, 0));
    EXPECT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(0, WEXITSTATUS(Status));
    // The child ran the test to its end rather than skipping it.
    std::ifstream Log(Root + "/commands.log");
    std::string Line;
    std::getline(Log, Line);
    EXPECT_EQ("child-ran", Line);
    std::filesystem::remove_all(Root);
}

}  // namespace
