#pragma once
// A serial port at 115200 8N1, raw, non-blocking. The port opens in the
// constructor; its owner closes and reopens it (the destructor leaves it).

#include <cstdint>

#include "Timer.h"

class cUart {
public:
    // 10 bits at 115200 baud, rounded up.
    static constexpr uint32_t kByteTimeUs = 87;
    static constexpr uint32_t kWriteTimeoutMs = 100;

    cUart(uint8_t InitTtyNumber, const char* InitName);
    ~cUart();

    bool ClosePort();
    bool ReopenPort();
    bool Write(const uint8_t* pWrBuf, uint32_t NumBytes);
    // WaitTimeMs must exceed the line time of the bytes asked for.
    bool Read(uint8_t* pRdBuf, uint16_t NumBytes, uint32_t WaitTimeMs);
    bool FlushInput();
    bool FlushOutput();

    cUart(const cUart&) = delete;
    cUart& operator=(const cUart&) = delete;

    int Fd;
    uint8_t ttyNumber;
    char Name[16];
    cTimer* pTimer;

private:
    void OpenPort(uint8_t TtyNumber);
    void ApplyLineSettings();
    bool Flush(int QueueSelector, const char* pWhich);
};
