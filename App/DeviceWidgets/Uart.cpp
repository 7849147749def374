/*
 * Drives a serial port as a raw byte stream at 115200 baud, on a non-blocking descriptor. The
 * constructor opens the port, applies the line settings and creates the one timer that Write and
 * Read share; both set their own limit on it before they transfer. ReopenPort repeats the opening
 * and the settings for the remembered port number. Write, Read and the flushes return true on
 * failure.
 */
#include "Uart.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <fcntl.h>
#include <termios.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

cUart::cUart(uint8_t InitTtyNumber, const char* InitName) : Fd(-1), ttyNumber(255), Name{}, pTimer(nullptr) {
    UNIT_ASSERT(InitName != nullptr);
    std::strncpy(Name, InitName, sizeof(Name) - 1);
    // strncpy adds no terminator when the name fills the buffer, so a long name is cut and ended
    // here.
    Name[sizeof(Name) - 1] = '\0';
    OpenPort(InitTtyNumber);
    ApplyLineSettings();
    pTimer = new cTimer();
}

cUart::~cUart() { delete pTimer; }

void cUart::OpenPort(uint8_t TtyNumber) {
    char Path[24];
    std::snprintf(Path, sizeof(Path), "/dev/ttyS%u", static_cast<unsigned>(TtyNumber));
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process. Read relies
    // on O_NONBLOCK to return when nothing is waiting.
    Fd = Platform::Open(Path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    UNIT_ASSERT(Fd >= 0);
    // Remembered for ReopenPort, which has no other source for the port number.
    ttyNumber = TtyNumber;
}

void cUart::ApplyLineSettings() {
    struct termios Tty {};
    if (Platform::Tcgetattr(Fd, &Tty) != 0) {
        // Saved at once, because the printf calls below may change errno.
        int Err = errno;
        std::printf("UART_ERROR:  - Unable to get attributes for %s.\n", Name);
        std::printf("UART_ERROR:  - Reason: %s\n", std::strerror(Err));
        return;
    }
    Platform::Cfsetispeed(&Tty, B115200);
    Platform::Cfsetospeed(&Tty, B115200);
    // CSIZE masks the whole character size field, so it is cleared before CS8 goes in. The other
    // bits turn off parity, the second stop bit and hardware flow control.
    Tty.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    Tty.c_cflag |= CS8 | CREAD | CLOCAL;
    // Without ICANON bytes arrive as they come instead of line by line, and without ISIG a 0x03
    // byte is data, not an interrupt signal.
    Tty.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    // These would alter binary input: ICRNL turns 0x0D into 0x0A, and IXON takes 0x11 and 0x13 as
    // flow control.
    Tty.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF | IXANY | INPCK);
    Tty.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // A read returns at once with whatever has arrived.
    Tty.c_cc[VMIN] = 0;
    Tty.c_cc[VTIME] = 0;
    if (Platform::Tcsetattr(Fd, TCSANOW, &Tty) != 0) {
        int Err = errno;
        std::printf("UART_ERROR: Unable to set UART port attributes for %s\n", Name);
        std::printf("UART_ERROR: Reason: %s\n", std::strerror(Err));
    }
}

bool cUart::ClosePort() {
    if (Fd <= 0) return true;
    Platform::Close(Fd);
    Fd = -1;
    return false;
}

bool cUart::ReopenPort() {
    if (Fd > 0) ClosePort();
    OpenPort(ttyNumber);
    ApplyLineSettings();
    pTimer->Restart();
    return false;
}

bool cUart::Write(const uint8_t* pWrBuf, uint32_t NumBytes) {
    UNIT_ASSERT(pWrBuf != nullptr);
    pTimer->SetTimeout(kWriteTimeoutMs);
    // SetTimeout has just stopped the timer, so Start takes effect here even if an earlier call
    // left it running.
    pTimer->Start();
    uint32_t NumWritten = 0;
    while (NumWritten < NumBytes) {
        // The port may accept part of the data: if 4 of 10 bytes go out, the next pass offers 6
        // from offset 4.
        ssize_t Result = Platform::Write(Fd, pWrBuf + NumWritten, NumBytes - NumWritten);
        if (Result < 0) {
            int Err = errno;
            std::printf("UART_ERROR: UART Write failure for %s.\n", Name);
            std::printf("UART_ERROR: Reason: %s\n", std::strerror(Err));
            if (pTimer->HasTimedOut()) std::printf("UART_ERROR: UART Write timeout for %s\n", Name);
            return true;
        }
        NumWritten += static_cast<uint32_t>(Result);
        if (pTimer->HasTimedOut()) {
            std::printf("UART_ERROR: UART Write timeout for %s\n", Name);
            return true;
        }
    }
    return false;
}

bool cUart::Read(uint8_t* pRdBuf, uint16_t NumBytes, uint32_t WaitTimeMs) {
    UNIT_ASSERT(pRdBuf != nullptr);
    UNIT_ASSERT(WaitTimeMs > (kByteTimeUs * NumBytes) / 1000);
    pTimer->SetTimeout(WaitTimeMs);
    pTimer->Start();
    uint16_t NumRead = 0;
    for (;;) {
        bool Failed = false;
        ssize_t Result = Platform::Read(Fd, pRdBuf + NumRead, static_cast<size_t>(NumBytes - NumRead));
        if (Result > 0) {
            NumRead = static_cast<uint16_t>(NumRead + Result);
        } else if (Result < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Nothing waiting on a non-blocking port is not a failure.
            int Err = errno;
            std::printf("UART_ERROR:  - UART read failure for %s.\n", Name);
            std::printf("UART_ERROR:  - Reason: %s\n", std::strerror(Err));
            Failed = true;
        }
        if (pTimer->HasTimedOut()) {
            std::printf("UART_ERROR:  - UART read timeout for %s\n", Name);
            return true;
        }
        if (NumRead >= NumBytes) return Failed;
        // Sleeps about as long as the missing bytes need on the line, so the loop does not spin.
        // With 10 bytes wanted and 4 received it waits 6 byte times.
        Platform::Usleep(static_cast<useconds_t>(kByteTimeUs * (NumBytes - NumRead)));
        if (Failed) return true;
    }
}

bool cUart::Flush(int QueueSelector, const char* pWhich) {
    UNIT_ASSERT(Platform::Isatty(Fd) == 1);
    if (Platform::Tcflush(Fd, QueueSelector) != 0) {
        int Err = errno;
        std::printf("UART_ERROR:  - Uart %s flush error for %s\n", pWhich, Name);
        std::printf("UART_ERROR:  - Reason: %s\n", std::strerror(Err));
        return true;
    }
    return false;
}

bool cUart::FlushInput() { return Flush(TCIFLUSH, "input"); }

bool cUart::FlushOutput() { return Flush(TCOFLUSH, "output"); }
