// The platform's file, endpoint and network hooks as the host build answers
// them: nothing moves unless a test or the harness asked.
#include <cstdlib>
#include <optional>
#include <string>

#include "SimTestSupport.h"

namespace {

// The environment and the Sim settings belong to the whole process, so they are reset both before
// and after each test to keep one test's choices out of the next.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        ::unsetenv("UNIT_FS_ROOT");
        ::unsetenv("UNIT_ZMQ_IPC_DIR");
        ::unsetenv("UNIT_SANDBOX");
        Sim::Paths::SetFileRoot("");
        Sim::Paths::SetIpcFolder("");
        // With no value set, the decision falls back to the UNIT_SANDBOX variable.
        Sim::Shell::SetInSandbox(std::nullopt);
    }
};

// One row: the root given by a call, the root given by the environment, and where the path must
// end up.
struct tFileCase {
    const char* pSetRoot;
    const char* pEnvRoot;  // nullptr: unset
    const char* pExpected;
};

TEST_F(PathsTest, FilesMoveUnderTheChosenRoot) {
    // A root set by a call wins over the variable, even when it is "/", which leaves the path as
    // it is. Slashes at the end of a root are dropped, so "/tmp/fs//" does not produce a doubled
    // one.
    const tFileCase Cases[] = {
        {"", nullptr, "/etc/network/interfaces"},
        {"", "", "/etc/network/interfaces"},
        {"", "/", "/etc/network/interfaces"},
        {"", "/tmp/fs", "/tmp/fs/etc/network/interfaces"},
        {"", "/tmp/fs//", "/tmp/fs/etc/network/interfaces"},
        {"/tmp/set", "/tmp/fs", "/tmp/set/etc/network/interfaces"},
        {"/", "/tmp/fs", "/etc/network/interfaces"},
    };
    for (const tFileCase& Case : Cases) {
        // A row without a variable merely skips setenv, so the value of the row before would still
        // be there without this.
        Clear();
        Sim::Paths::SetFileRoot(Case.pSetRoot);
        if (Case.pEnvRoot != nullptr) ::setenv("UNIT_FS_ROOT", Case.pEnvRoot, 1);
        EXPECT_EQ(Case.pExpected, Platform::FilePath("/etc/network/interfaces"))
            << "set " << Case.pSetRoot << ", env " << (Case.pEnvRoot ? Case.pEnvRoot : "(unset)");
    }
}

// The same layout for endpoints: folder by call, folder by environment, the endpoint asked for and
// the one expected.
struct tEndpointCase {
    const char* pSetFolder;
    const char* pEnvFolder;
    const char* pEndpoint;
    const char* pExpected;
};

TEST_F(PathsTest, OnlyTheUnitsIpcFolderMoves) {
    // Only the folder part is replaced and the name after it stays: HbBeats moves from
    // /run/shm/zmq to /tmp/ipc. An ipc endpoint in another folder and a tcp endpoint come back
    // unchanged.
    const tEndpointCase Cases[] = {
        {"", nullptr, "ipc:///run/shm/zmq/HbBeats", "ipc:///run/shm/zmq/HbBeats"},
        {"", "", "ipc:///run/shm/zmq/HbBeats", "ipc:///run/shm/zmq/HbBeats"},
        {"", "/tmp/ipc", "ipc:///run/shm/zmq/HbBeats", "ipc:///tmp/ipc/HbBeats"},
        {"/tmp/set", "/tmp/ipc", "ipc:///run/shm/zmq/HbBeats", "ipc:///tmp/set/HbBeats"},
        {"/tmp/set", nullptr, "ipc:///run/shm/other/HbBeats", "ipc:///run/shm/other/HbBeats"},
        {"/tmp/set", nullptr, "tcp://169.254.44.72:9987", "tcp://169.254.44.72:9987"},
    };
    for (const tEndpointCase& Case : Cases) {
        Clear();
        Sim::Paths::SetIpcFolder(Case.pSetFolder);
        if (Case.pEnvFolder != nullptr) ::setenv("UNIT_ZMQ_IPC_DIR", Case.pEnvFolder, 1);
        EXPECT_EQ(Case.pExpected, Platform::Endpoint(Case.pEndpoint))
            << Case.pEndpoint << " " << Case.pSetFolder;
    }
}

TEST_F(PathsTest, NetworkChangesOnlyInsideTheSandbox) {
    // With neither a variable nor a setting, the answer is no.
    EXPECT_FALSE(Platform::MayChangeNetwork());
    ::setenv("UNIT_SANDBOX", "0", 1);
    EXPECT_FALSE(Platform::MayChangeNetwork());
    ::setenv("UNIT_SANDBOX", "1", 1);
    EXPECT_TRUE(Platform::MayChangeNetwork());
    // The setting overrules the variable, which is still "1" here; further down it also works with
    // the variable gone.
    Sim::Shell::SetInSandbox(false);
    EXPECT_FALSE(Platform::MayChangeNetwork());
    ::unsetenv("UNIT_SANDBOX");
    Sim::Shell::SetInSandbox(true);
    EXPECT_TRUE(Platform::MayChangeNetwork());
    // Real commands never run just because real commands are allowed.
    Sim::Shell::SetInSandbox(std::nullopt);
    Sim::Shell::AllowRealCommands(true);
    EXPECT_FALSE(Platform::MayChangeNetwork());
    // Clear does not reset this switch, so it has to be turned off here. The check above is an
    // EXPECT, which lets this line run even if it fails.
    Sim::Shell::AllowRealCommands(false);
}

// The request and picture folders follow the harness's variables at each call
// (a test may set them while the program runs) and are none when unset.
TEST_F(PathsTest, RequestAndPictureFoldersFollowTheHarness) {
    // Pairs each variable with the function that reads it, so one loop covers both.
    struct tFolder {
        const char* pVariable;
        std::string (*Get)();
    };
    const tFolder Folders[] = {{"UNIT_SIM_ROOT", &Platform::RequestFolder},
                               {"UNIT_SCREENSHOT_DIR", &Platform::PictureFolder}};
    for (const tFolder& Folder : Folders) {
        const char* pSaved = std::getenv(Folder.pVariable);
        // The text is copied because the pointer from getenv may no longer be valid once the
        // variable is changed. Restoring it matters to later tests in the same process, which may
        // rely on the harness's folder.
        const std::optional<std::string> Saved =
            pSaved != nullptr ? std::optional<std::string>(pSaved) : std::nullopt;
        ::unsetenv(Folder.pVariable);
        EXPECT_EQ("", Folder.Get()) << Folder.pVariable;
        ::setenv(Folder.pVariable, "/tmp/first", 1);
        EXPECT_EQ("/tmp/first", Folder.Get()) << Folder.pVariable;
        ::setenv(Folder.pVariable, "/tmp/second", 1);
        EXPECT_EQ("/tmp/second", Folder.Get()) << Folder.pVariable;
        if (Saved) {
            ::setenv(Folder.pVariable, Saved->c_str(), 1);
        } else {
            ::unsetenv(Folder.pVariable);
        }
    }
}

}  // namespace
