#pragma once
// Several chip-select cycles sent as one SPI_IOC_MESSAGE. The chip select is
// released between cycles (cs_change), so the device sees exactly what one
// transfer per cycle would give it, for one system call instead of many.

#include <linux/spi/spidev.h>

#include <cstdint>

class cSpiMessage {
public:
    static constexpr unsigned kMaxDescriptors = 96;
    static constexpr unsigned kMaxBytes = 1024;
    static constexpr unsigned kMaxDescriptorBytes = 32;

    cSpiMessage();
    cSpiMessage(const cSpiMessage&) = delete;
    cSpiMessage& operator=(const cSpiMessage&) = delete;

    // Empties the message; pointers handed out before are no longer valid.
    void Clear();
    // A cycle that writes the bytes.
    void AddWrite(const uint8_t* pBytes, uint8_t NumBytes);
    // A cycle that sends Command, then clocks in NumBytes (sending zeros).
    // Returns where they are after the transfer.
    const uint8_t* AddCommandRead(uint8_t Command, uint8_t NumBytes);

    unsigned NumDescriptors() const { return Count; }
    // The descriptors for the ioctl, with every cycle's end marked except the last.
    struct spi_ioc_transfer* Finish(uint32_t SpeedHz, uint16_t DelayUs);

private:
    // Adds one descriptor of NumBytes, transmitting zeros unless filled.
    unsigned AddDescriptor(uint32_t NumBytes);

    struct spi_ioc_transfer Packet[kMaxDescriptors];
    uint8_t TxBytes[kMaxBytes];
    uint8_t RxBytes[kMaxBytes];
    unsigned Count;
    unsigned Used;
};
