/*
 * Ties a simulated serial port to a real pseudo-terminal and checks that it opens, carries bytes
 * both ways, and appears or vanishes with its terminal. The fixture creates the pair before a
 * test; the test gives the slave's path to the board as a port, works on that port through
 * Platform, and plays the far device by reading and writing the master directly.
 */
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "SimTestSupport.h"

namespace {

class SerialTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        char Name[128];
        ASSERT_EQ(0, ::openpty(&Master, &Slave, Name, nullptr, nullptr));
        SlaveName = Name;
    }
    void TearDown() override {
        ::close(Master);
        ::close(Slave);
        SimTest::TearDown();
    }
    int Master = -1;
    int Slave = -1;
    std::string SlaveName;
};

TEST_F(SerialTest, PortOpensThePseudoTerminalAndCarriesBytes) {
    Board().SetSerialPort(1, SlaveName);
    int Fd = Platform::Open("/dev/ttyS1", O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(Fd, 0);
    EXPECT_EQ(1, Platform::Isatty(Fd));

    // Raw mode matters: in line mode a read would hold back "OK" until a newline came.
    struct termios T;
    ASSERT_EQ(0, Platform::Tcgetattr(Fd, &T));
    ::cfmakeraw(&T);
    ASSERT_EQ(0, Platform::Cfsetispeed(&T, B115200));
    ASSERT_EQ(0, Platform::Cfsetospeed(&T, B115200));
    T.c_cc[VMIN] = 0;
    T.c_cc[VTIME] = 0;
    ASSERT_EQ(0, Platform::Tcsetattr(Fd, TCSANOW, &T));
    ASSERT_EQ(0, Platform::Tcgetattr(Fd, &T));
    EXPECT_EQ(B115200, ::cfgetispeed(&T));
    EXPECT_EQ(0, Platform::Tcflush(Fd, TCIFLUSH));

    const uint8_t Frame[4] = {0x7E, 0x01, 0x00, 0x7E};
    ASSERT_EQ(4, Platform::Write(Fd, Frame, 4));
    uint8_t Got[4] = {0};
    ASSERT_EQ(4, ::read(Master, Got, 4));
    EXPECT_EQ(0, std::memcmp(Frame, Got, 4));

    ASSERT_EQ(2, ::write(Master, "OK", 2));
    char Reply[8] = {0};
    ssize_t N = 0;
    // The port does not block, so an early read can find nothing and is repeated; N keeps the
    // result that ended the wait.
    EXPECT_TRUE(WaitFor([&] { return (N = Platform::Read(Fd, Reply, sizeof(Reply))) > 0; }));
    EXPECT_EQ(2, N);
    EXPECT_STREQ("OK", Reply);
    // With nothing waiting, a read returns at once with nothing.
    EXPECT_LE(Platform::Read(Fd, Reply, sizeof(Reply)), 0);
    EXPECT_EQ(0, Platform::Close(Fd));

    auto Opens = Log().For("/dev/ttyS1");
    ASSERT_EQ(1u, Opens.size());
    EXPECT_EQ(Sim::XferKind::SerialOpen, Opens[0].Kind);
}

TEST_F(SerialTest, PortWithoutTerminalIsMissing) {
    errno = 0;
    EXPECT_EQ(-1, Platform::Open("/dev/ttyS3", O_RDWR | O_NOCTTY));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(Board().IsDevicePresent("/dev/ttyS3"));
    Board().SetSerialPort(3, SlaveName);
    EXPECT_TRUE(Board().IsDevicePresent("/dev/ttyS3"));
    // Marking the device absent wins over the terminal still assigned to port 3.
    Board().SetDevicePresent("/dev/ttyS3", false);
    errno = 0;
    EXPECT_EQ(-1, Platform::Open("/dev/ttyS3", O_RDWR | O_NOCTTY));
    EXPECT_EQ(ENOENT, errno);
}

}  // namespace
