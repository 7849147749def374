// cUart on a real pseudo-terminal standing in for /dev/ttyS1.
#include <Sim/SimBoard.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DeviceTestSupport.h"
#include "Uart.h"

namespace {

// Waits (up to a generous bound) until Fd has input; the test's outcome does
// not depend on how long that takes.
bool WaitReadable(int Fd) {
    struct pollfd P {
        Fd, POLLIN, 0
    };
    // The revents test is needed because poll also counts a descriptor that only has a hang-up or
    // an error.
    return ::poll(&P, 1, 5000) == 1 && (P.revents & POLLIN) != 0;
}

bool HasInputNow(int Fd) {
    struct pollfd P {
        Fd, POLLIN, 0
    };
    return ::poll(&P, 1, 0) == 1 && (P.revents & POLLIN) != 0;
}

// Gives each test a fresh pseudo-terminal: the test holds the master end, and cUart opens the
// slave end as port 1. The read, write, flush, close and reopen calls of cUart return true on
// failure and false on success.
class UartTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::Board::Instance().Reset();
        Master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(Master, 0);
        // The slave end cannot be opened until it is granted and unlocked, so both come before any
        // cUart is built.
        ASSERT_EQ(::grantpt(Master), 0);
        ASSERT_EQ(::unlockpt(Master), 0);
        SlavePath = ::ptsname(Master);
        // Raw on the far side too, so bytes pass unchanged.
        struct termios T {};
        ::tcgetattr(Master, &T);
        ::cfmakeraw(&T);
        ::tcsetattr(Master, TCSANOW, &T);
        Sim::Board::Instance().SetSerialPort(1, SlavePath);
    }
    void TearDown() override {
        // TearDown runs even after a failed ASSERT, so a virtual clock does not leak into the next
        // test.
        Sim::Clock::UseVirtual(false);
        if (Master >= 0) ::close(Master);
    }

    // What the module side receives, once at least NumBytes have come.
    std::string ReceiveAtMaster(size_t NumBytes) {
        std::string Got;
        // One read may bring only part of the bytes. After 5 s of silence the loop returns what it
        // has, so the caller's comparison fails instead of hanging.
        while (Got.size() < NumBytes && WaitReadable(Master)) {
            char Buf[256];
            ssize_t N = ::read(Master, Buf, sizeof(Buf));
            if (N <= 0) break;
            Got.append(Buf, static_cast<size_t>(N));
        }
        return Got;
    }
    void SendFromMaster(const std::string& Text) {
        ASSERT_EQ(::write(Master, Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
    }

    int Master = -1;
    std::string SlavePath;
};

TEST_F(UartTest, PortOpensRawAt115200WithAStoppedTimer) {
    cUart Uart(1, "Dolby Uart");
    EXPECT_EQ(Uart.ttyNumber, 1);
    EXPECT_STREQ(Uart.Name, "Dolby Uart");
    ASSERT_GT(Uart.Fd, 0);
    EXPECT_FALSE(Uart.pTimer->TimerIsRunning);
    EXPECT_NE(::fcntl(Uart.Fd, F_GETFL) & O_NONBLOCK, 0);

    struct termios T {};
    ASSERT_EQ(::tcgetattr(Uart.Fd, &T), 0);
    EXPECT_EQ(::cfgetispeed(&T), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetospeed(&T), static_cast<speed_t>(B115200));
    EXPECT_EQ(T.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(T.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(T.c_cflag & CREAD, 0u);
    EXPECT_NE(T.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(T.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // With these set, the terminal would swallow or rewrite bytes such as 0x11, 0x13 and carriage
    // return.
    EXPECT_EQ(T.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(T.c_oflag & OPOST, 0u);
    // With VTIME also 0, a system read returns at once with whatever is there; waiting for the
    // full count is left to cUart::Read.
    EXPECT_EQ(T.c_cc[VMIN], 0);
    EXPECT_EQ(T.c_cc[VTIME], 0);
    Uart.ClosePort();
}

TEST_F(UartTest, WriteSendsTheBytesUnchanged) {
    cUart Uart(1, "Dolby Uart");
    // The length is given because the second byte is zero and would otherwise end the string.
    const std::string Frame("\x7e\x00\x0a\r\n\x11\x13\xff", 8);
    EXPECT_FALSE(Uart.Write(reinterpret_cast<const uint8_t*>(Frame.data()), Frame.size()));
    EXPECT_EQ(ReceiveAtMaster(Frame.size()), Frame);
    Uart.ClosePort();
}

TEST_F(UartTest, ReadCollectsTheBytesAsTheyArrive) {
    cUart Uart(1, "Dolby Uart");
    const std::string Reply("\x7e\x01\x02\x03\x04\x05", 6);
    SendFromMaster(Reply);
    uint8_t Buf[6] = {};
    EXPECT_FALSE(Uart.Read(Buf, 6, 800));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf), 6), Reply);
    Uart.ClosePort();
}

TEST_F(UartTest, ReadTimesOutOnTheVirtualClock) {
    cUart Uart(1, "Dolby Uart");
    SendFromMaster("AB");
    // The bytes must be in before the clock turns virtual, or Read could use up its virtual time
    // first. The test never advances that clock itself, so the 50 ms pass inside Read.
    ASSERT_TRUE(WaitReadable(Uart.Fd));
    Sim::Clock::UseVirtual(true);
    const uint32_t Start = cTimer::GetCurrentTimeMs();
    uint8_t Buf[4] = {};
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(Uart.Read(Buf, 4, 50)); });
    EXPECT_EQ(Out, "UART_ERROR:  - UART read timeout for Dolby Uart\n");
    // The bytes that did come are kept; the call waited its full time.
    EXPECT_EQ(Buf[0], 'A');
    EXPECT_EQ(Buf[1], 'B');
    EXPECT_GT(cTimer::GetCurrentTimeMs() - Start, 50u);
    Uart.ClosePort();
}

TEST_F(UartTest, FlushInputDropsUnreadBytes) {
    cUart Uart(1, "Dolby Uart");
    SendFromMaster("stale");
    // Without this wait the flush could run before the bytes arrive and drop nothing.
    ASSERT_TRUE(WaitReadable(Uart.Fd));
    EXPECT_FALSE(Uart.FlushInput());
    EXPECT_FALSE(HasInputNow(Uart.Fd));
    EXPECT_FALSE(Uart.FlushOutput());
    Uart.ClosePort();
}

TEST_F(UartTest, CloseAndReopen) {
    cUart Uart(1, "Dolby Uart");
    EXPECT_FALSE(Uart.ClosePort());
    EXPECT_EQ(Uart.Fd, -1);
    EXPECT_TRUE(Uart.ClosePort());  // already closed: nothing to do
    EXPECT_EQ(Uart.Fd, -1);

    EXPECT_FALSE(Uart.ReopenPort());
    ASSERT_GT(Uart.Fd, 0);
    // The constructor leaves the timer stopped, but ReopenPort leaves it running.
    EXPECT_TRUE(Uart.pTimer->TimerIsRunning);
    const uint8_t Ping[3] = {'p', 'n', 'g'};
    EXPECT_FALSE(Uart.Write(Ping, 3));
    EXPECT_EQ(ReceiveAtMaster(3), "png");
    SendFromMaster("ok");
    uint8_t Buf[2] = {};
    EXPECT_FALSE(Uart.Read(Buf, 2, 800));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf), 2), "ok");

    // Reopening an open port replaces its descriptor.
    EXPECT_FALSE(Uart.ReopenPort());
    EXPECT_FALSE(Uart.Write(Ping, 3));
    EXPECT_EQ(ReceiveAtMaster(3), "png");
    Uart.ClosePort();
}

TEST_F(UartTest, DestructorLeavesThePortOpen) {
    int Fd = -1;
    {
        cUart Uart(1, "Dolby Uart");
        Fd = Uart.Fd;
    }
    // F_GETFD fails on a descriptor that is not open. As the destructor does not close the port,
    // the owner has to call ClosePort or the descriptor leaks.
    EXPECT_NE(::fcntl(Fd, F_GETFD), -1);
    ::close(Fd);
}

TEST_F(UartTest, WriteOnAClosedPortIsReported) {
    cUart Uart(1, "Dolby Uart");
    Uart.ClosePort();
    const uint8_t Byte[1] = {0x55};
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(Uart.Write(Byte, 1)); });
    EXPECT_EQ(Out, std::string("UART_ERROR: UART Write failure for Dolby Uart.\nUART_ERROR: Reason: ") +
                       std::strerror(EBADF) + "\n");
}

TEST_F(UartTest, ReadOnAClosedPortIsReported) {
    cUart Uart(1, "Dolby Uart");
    Uart.ClosePort();
    uint8_t Buf[1] = {};
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(Uart.Read(Buf, 1, 100)); });
    EXPECT_EQ(Out, std::string("UART_ERROR:  - UART read failure for Dolby Uart.\nUART_ERROR:  - Reason: ") +
                       std::strerror(EBADF) + "\n");
}

TEST_F(UartTest, NonTerminalKeepsItsSettingsAndIsReported) {
    Sim::Board::Instance().SetSerialPort(2, "/dev/null");
    std::string Out = CaptureOutput([&] {
        // Built inside the capture because the messages come from the constructor. /dev/null opens
        // but has no terminal attributes, hence ENOTTY together with a valid descriptor.
        cUart Uart(2, "Null");
        EXPECT_GT(Uart.Fd, 0);
        Uart.ClosePort();
    });
    EXPECT_EQ(Out, std::string("UART_ERROR:  - Unable to get attributes for Null.\nUART_ERROR:  - Reason: ") +
                       std::strerror(ENOTTY) + "\n");
}

using UartDeathTest = UartTest;

TEST_F(UartDeathTest, ProgrammingErrorsEndTheProcess) {
    // This style runs the test program again for each death test, and the child repeats the body
    // up to the statement under test, so the setup before it counts there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cUart Uart(1, "Dolby Uart");
    uint8_t Buf[16] = {};
    // 14 bytes take 14 * 87 us = 1.2 ms on the line.
    EXPECT_DEATH(Uart.Read(Buf, 14, 1), "ASSERT    : Uart:[0-9]+ Read");
    EXPECT_DEATH(Uart.Read(nullptr, 1, 100), "ASSERT    : Uart:[0-9]+ Read");
    Sim::Clock::UseVirtual(true);
    // 2 ms is above the 1.2 ms that 14 bytes need, so the call is accepted and, as nothing was
    // sent, times out.
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(Uart.Read(Buf, 14, 2)); });
    EXPECT_EQ(Out, "UART_ERROR:  - UART read timeout for Dolby Uart\n");
    Uart.ClosePort();
    // Flushing a closed port ends the process, whereas Read and Write on one return true.
    EXPECT_DEATH(Uart.FlushInput(), "ASSERT    : Uart:[0-9]+ Flush");

    Sim::Board::Instance().SetSerialPort(2, "/dev/null");
    EXPECT_DEATH(
        {
            cUart Null(2, "Null");
            Null.FlushOutput();
        },
        "ASSERT    : Uart:[0-9]+ Flush");
    Sim::Board::Instance().SetDevicePresent("/dev/ttyS3", false);
    EXPECT_DEATH(cUart(3, "Missing"), "ASSERT    : Uart:[0-9]+ OpenPort");
    EXPECT_DEATH(cUart(1, nullptr), "ASSERT    : Uart:[0-9]+ cUart");
}

}  // namespace
