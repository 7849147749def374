/*
 * Gathers several SPI transfers into one descriptor array so that a single ioctl can send them.
 * Their bytes come in order from two internal arrays that the descriptors point into, so the
 * object must stay in place until the message is sent and its replies are read. Finish comes last,
 * since it covers only the descriptors added so far.
 */
#include "SpiMessage.h"

#include <Platform/UnitAssert.h>

#include <cstring>

cSpiMessage::cSpiMessage() : Packet{}, TxBytes{}, RxBytes{}, Count(0), Used(0) {}

// The bytes need no wiping because AddDescriptor zeroes the range it takes. Reply pointers handed
// out earlier go stale once that space is reused.
void cSpiMessage::Clear() {
    Count = 0;
    Used = 0;
}

unsigned cSpiMessage::AddDescriptor(uint32_t NumBytes) {
    UNIT_ASSERT(NumBytes <= kMaxDescriptorBytes);
    UNIT_ASSERT(Count < kMaxDescriptors);
    UNIT_ASSERT(Used + NumBytes <= kMaxBytes);
    struct spi_ioc_transfer& P = Packet[Count];
    std::memset(&P, 0, sizeof P);
    std::memset(TxBytes + Used, 0, NumBytes);
    std::memset(RxBytes + Used, 0, NumBytes);
    P.tx_buf = reinterpret_cast<uintptr_t>(TxBytes + Used);
    P.rx_buf = reinterpret_cast<uintptr_t>(RxBytes + Used);
    P.len = NumBytes;
    P.bits_per_word = 8;
    Used += NumBytes;
    return Count++;
}

void cSpiMessage::AddWrite(const uint8_t* pBytes, uint8_t NumBytes) {
    UNIT_ASSERT(pBytes != nullptr);
    const unsigned Index = AddDescriptor(NumBytes);
    std::memcpy(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Packet[Index].tx_buf)), pBytes, NumBytes);
    // Releases chip select after this write, so the next entry starts a new frame.
    Packet[Index].cs_change = 1;
}

const uint8_t* cSpiMessage::AddCommandRead(uint8_t Command, uint8_t NumBytes) {
    AddDescriptor(1);
    // Used already includes the one-byte descriptor, so its byte is at Used - 1.
    TxBytes[Used - 1] = Command;
    const unsigned Second = AddDescriptor(NumBytes);
    Packet[Second].cs_change = 1;
    // The bytes behind this pointer stay zero until the message has been transferred.
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Packet[Second].rx_buf));
}

struct spi_ioc_transfer* cSpiMessage::Finish(uint32_t SpeedHz, uint16_t DelayUs) {
    for (unsigned i = 0; i < Count; ++i) {
        Packet[i].speed_hz = SpeedHz;
        Packet[i].delay_usecs = DelayUs;
    }
    // cs_change on the last descriptor would keep the device selected after the message.
    if (Count > 0) Packet[Count - 1].cs_change = 0;
    return Packet;
}
