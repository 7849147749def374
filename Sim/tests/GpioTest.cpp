/*
 * Drives the simulated /sys/class/gpio tree through the Platform calls and checks what comes back.
 * A test writes short texts to export, unexport or a pin's files, then compares the result from
 * several sides: the returned count and errno, the real files under the board's SimRoot, the level
 * the board reports and the journal of transfers. A pin has to be exported before its direction
 * and value files can be opened. The last test turns to ordinary paths, where the directory check
 * has to answer from the real file system.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "SimTestSupport.h"

namespace {

// A file that can't be opened gives an empty text, so a missing pin file shows up as a failed
// comparison in the calling test.
std::string FileText(const std::string& Path) {
    std::ifstream In(Path);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

class GpioTest : public SimTest {
protected:
    // The real location of the simulated tree, so that FileText can look at the files without
    // going through Platform.
    std::string Root() { return Board().SimRoot() + "/sys/class/gpio"; }

    // What the library does: the text with its terminating zero byte.
    ssize_t WriteText(const char* pPath, const char* pText) {
        int Fd = Platform::Open(pPath, O_WRONLY);
        if (Fd < 0) return -1;
        ssize_t N = Platform::Write(Fd, pText, std::strlen(pText) + 1);
        // Close may change errno, and the callers check the errno that Write left behind.
        int Saved = errno;
        Platform::Close(Fd);
        errno = Saved;
        return N;
    }
};

TEST_F(GpioTest, ExportCreatesPinFilesUnexportRemovesThem) {
    EXPECT_TRUE(Platform::IsDirectory("/sys/class/gpio"));
    EXPECT_FALSE(Platform::IsDirectory("/sys/class/gpio/gpio69"));
    // Two digits and the terminating zero make the count 3.
    ASSERT_EQ(3, WriteText("/sys/class/gpio/export", "69"));
    EXPECT_TRUE(Platform::IsDirectory("/sys/class/gpio/gpio69"));
    EXPECT_EQ("in\n", FileText(Root() + "/gpio69/direction"));
    EXPECT_EQ("0\n", FileText(Root() + "/gpio69/value"));
    // Exporting again is refused, like the kernel does.
    errno = 0;
    EXPECT_EQ(-1, WriteText("/sys/class/gpio/export", "69"));
    EXPECT_EQ(EBUSY, errno);
    ASSERT_EQ(3, WriteText("/sys/class/gpio/unexport", "69"));
    EXPECT_FALSE(Platform::IsDirectory("/sys/class/gpio/gpio69"));
    // An unexported pin reports -1, which is distinct from the levels 0 and 1.
    EXPECT_EQ(-1, Board().GpioLevel(69));
}

TEST_F(GpioTest, BadTextsAreRefused) {
    // "69x" must be refused as a whole and not be taken as pin 69 with something after it.
    const char* Texts[] = {"", "abc", "69x", "-1", "100000"};
    for (const char* pText : Texts) {
        errno = 0;
        EXPECT_EQ(-1, WriteText("/sys/class/gpio/export", pText)) << pText;
        EXPECT_EQ(EINVAL, errno) << pText;
    }
    ASSERT_EQ(3, WriteText("/sys/class/gpio/export", "44"));
    errno = 0;
    EXPECT_EQ(-1, WriteText("/sys/class/gpio/gpio44/direction", "sideways"));
    EXPECT_EQ(EINVAL, errno);
}

TEST_F(GpioTest, OutputValueFollowsWritesAndInputFollowsBoard) {
    ASSERT_EQ(3, WriteText("/sys/class/gpio/export", "60"));
    ASSERT_EQ(4, WriteText("/sys/class/gpio/gpio60/direction", "out"));
    EXPECT_EQ("out\n", FileText(Root() + "/gpio60/direction"));
    int Fd = Platform::Open("/sys/class/gpio/gpio60/value", O_RDWR);
    ASSERT_GE(Fd, 0);
    // Only the first write follows a seek; the second one below goes through the same descriptor
    // without another and must still set the level.
    ASSERT_EQ(0, Platform::Lseek(Fd, 0, SEEK_SET));
    // The literal "1" holds the digit and its zero byte, so a length of 2 stays within the array.
    ASSERT_EQ(2, Platform::Write(Fd, "1", 2));
    EXPECT_EQ(1, Board().GpioLevel(60));
    ASSERT_EQ(2, Platform::Write(Fd, "0", 2));
    EXPECT_EQ(0, Board().GpioLevel(60));
    Platform::Close(Fd);

    // An input: the board sets the level, the program reads it.
    ASSERT_EQ(3, WriteText("/sys/class/gpio/export", "54"));
    Board().SetGpioInput(54, true);
    Fd = Platform::Open("/sys/class/gpio/gpio54/value", O_RDWR);
    ASSERT_GE(Fd, 0);
    char C = 0;
    ASSERT_EQ(0, Platform::Lseek(Fd, 0, SEEK_SET));
    ASSERT_EQ(1, Platform::Read(Fd, &C, 1));
    EXPECT_EQ('1', C);
    // Driving an input is refused.
    errno = 0;
    EXPECT_EQ(-1, Platform::Write(Fd, "0", 2));
    EXPECT_EQ(EPERM, errno);
    Platform::Close(Fd);

    // The first journal entry for this path is the read itself, so neither opening the file nor
    // seeking in it leaves a record ahead of it.
    auto Reads = Log().For("/sys/class/gpio/gpio54/value");
    ASSERT_FALSE(Reads.empty());
    EXPECT_EQ(Sim::XferKind::GpioRead, Reads[0].Kind);
    EXPECT_EQ((std::vector<uint8_t>{'1'}), Reads[0].Rx);
}

TEST_F(GpioTest, PathsStayInsideTheSimulatedTree) {
    errno = 0;
    // Three steps up would already reach the root, so the remaining ones try to climb out of the
    // simulated tree.
    EXPECT_EQ(-1, Platform::Open("/sys/class/gpio/../../../../../../etc/hostname", O_RDONLY));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(Platform::IsDirectory("/sys/class/gpio/../../../../../.."));
    // Doubled slashes name the same file.
    ASSERT_EQ(3, WriteText("/sys/class/gpio//export", "12"));
    EXPECT_TRUE(Platform::IsDirectory("/sys/class/gpio/gpio12/"));
    // Taking the whole tree away also hides pin 12, which was exported just before.
    Board().SetDevicePresent("/sys/class/gpio", false);
    EXPECT_FALSE(Platform::IsDirectory("/sys/class/gpio/gpio12"));
    EXPECT_EQ(-1, Platform::Open("/sys/class/gpio/export", O_WRONLY));
}

TEST_F(GpioTest, LevelSetBeforeExportShowsAfterExport) {
    // The board accepts a level for a pin that has no files yet and must keep it across the
    // export.
    Board().SetGpioInput(7, true);
    ASSERT_EQ(2, WriteText("/sys/class/gpio/export", "7"));
    EXPECT_EQ(1, Board().GpioLevel(7));
    auto Writes = Log().For("/sys/class/gpio/export");
    ASSERT_EQ(1u, Writes.size());
    EXPECT_EQ((std::vector<uint8_t>{'7', '\0'}), Writes[0].Tx);
}

}  // namespace

namespace {

// Paths outside the device tree are the real file system's.
TEST_F(GpioTest, DirectoryTestOfOrdinaryPaths) {
    // Both strings have to outlive Cases, which holds only pointers into them.
    const std::string Folder = Board().SimRoot();
    const std::string File = Folder + "/plain-file";
    { std::ofstream(File) << "x"; }
    struct Case {
        const char* pPath;
        bool IsDir;
    };
    const Case Cases[] = {{nullptr, false},
                          {Folder.c_str(), true},
                          {File.c_str(), false},
                          {"/nonexistent-folder-of-the-test", false},
                          {"", false}};
    for (const Case& C : Cases)
        EXPECT_EQ(C.IsDir, Platform::IsDirectory(C.pPath)) << (C.pPath ? C.pPath : "null");
}

}  // namespace
