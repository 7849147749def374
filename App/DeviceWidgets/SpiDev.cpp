/*
 * Exchanges bytes with one SPI device through spidev ioctls, from plain writes to register writes
 * that are read back and compared. Outgoing bytes are staged in WriteBuf, and replies are copied
 * out of ReadBuf only after success. Single transfers and prepared messages both end in Submit,
 * which counts failures in a row so that callers can print just the first. Apart from
 * FailureIsNew, a true result means failure. Because buffers and count are shared, calls on one
 * object must not overlap.
 */
#include "SpiDev.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

cSpiDev::cSpiDev(const cSpiBus* pInitSpiBus, uint32_t InitBaudRate, uint16_t InitDelay,
                 const char* InitDeviceName)
    : Packet{},
      WriteBuf{},
      ReadBuf{},
      pSpiBus(pInitSpiBus),
      BusFd(-1),
      BaudRate(InitBaudRate),
      Delay(InitDelay),
      DeviceName{},
      PrintingPacket(false),
      FailedTransfers(0) {
    UNIT_ASSERT(pSpiBus != nullptr);
    UNIT_ASSERT(InitDeviceName != nullptr);
    BusFd = pSpiBus->Fd;
    std::strncpy(DeviceName, InitDeviceName, sizeof(DeviceName) - 1);
    DeviceName[sizeof(DeviceName) - 1] = '\0';
    for (int Index = 0; Index < 2; ++Index) {
        // The descriptors hold addresses inside this object, so a bytewise copy of it would still
        // use the original's buffers.
        Packet[Index].tx_buf = reinterpret_cast<uintptr_t>(WriteBuf[Index]);
        Packet[Index].rx_buf = reinterpret_cast<uintptr_t>(ReadBuf[Index]);
        Packet[Index].speed_hz = BaudRate;
        Packet[Index].delay_usecs = Delay;
        Packet[Index].bits_per_word = 8;
        // Chip select stays active between the descriptors of one transfer.
        Packet[Index].cs_change = 0;
    }
}

// Clearing makes a read clock out zeros and keeps an earlier reply from showing up. Callers must
// keep NumBytes within kMaxTransferBytes.
void cSpiDev::PrepareDescriptor(int Index, uint32_t NumBytes) {
    std::memset(WriteBuf[Index], 0, sizeof(WriteBuf[Index]));
    std::memset(ReadBuf[Index], 0, sizeof(ReadBuf[Index]));
    Packet[Index].len = NumBytes;
}

bool cSpiDev::Transfer(unsigned NumDescriptors) {
    // The request number encodes how many descriptors the kernel takes from Packet; any count
    // other than 1 sends two.
    return Submit(NumDescriptors == 1 ? SPI_IOC_MESSAGE(1) : SPI_IOC_MESSAGE(2), Packet);
}

bool cSpiDev::Submit(unsigned long Request, struct spi_ioc_transfer* pPackets) {
    if (Platform::Ioctl(BusFd, Request, pPackets) < 0) {
        const int Err = errno;
        // Stopping at the maximum prevents a wrap to 0, after which a lasting failure would look
        // new.
        if (FailedTransfers < UINT32_MAX) ++FailedTransfers;
        errno = Err;
        return true;
    }
    if (FailedTransfers > 0) {
        std::printf("SPI Error:  %s answers again after %u failed transfers.\n", DeviceName, FailedTransfers);
        FailedTransfers = 0;
    }
    return false;
}

// Meaningful right after a failed Submit, which has already counted that failure. Three failures
// in a row print one reason, and the next success reports 3 failed transfers.
bool cSpiDev::FailureIsNew() { return FailedTransfers == 1; }

bool cSpiDev::Write(const uint8_t* pWriteBuf, uint32_t NumBytes) {
    if (NumBytes == 0) return false;
    UNIT_ASSERT(pWriteBuf != nullptr);
    UNIT_ASSERT(NumBytes <= kMaxTransferBytes);
    PrepareDescriptor(0, NumBytes);
    std::memcpy(WriteBuf[0], pWriteBuf, NumBytes);
    if (Transfer(1)) {
        if (FailureIsNew())
            std::printf("SPI Error:  Spi Write to %s FAILED.  Reason: %s\n", DeviceName,
                        std::strerror(errno));
        return true;
    }
    return false;
}

bool cSpiDev::Read(uint8_t* pRdBuf, uint16_t NumBytes) {
    UNIT_ASSERT(pRdBuf != nullptr);
    UNIT_ASSERT(NumBytes <= kMaxTransferBytes);
    if (NumBytes == 0) return false;
    PrepareDescriptor(0, NumBytes);
    if (Transfer(1)) {
        if (FailureIsNew())
            std::printf("SPI Error:   -- Spi Read From %s FAILED.  Reason: %s\n", DeviceName,
                        std::strerror(errno));
        return true;
    }
    std::memcpy(pRdBuf, ReadBuf[0], NumBytes);
    return false;
}

// Both descriptors go out in one transfer, so the device stays selected from command to reply.
// Bytes that arrive during the command land in ReadBuf[0] and are ignored. Callers check pBuf and
// the length.
bool cSpiDev::CommandRead(uint8_t Command, uint8_t* pBuf, uint8_t NumBytes) {
    PrepareDescriptor(0, 1);
    PrepareDescriptor(1, NumBytes);
    WriteBuf[0][0] = Command;
    if (Transfer(2)) return true;
    std::memcpy(pBuf, ReadBuf[1], NumBytes);
    return false;
}

bool cSpiDev::ReadRegs(uint8_t Map, uint8_t* pBuf, uint8_t NumBytesToRead, uint8_t ReadBits) {
    UNIT_ASSERT(pBuf != nullptr);
    UNIT_ASSERT(NumBytesToRead <= kMaxTransferBytes);
    if (NumBytesToRead == 0) return false;
    // Map 0x10 with ReadBits 0x80 sends 0x90 as the command.
    if (CommandRead(static_cast<uint8_t>(Map | ReadBits), pBuf, NumBytesToRead)) {
        if (FailureIsNew())
            std::printf("SPI Error:  Spi ReadFrom %s FAILED. Reason: %s\n", DeviceName, std::strerror(errno));
        return true;
    }
    return false;
}

bool cSpiDev::WriteAddrReadBytes(uint8_t Address, uint8_t* pBuf, uint8_t NumBytesToRead) {
    UNIT_ASSERT(pBuf != nullptr);
    UNIT_ASSERT(NumBytesToRead <= kMaxTransferBytes);
    if (NumBytesToRead == 0) return false;
    if (CommandRead(Address, pBuf, NumBytesToRead)) {
        if (FailureIsNew())
            std::printf("SPI Error:  Spi ReadFrom %s. Reason: %s\n", DeviceName, std::strerror(errno));
        return true;
    }
    return false;
}

bool cSpiDev::ReadReg(RwRegister_s* pReg, uint8_t ReadBits) {
    UNIT_ASSERT(pReg != nullptr);
    bool Failed = ReadRegs(pReg->Map, &pReg->Value, 1, ReadBits);
    if (Failed && FailedTransfers <= 1)
        std::printf("SPI Error:  Unable to read register 0x%02x\n", pReg->Map);
    // After a failed read, Value still holds its earlier content, now masked, so the result must
    // be checked before Value is used.
    pReg->Value &= pReg->Mask;
    return Failed;
}

bool cSpiDev::ReadReg(uint8_t Map, uint8_t* pData, uint8_t ReadBits) {
    bool Failed = ReadRegs(Map, pData, 1, ReadBits);
    if (Failed && FailedTransfers <= 1) std::printf("SPI Error:  Unable to read MAP 0x%02x.\n", Map);
    return Failed;
}

// Bits outside Mask go out as zeros; WriteVerifyReg is the variant that preserves them.
bool cSpiDev::WriteReg(const RwRegister_s* pReg) {
    UNIT_ASSERT(pReg != nullptr);
    const uint8_t Bytes[2] = {pReg->Map, static_cast<uint8_t>(pReg->Value & pReg->Mask)};
    return Write(Bytes, sizeof(Bytes));
}

bool cSpiDev::WriteVerifyReg(const RwRegister_s* pReg, uint8_t ReadBits) {
    UNIT_ASSERT(pReg != nullptr);
    // An empty mask selects no bits, so this succeeds without touching the bus.
    if (pReg->Mask == 0) return false;

    uint8_t Kept = 0;
    if (pReg->Mask != 0xFF) {
        uint8_t Old = 0;
        // Unknown bits outside the mask must not be overwritten with zeros.
        if (ReadRegs(pReg->Map, &Old, 1, ReadBits)) return true;
        Kept = static_cast<uint8_t>(Old & ~pReg->Mask);
    }
    const uint8_t Wanted = static_cast<uint8_t>(pReg->Value & pReg->Mask);
    // With Mask 0x0F, Value 0xA5 and Old 0x3C, Kept is 0x30 and Wanted is 0x05, so 0x35 is
    // written. A full mask keeps nothing, which is why it skips the first read.
    const uint8_t Bytes[2] = {pReg->Map, static_cast<uint8_t>(Kept | Wanted)};
    if (Write(Bytes, sizeof(Bytes))) return true;

    uint8_t ReadBack = 0;
    if (ReadRegs(pReg->Map, &ReadBack, 1, ReadBits)) return true;
    // Only the masked bits are compared, so a change in the others is no mismatch.
    if ((ReadBack & pReg->Mask) != Wanted) {
        std::printf("SPI Error:  Write/read mismatch in %s. (WVR1)\n", DeviceName);
        std::printf("SPI Error:  Map: 0x%02x,  Written: 0x%02x, Readback: 0x%02x\n", pReg->Map, Bytes[1],
                    ReadBack);
        return true;
    }
    return false;
}

// With no mask the whole byte must read back equal, so a register with bits that do not hold their
// written value is reported as a mismatch.
bool cSpiDev::WriteVerifyReg(uint8_t Map, uint8_t Val, uint8_t ReadBits) {
    const uint8_t Bytes[2] = {Map, Val};
    if (Write(Bytes, sizeof(Bytes))) return true;
    uint8_t ReadBack = 0;
    if (ReadRegs(Map, &ReadBack, 1, ReadBits)) return true;
    if (ReadBack != Val) {
        std::printf("SPI Error:  Write/read mismatch in %s. (WVR2)\n", DeviceName);
        std::printf("SPI Error:  Map: 0x%02x, Written: 0x%02x, Readback: 0x%02x\n", Map, Val, ReadBack);
        return true;
    }
    return false;
}

bool cSpiDev::WriteVerifyBlock(uint8_t Map, uint8_t* pBytesToWrite, uint8_t NumBytes, uint8_t ReadBits) {
    UNIT_ASSERT(pBytesToWrite != nullptr);
    // Strictly less, because Map takes the first byte of Out.
    UNIT_ASSERT(NumBytes < kMaxTransferBytes);
    uint8_t Out[kMaxTransferBytes];
    Out[0] = Map;
    std::memcpy(&Out[1], pBytesToWrite, NumBytes);
    uint8_t ReadBack[kMaxTransferBytes] = {};
    // Evaluation stops at the first failure, so nothing is read back after a failed write.
    bool Failed = Write(Out, NumBytes + 1u) || ReadRegs(Map, ReadBack, NumBytes, ReadBits) ||
                  std::memcmp(ReadBack, pBytesToWrite, NumBytes) != 0;
    // After a plain mismatch the count is 0, so the message is printed each time; failed transfers
    // print it only for the first in a row.
    if (Failed && FailedTransfers <= 1) {
        std::printf("SPI Error:   %s unable to write block starting at MAP 0x%02x\n", DeviceName, Map);
    }
    return Failed;
}

bool cSpiDev::TransferMessage(cSpiMessage* pMessage) {
    UNIT_ASSERT(pMessage != nullptr);
    const unsigned Count = pMessage->NumDescriptors();
    if (Count == 0) return false;
    struct spi_ioc_transfer* pPackets = pMessage->Finish(BaudRate, Delay);
    // The request number must carry the byte size of the descriptor array, which is known only at
    // run time; three descriptors encode three times the struct size.
    const unsigned long Request = _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, Count * sizeof(struct spi_ioc_transfer));
    if (Submit(Request, pPackets)) {
        const int Err = errno;
        if (FailureIsNew())
            std::printf("SPI Error:  Spi Message of %u descriptors to %s FAILED. Reason: %s\n", Count,
                        DeviceName, std::strerror(Err));
        // Printing may change errno, so the saved reason is put back for the caller.
        errno = Err;
        return true;
    }
    return false;
}
