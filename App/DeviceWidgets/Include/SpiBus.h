#pragma once
// One spidev chip select, opened for the life of the program. A bus that
// cannot be opened is reported; its devices then fail every transfer.

#include <cstdint>

class cSpiBus {
public:
    cSpiBus(uint8_t BusIndex, uint8_t ChipSelectIndex, const char* InitBusName);

    cSpiBus(const cSpiBus&) = delete;
    cSpiBus& operator=(const cSpiBus&) = delete;

    char FileName[22];
    char BusName[16];
    int Fd;
};
