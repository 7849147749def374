#pragma once
// A device on a spidev bus. Register transfers start with the register map;
// reads OR the caller's read bits into it. At most 32 bytes move per
// descriptor. Results are true on failure.

#include <linux/spi/spidev.h>

#include <cstdint>

#include "I2cDevice.h"
#include "SpiBus.h"
#include "SpiMessage.h"

class cSpiDev {
public:
    static constexpr uint32_t kMaxTransferBytes = 32;

    cSpiDev(const cSpiBus* pInitSpiBus, uint32_t InitBaudRate, uint16_t InitDelay,
            const char* InitDeviceName);

    bool Write(const uint8_t* pWriteBuf, uint32_t NumBytes);
    bool Read(uint8_t* pRdBuf, uint16_t NumBytes);
    bool ReadRegs(uint8_t Map, uint8_t* pBuf, uint8_t NumBytesToRead, uint8_t ReadBits);
    bool WriteAddrReadBytes(uint8_t Address, uint8_t* pBuf, uint8_t NumBytesToRead);
    // Value is ANDed with Mask afterwards, also when the read failed.
    bool ReadReg(RwRegister_s* pReg, uint8_t ReadBits);
    bool ReadReg(uint8_t Map, uint8_t* pData, uint8_t ReadBits);
    bool WriteReg(const RwRegister_s* pReg);
    bool WriteVerifyReg(const RwRegister_s* pReg, uint8_t ReadBits);
    bool WriteVerifyReg(uint8_t Map, uint8_t Val, uint8_t ReadBits);
    // Map plus NumBytes in one descriptor, so at most 31 bytes.
    bool WriteVerifyBlock(uint8_t Map, uint8_t* pBytesToWrite, uint8_t NumBytes, uint8_t ReadBits);
    // Every cycle of the message in one system call, at this device's rate and delay.
    bool TransferMessage(cSpiMessage* pMessage);

    struct spi_ioc_transfer Packet[2];
    uint8_t WriteBuf[2][kMaxTransferBytes];
    uint8_t ReadBuf[2][kMaxTransferBytes];
    const cSpiBus* pSpiBus;
    int BusFd;
    uint32_t BaudRate;
    uint16_t Delay;
    char DeviceName[16];
    bool PrintingPacket;
    // Transfer failures in a row: only the first of a run is printed, and a
    // line when the device answers again.
    uint32_t FailedTransfers;

private:
    // Clears a descriptor's buffers and sets its length.
    void PrepareDescriptor(int Index, uint32_t NumBytes);
    // One chip-select cycle of the first NumDescriptors descriptors.
    bool Transfer(unsigned NumDescriptors);
    // One ioctl and the failure count: a failure counts (errno kept for the
    // caller's line), a success after failures is told once and ends the run.
    bool Submit(unsigned long Request, struct spi_ioc_transfer* pPackets);
    // True for the first failure of a run: only that one is printed.
    bool FailureIsNew();
    // Sends one command byte, then clocks in NumBytes into pBuf.
    bool CommandRead(uint8_t Command, uint8_t* pBuf, uint8_t NumBytes);
};
