/*
 * Keeps one descriptor per bus in a table shared by the whole program. A bus has to be opened
 * successfully before GetBusFd is called for it, and callers that store the descriptor hold a
 * plain number that is not updated when the bus is closed or reopened.
 */
#include "I2cBus.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <fcntl.h>

#include <cstdio>

namespace {
// Closed is marked by -1, since 0 is a valid descriptor.
int BusFds[NUM_I2C_BUSSES] = {-1, -1, -1};
}

void InitI2cBusses() {
    for (int Bus = I2C_BUS_0; Bus < NUM_I2C_BUSSES; ++Bus) InitI2cBus(Bus);
}

void InitI2cBus(int BusNumber) {
    UNIT_ASSERT(BusNumber >= 0 && BusNumber < NUM_I2C_BUSSES);
    // Opening twice must not leak the first descriptor.
    if (BusFds[BusNumber] >= 0) {
        Platform::Close(BusFds[BusNumber]);
        BusFds[BusNumber] = -1;
    }
    char Path[32];
    std::snprintf(Path, sizeof(Path), "/dev/i2c-%d", BusNumber);
    int Result = Platform::Open(Path, O_RDWR);
    if (Result < 0) {
        std::printf("I2C Error : Unable to open bus %d.  Result: %d\n", BusNumber, Result);
        std::fflush(stdout);
        BusFds[BusNumber] = -1;
        return;
    }
    BusFds[BusNumber] = Result;
}

int GetBusFd(int BusNumber) {
    UNIT_ASSERT(BusNumber >= 0 && BusNumber < NUM_I2C_BUSSES);
    UNIT_ASSERT(BusFds[BusNumber] >= 0);
    return BusFds[BusNumber];
}

void CloseI2cBusses() {
    for (int& Fd : BusFds) {
        if (Fd >= 0) Platform::Close(Fd);
        // Marking the bus closed makes a second call harmless and allows a later reopen.
        Fd = -1;
    }
}
