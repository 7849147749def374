/*
 * Opens the spidev node for a bus and chip select and keeps the descriptor in Fd. A failed open is
 * printed and leaves Fd at -1, while construction still completes.
 */
#include "SpiBus.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

cSpiBus::cSpiBus(uint8_t BusIndex, uint8_t ChipSelectIndex, const char* InitBusName)
    : FileName{}, BusName{}, Fd(-1) {
    UNIT_ASSERT(InitBusName != nullptr);
    // Bus 0 with chip select 1 gives /dev/spidev0.1.
    std::snprintf(FileName, sizeof(FileName), "/dev/spidev%d.%d", BusIndex, ChipSelectIndex);
    std::strncpy(BusName, InitBusName, sizeof(BusName) - 1);
    BusName[sizeof(BusName) - 1] = '\0';
    Fd = Platform::Open(FileName, O_RDWR);
    if (Fd < 0) {
        std::printf("SPI Error:  Bus %s (%s) open FAILED. Reason: %s\n", FileName, BusName,
                    std::strerror(errno));
        Fd = -1;
    }
}
