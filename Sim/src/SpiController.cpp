// The SPI controller behind /dev/spidevB.C, answering like spidev.
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "BoardImpl.h"

namespace Sim {

namespace {
// spidev's default buffer size: the bytes of one message.
constexpr size_t MaxMessageBytes = 4096;

struct Descriptor {
    const uint8_t* pTx;
    uint8_t* pRx;
    size_t Length;
    bool CsChange;  // chip select released after this descriptor
};

// One chip-select cycle: descriptors [First, End). Received bytes go to
// Received (one vector per descriptor); the caller copies them out.
int RunCycle(Board::Impl& B, OpenDevice& D, const std::vector<Descriptor>& Descriptors, size_t First,
             size_t End, std::vector<std::vector<uint8_t>>& Received) {
    std::vector<SpiSegment> Segments(End - First);
    for (size_t i = 0; i < Segments.size(); ++i) {
        const Descriptor& Desc = Descriptors[First + i];
        if (Desc.pTx != nullptr)
            Segments[i].Tx.assign(Desc.pTx, Desc.pTx + Desc.Length);
        else
            Segments[i].Tx.assign(Desc.Length, 0);
        Segments[i].Rx.assign(Desc.Length, 0xFF);
    }
    int Errno = B.TakeFailure(D.Path, -1);
    if (Errno == 0) {
        std::shared_ptr<SpiChip> Chip = B.SpiChipAt({D.Bus, D.ChipSelect});
        if (Chip != nullptr) {
            Errno = Chip->Transfer(Segments);
            for (size_t i = 0; i < Segments.size(); ++i)
                Segments[i].Rx.resize(Descriptors[First + i].Length, 0xFF);
        }
        // No chip: nothing drives MISO and it floats high (0xFF).
    }
    if (Errno == 0) {
        if (uint8_t Mask = B.TakeCorruption(D.Path, -1))
            for (SpiSegment& Seg : Segments)
                for (uint8_t& Byte : Seg.Rx) Byte ^= Mask;
        for (size_t i = 0; i < Segments.size(); ++i) Received[First + i] = Segments[i].Rx;
    }
    uint32_t Number = B.TheJournal.NextTransfer();
    for (const SpiSegment& Seg : Segments)
        B.TheJournal.Record(Number, D.Path, XferKind::SpiSegment, 0, Seg.Tx.data(), Seg.Tx.size(),
                            Seg.Rx.data(), Errno == 0 ? Seg.Rx.size() : 0, Errno);
    return Errno;
}
}  // namespace

int SpiIoctl(Board::Impl& B, OpenDevice& D, unsigned long Request, void* pArg) {
    if (_IOC_TYPE(Request) == SPI_IOC_MAGIC && _IOC_NR(Request) == 0 && _IOC_DIR(Request) == _IOC_WRITE) {
        size_t Size = _IOC_SIZE(Request);
        if (Size % sizeof(struct spi_ioc_transfer) != 0) {
            errno = EINVAL;
            return -1;
        }
        size_t Count = Size / sizeof(struct spi_ioc_transfer);
        if (Count == 0) return 0;
        if (pArg == nullptr) {
            errno = EFAULT;
            return -1;
        }
        const auto* pXfers = static_cast<const struct spi_ioc_transfer*>(pArg);
        std::vector<Descriptor> Descriptors;
        size_t Total = 0;
        for (size_t i = 0; i < Count; ++i) {
            const struct spi_ioc_transfer& X = pXfers[i];
            Total += X.len;
            if (Total > MaxMessageBytes) {
                errno = EMSGSIZE;
                return -1;
            }
            Descriptors.push_back(Descriptor{
                reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(X.tx_buf)),
                reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(X.rx_buf)), X.len, X.cs_change != 0});
        }
        // As the kernel does: the chip select drops after each descriptor
        // with cs_change (except the last, which has no next one here); a
        // failed cycle ends the message, and nothing reaches the caller's
        // receive buffers unless the whole message went through.
        std::vector<std::vector<uint8_t>> Received(Descriptors.size());
        size_t First = 0;
        for (size_t i = 0; i < Descriptors.size(); ++i) {
            if (!Descriptors[i].CsChange && i + 1 < Descriptors.size()) continue;
            int Errno = RunCycle(B, D, Descriptors, First, i + 1, Received);
            if (Errno != 0) {
                errno = Errno;
                return -1;
            }
            First = i + 1;
        }
        for (size_t i = 0; i < Descriptors.size(); ++i)
            if (Descriptors[i].pRx != nullptr && Descriptors[i].Length > 0)
                std::memcpy(Descriptors[i].pRx, Received[i].data(), Descriptors[i].Length);
        return static_cast<int>(Total);
    }
    if (pArg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    switch (Request) {
        case SPI_IOC_RD_MODE:
            *static_cast<uint8_t*>(pArg) = D.SpiMode;
            return 0;
        case SPI_IOC_WR_MODE:
            D.SpiMode = *static_cast<const uint8_t*>(pArg);
            return 0;
        case SPI_IOC_RD_BITS_PER_WORD:
            *static_cast<uint8_t*>(pArg) = D.SpiBits;
            return 0;
        case SPI_IOC_WR_BITS_PER_WORD:
            D.SpiBits = *static_cast<const uint8_t*>(pArg);
            return 0;
        case SPI_IOC_RD_MAX_SPEED_HZ:
            *static_cast<uint32_t*>(pArg) = D.SpiSpeed;
            return 0;
        case SPI_IOC_WR_MAX_SPEED_HZ:
            D.SpiSpeed = *static_cast<const uint32_t*>(pArg);
            return 0;
        case SPI_IOC_RD_LSB_FIRST:
            *static_cast<uint8_t*>(pArg) = 0;
            return 0;
        default:
            errno = ENOTTY;
            return -1;
    }
}

ssize_t SpiPlainTransfer(Board::Impl& B, OpenDevice& D, uint8_t* pBuf, size_t NumBytes, bool Read) {
    if (NumBytes > MaxMessageBytes) {
        errno = EMSGSIZE;
        return -1;
    }
    if (NumBytes > 0 && pBuf == nullptr) {
        errno = EFAULT;
        return -1;
    }
    // Half duplex: a write ignores what comes in, a read sends zeros.
    std::vector<Descriptor> Descriptors{
        Descriptor{Read ? nullptr : pBuf, Read ? pBuf : nullptr, NumBytes, false}};
    std::vector<std::vector<uint8_t>> Received(1);
    int Errno = RunCycle(B, D, Descriptors, 0, 1, Received);
    if (Errno != 0) {
        errno = Errno;
        return -1;
    }
    if (Read && NumBytes > 0) std::memcpy(pBuf, Received[0].data(), NumBytes);
    return static_cast<ssize_t>(NumBytes);
}

}  // namespace Sim
